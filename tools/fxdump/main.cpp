// fxdump: runs one effect binary through the runtime without the engine and prints what an
// instance holds after each frame: time, per-node counters and the vertex bytes it wrote.
//
//   fxdump FILE.fxb [--frames N] [--trace] [--world|--camera|--view m0,..,m15]
//
// Quad and Stripe vertices print as "v" lines (node, kind, position, colour bytes, coordinates),
// Model instance records as "m" lines (node, kind, the 23 floats of the record), SimpleParticle
// points as "p" lines (node, kind, x, y, z, size, blue, green, red, alpha).
// Then every live primitive of every node, drawn or not (a nested effect that does not count
// its vertices still simulates them), as "l" lines (node, kind, pool slot, position).
// Referenced effects are loaded from fxsln/NAME.fxb under the file's grandparent folder, as
// the engine finds them. Vertices go to a RAM vertex manager of 64 buffers of 65,536 bytes.

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "effect/runtime/DrawInfo.h"
#include "effect/runtime/Environment.h"
#include "effect/runtime/HandleBase.h"
#include "effect/runtime/StandardHash.h"
#include "effect/runtime/UpdateInfo.h"
#include "effect/runtime/data/Primitive.h"
#include "effect/runtime/data/SpawnSlot.h"
#include "effect/runtime/fxsln/Image.h"
#include "effect/runtime/instance/Effect.h"
#include "effect/runtime/instance/Emitter.h"
#include "effect/runtime/instance/Records.h"
#include "tools/fxruntime/RuntimeHarness.h"
#include "tools/usage/ToolUsage.h"

namespace {

constexpr std::uint64_t kLargestFile = 256ull << 20;
constexpr int kBuffers = 64;
constexpr std::int32_t kBufferBytes = 65536;
constexpr int kMaxNesting = 16;
constexpr std::uintptr_t kModelInstanceBytes = 92;

class Binary final : public pfx::fxsln::HandleBase {
public:
    // Binary owns one loaded image and hands it out through the HandleBase interface;
    // LoadReferenced registers the address of each Binary as its name's value, so a Binary must
    // not move once registered.
    explicit Binary(std::unique_ptr<pfx::fxsln::Image> image) : image_(std::move(image)) {}
    const pfx::fxsln::Image* GetImage() const override { return image_.get(); }

private:
    std::unique_ptr<pfx::fxsln::Image> image_;
};

// Reads the whole file into memory and builds an image from it; returns null when the size cannot
// be read, is zero or exceeds kLargestFile, when the read comes up short, or when Relocate fails.
std::unique_ptr<pfx::fxsln::Image> Load(const std::filesystem::path& path)
{
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error || size == 0 || size > kLargestFile) {
        return nullptr;
    }
    std::vector<std::uint8_t> bytes(size);
    std::ifstream in(path, std::ios::binary);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size))) {
        return nullptr;
    }
    auto image = std::make_unique<pfx::fxsln::Image>(std::move(bytes));
    // Only an image that relocates is handed back; a failed one is destroyed here.
    return image->Relocate() ? std::move(image) : nullptr;
}

std::string Narrow(const std::u16string& text)
{
    std::string out;
    for (const char16_t c : text) {
        out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    }
    return out;
}

// Loads the effects an image names (and theirs), registering each by name.
void LoadReferenced(const pfx::fxsln::Image& image, const std::filesystem::path& base, pfx::StandardHash& names,
                    std::vector<std::unique_ptr<Binary>>& binaries, int depth)
{
    // Caps the recursion at kMaxNesting levels of reference.
    if (depth >= kMaxNesting) {
        return;
    }
    for (std::int32_t i = 0; i < image.NameCount(pfx::fxsln::Image::kEffects); ++i) {
        const std::u16string name = image.Name(pfx::fxsln::Image::kEffects, i);
        const std::string narrow = Narrow(name);
        // Skips empty names, names already registered (Find returns nonzero), and names with ".."
        // or a leading '/', so the path stays inside base/fxsln; narrow[0] exists because Narrow
        // keeps the length of a non-empty name.
        if (name.empty() || names.Find(name, 0) != 0 || narrow.find("..") != std::string::npos || narrow[0] == '/') {
            continue;
        }
        auto loaded = Load(base / "fxsln" / (narrow + ".fxb"));
        if (!loaded) {
            std::fprintf(stderr, "fxdump: referenced effect %s not loaded\n", narrow.c_str());
            continue;
        }
        // The Binary is heap-owned by the vector's unique_ptr, so the address registered below
        // stays valid while the vector grows.
        binaries.push_back(std::make_unique<Binary>(std::move(loaded)));
        const Binary& binary = *binaries.back();
        // Registering before recursing means a cycle such as A naming B naming A stops at the Find
        // check on the second visit to A.
        names.Add(name, reinterpret_cast<std::uintptr_t>(static_cast<const pfx::fxsln::HandleBase*>(&binary)));
        LoadReferenced(*binary.GetImage(), base, names, binaries, depth + 1);
    }
}

// memcpy reads a float from a byte buffer at any alignment without type punning.
float FloatAt(const std::uint8_t* p)
{
    float f;
    std::memcpy(&f, p, 4);
    return f;
}

void PrintNodes(const pfx::Effect& instance)
{
    const pfx::SpawnSlot& slot0 = *instance.Slot0();
    for (std::int32_t i = 0; i < slot0.nodeCount; ++i) {
        const pfx::obj::emitter::Base& emitter = *slot0.nodeTable[i].emitter;
        const pfx::NodeDrawTable& table = slot0.drawTable;
        // The byte count is 0 when there is no draw table or the current buffer index is past its
        // rows.
        const std::uintptr_t bytes =
            table.rows && slot0.currentBufferIndex < table.rowCount ? table.rows[slot0.currentBufferIndex].records[i].vertexBytes : 0;
        std::printf("node %d kind %d live %d a %d b %d bytes %" PRIuPTR "\n", i, emitter.kind, emitter.liveCount,
                    slot0.counterA[i], slot0.counterB[i], bytes);
    }
}

// Where a kind of six-vertex quads keeps its vertex format; 0 for the other kinds.
std::uint32_t VertexFormatField(std::int32_t kind)
{
    // These offsets equal the header's kTextureLayerMode fields of the Quad (836), Particle (700)
    // and Stripe (740) records; the value read there picks how many extra floats each vertex
    // carries.
    switch (kind) {
    case pfx::fxsln::kQuad: return 836;
    case pfx::fxsln::kParticle: return 700;
    case pfx::fxsln::kStripe: return 740;
    default: return 0;
    }
}

void PrintVertices(const pfx::Effect& instance)
{
    const pfx::SpawnSlot& slot0 = *instance.Slot0();
    const pfx::NodeDrawTable& table = slot0.drawTable;
    // Without a draw row for the current buffer, neither vertices nor batches are printed.
    if (!table.rows || slot0.currentBufferIndex >= table.rowCount) {
        return;
    }
    for (std::int32_t i = 0; i < slot0.nodeCount; ++i) {
        const pfx::NodeDrawRecord& record = table.rows[slot0.currentBufferIndex].records[i];
        const auto* start = static_cast<const std::uint8_t*>(record.firstVertex);
        const pfx::obj::emitter::Base& emitter = *slot0.nodeTable[i].emitter;
        // SimpleParticle points are printed before the stateBlock check, so they print even
        // without a state block.
        if (start && emitter.kind == pfx::fxsln::kSimpleParticle) {
            // One point per 20 bytes: x, y, z, size, blue, green, red, alpha.
            for (std::uintptr_t at = 0; at + 20 <= record.vertexBytes; at += 20) {
                const std::uint8_t* v = start + at;
                std::printf("p %d %d %.9g %.9g %.9g %.9g %u %u %u %u\n", i, emitter.kind, FloatAt(v), FloatAt(v + 4),
                            FloatAt(v + 8), FloatAt(v + 12), v[16], v[17], v[18], v[19]);
            }
            continue;
        }
        // The remaining kinds need both a first vertex and a state block.
        if (!start || !record.stateBlock) {
            continue;
        }
        if (emitter.kind == pfx::fxsln::kModel) {
            // One 92-byte instance record: world matrix, colour, texture offset, time.
            for (std::uintptr_t at = 0; at + kModelInstanceBytes <= record.vertexBytes; at += kModelInstanceBytes) {
                std::printf("m %d %d", i, emitter.kind);
                // 23 floats of 4 bytes fill the 92-byte record exactly.
                for (int k = 0; k < 23; ++k) {
                    std::printf(" %.9g", FloatAt(start + at + 4 * k));
                }
                std::printf("\n");
            }
            continue;
        }
        const std::uint32_t formatField = VertexFormatField(emitter.kind);
        if (formatField == 0) {
            continue;
        }
        // The Stripe keeps its stride in the fourth word of its block.
        const auto stride = static_cast<std::int32_t>(record.stateBlock[emitter.kind == pfx::fxsln::kStripe ? 3 : 2]);
        // The vertex format is read from the node's own record in its image at the kind's field
        // offset.
        const std::int32_t format = emitter.image->Field(*emitter.record, formatField);
        // The stride > 0 test keeps a zero or negative stride from looping forever; a trailing
        // partial vertex is skipped.
        for (std::uintptr_t at = 0; stride > 0 && at + static_cast<std::uint32_t>(stride) <= record.vertexBytes;
             at += static_cast<std::uint32_t>(stride)) {
            const std::uint8_t* v = start + at;
            std::printf("v %d %d %.9g %.9g %.9g %u %u %u %u %.9g %.9g", i, emitter.kind, FloatAt(v), FloatAt(v + 4),
                        FloatAt(v + 8), v[12], v[13], v[14], v[15], FloatAt(v + 16), FloatAt(v + 20));
            // After the 24 fixed bytes (position, four colour bytes, two coordinates), format 5
            // adds 9 floats, formats 1 to 4 add 2 and any other adds none; format 2 with a stride
            // of 32 prints offsets 24 and 28 as extras.
            const int extra = format == 5 ? 9 : format >= 1 && format <= 4 ? 2 : 0;
            for (int k = 0; k < extra; ++k) {
                std::printf(" %.9g", FloatAt(v + 24 + 4 * k));
            }
            std::printf("\n");
        }
    }
    // One "batch" line per entry of the current merge list: node index, primitive count, vertex
    // position, depth.
    if (slot0.currentMerge) {
        for (std::int32_t b = 0; b < slot0.currentMerge->count; ++b) {
            const pfx::DrawEntry& entry = *slot0.currentMerge->entries[b];
            std::printf("batch %u %u %u %.9g\n", entry.nodeIndex, entry.primitiveCount, entry.vertexPosition,
                        entry.depth);
        }
    }
}

// The position of the primitive in pool slot `slot`; false for kinds whose primitives live on
// the graphics device.
bool PrimitivePosition(const pfx::obj::emitter::Base& emitter, std::int32_t slot, pfx::math::Vector& out)
{
    namespace prim = pfx::prim;
    // The slot's address is the pool start plus slot times the kind's primitive size; it is read
    // only for the kinds listed below.
    const std::uint8_t* at = emitter.primitives + pfx::prim::PrimitiveBytes(emitter.kind) * slot;
    switch (emitter.kind) {
    case pfx::fxsln::kQuad: out = reinterpret_cast<const prim::quad::Primitive*>(at)->position; return true;
    case pfx::fxsln::kParticle: out = reinterpret_cast<const prim::particle::Primitive*>(at)->position; return true;
    case pfx::fxsln::kSimpleParticle:
        out = reinterpret_cast<const prim::simpleparticle::Primitive*>(at)->position;
        return true;
    case pfx::fxsln::kModel: out = reinterpret_cast<const prim::model::Primitive*>(at)->position; return true;
    case pfx::fxsln::kStripe: out = reinterpret_cast<const prim::stripe::Primitive*>(at)->position; return true;
    default: return false;
    }
}

// Every node's live primitives, by the pool slots its live list names.
void PrintLivePrimitives(const pfx::Effect& instance)
{
    const pfx::SpawnSlot& slot0 = *instance.Slot0();
    for (std::int32_t i = 0; i < slot0.nodeCount; ++i) {
        const pfx::obj::emitter::Base& emitter = *slot0.nodeTable[i].emitter;
        if (!emitter.primitives || !emitter.liveList) {
            continue;
        }
        // Bounded by the pool capacity too, so a live count above it reads no further into the
        // live list.
        for (std::int32_t k = 0; k < emitter.liveCount && k < emitter.primitiveCapacity; ++k) {
            const std::int32_t slot = emitter.liveList[k];
            pfx::math::Vector position;
            // A listed slot outside the pool, or a kind without a readable position, is skipped.
            if (slot < 0 || slot >= emitter.primitiveCapacity || !PrimitivePosition(emitter, slot, position)) {
                continue;
            }
            std::printf("l %d %d %d %.9g %.9g %.9g\n", i, emitter.kind, slot, position.x, position.y, position.z);
        }
    }
}

// Accepts exactly 16 floats separated by commas with nothing after the last, such as
// "1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1"; out may be partly written when it fails.
bool ParseMatrix(const char* text, pfx::math::Matrix& out)
{
    const char* at = text;
    for (int i = 0; i < 16; ++i) {
        char* end = nullptr;
        out.m[i] = std::strtof(at, &end);
        // Each number must consume at least one character, be followed by a comma for the first 15
        // and by the end of the text for the 16th.
        if (end == at || (i < 15 && *end != ',') || (i == 15 && *end != '\0')) {
            return false;
        }
        // Steps past the comma; after the 16th value the loop ends before at is used again.
        at = end + 1;
    }
    return true;
}

constexpr const char* kUsage =
    "usage: fxdump FILE.fxb [--frames N] [--trace] [--world|--camera|--view m0,..,m15]\n"
    "Runs one effect binary through the runtime for N frames (default 1) and prints what the\n"
    "instance holds: time, per-node counters and the vertices it wrote (--trace: every frame).\n";

int Usage()
{
    std::fputs(kUsage, stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    // A help request is answered before any other argument is looked at.
    if (Tools::AsksForHelp(argc, argv)) {
        return Tools::PrintHelp(kUsage);
    }
    if (argc < 2) {
        return Usage();
    }
    // An option in the file position is refused rather than taken as a path.
    if (Tools::IsOptionWord(argv[1])) {
        return Tools::RefuseOption("fxdump", argv[1], kUsage);
    }
    const std::filesystem::path path = argv[1];
    long frames = 1;
    bool trace = false;
    pfx::math::Matrix world;
    pfx::DrawInfo pass;
    for (int a = 2; a < argc; ++a) {
        const std::string option = argv[a];
        if (option == "--frames" && a + 1 < argc) {
            char* end = nullptr;
            frames = std::strtol(argv[++a], &end, 10);
            // The count must be the whole argument and lie in 0 to 1,000,000.
            if (*end != '\0' || frames < 0 || frames > 1000000) {
                return Usage();
            }
        } else if (option == "--trace") {
            trace = true;
        } else if ((option == "--world" || option == "--camera" || option == "--view") && a + 1 < argc) {
            // The matrix goes into the world matrix set on the instance, or into the draw pass's
            // camera or view matrix.
            pfx::math::Matrix& target = option == "--world" ? world : option == "--camera" ? pass.cameraMatrix : pass.viewMatrix;
            if (!ParseMatrix(argv[++a], target)) {
                return Usage();
            }
        } else {
            return Usage();
        }
    }
    std::unique_ptr<pfx::fxsln::Image> image = Load(path);
    if (!image) {
        std::fprintf(stderr, "fxdump: %s is not a valid effect binary\n", path.string().c_str());
        return 1;
    }
    Fixture::Fx::HeapAllocator heap;
    Fixture::Fx::RamVertexManager vertices(kBuffers, kBufferBytes);
    pfx::StandardHash names;
    // The scope ties the heap, the RAM vertex manager and the name table into the environment the
    // instance is built in.
    Fixture::Fx::EnvironmentScope scope({.allocator = &heap, .vertexManager = &vertices, .effectNames = &names});
    pfx::Environment& environment = scope.environment;
    std::vector<std::unique_ptr<Binary>> binaries;
    // The base is the file's grandparent: for a/b/x.fxb, references load from a/fxsln/NAME.fxb.
    LoadReferenced(*image, path.parent_path().parent_path(), names, binaries, 0);

    // Built after the references are registered, so lookups by name during creation and updates
    // can find them.
    pfx::Effect* instance = pfx::Effect::Create(environment, image->Root(), *image);
    if (!instance) {
        std::fprintf(stderr, "fxdump: no instance could be built\n");
        return 1;
    }
    const pfx::UpdateInfo info(1.0f, 65536, 1.0f);
    const auto report = [&](long frame) {
        // Time() is divided by 65536 for printing.
        std::printf("frame %ld time %.9g frozen %d finished %d\n", frame, instance->Time() / 65536.0,
                    instance->IsFrozen() ? 1 : 0, instance->IsFinished() ? 1 : 0);
        PrintNodes(*instance);
    };
    // With zero frames the instance is never updated; vertices are written once and reported as
    // frame 0.
    if (frames == 0) {
        vertices.StartPass();
        instance->WriteVertices(&pass);
        report(0);
    }
    for (long frame = 1; frame <= frames; ++frame) {
        // The world matrix is set before every Update, then each pass is started before the
        // vertices are written.
        instance->SetWorldMatrix(world.m);
        instance->Update(info);
        vertices.StartPass();
        instance->WriteVertices(&pass);
        // With --trace every frame is reported; otherwise only the last.
        if (trace || frame == frames) {
            report(frame);
        }
    }
    // Vertices and live primitives are printed once, from the last pass written.
    PrintVertices(*instance);
    PrintLivePrimitives(*instance);
    // The instance is deleted explicitly, before the locals it uses (image, binaries, environment
    // scope, vertex manager, heap) are destroyed at scope exit.
    pfx::Effect::Delete(instance);
    return 0;
}
