/*
 * Owns the bytes of one model file and checks them all before any other code reads them. Create
 * builds the image and runs Validate. Validate bounds the area offsets and then reads the
 * commands, nodes, curves, animations and palette, in that order, into side records that hold
 * offsets and indices. Each later step relies on results of an earlier one, and any failure makes
 * Create return null. After that, readers use I32, F32, String and the records. The only byte ever
 * changed is the device-buffers flag.
 */
#include "effect/runtime/model/ModelImage.h"

#include <algorithm>

#include "core/files/LittleEndian.h"

namespace pfx::model {

namespace {

// Create rejects files shorter than this, so the header fields can always be read.
constexpr std::uint32_t kHeaderBytes = 72;

// Header fields.
constexpr std::uint32_t kFlags = 9;
// Offsets of header words within the 72-byte header.
constexpr std::uint32_t kCommandList = 12;
constexpr std::uint32_t kDataArea = 24;
constexpr std::uint32_t kStringArea = 28;
constexpr std::uint32_t kCurveArea = 40;
constexpr std::uint32_t kCurveCount = 44;
constexpr std::uint32_t kAnimationArea = 48;
constexpr std::uint32_t kAnimationCount = 52;
constexpr std::uint32_t kNodeArray = 56;
constexpr std::uint32_t kPaletteArea = 64;
constexpr std::uint32_t kSkinned = 68;
// The seven area starts. AreaEnd treats each one as a possible boundary of the others.
constexpr std::uint32_t kAreaFields[] = {kCommandList, kDataArea, kStringArea, kCurveArea,
                                         kAnimationArea, kNodeArray, kPaletteArea};

// Node and animation record fields.
constexpr std::uint32_t kNodeFirstChild = 12;
constexpr std::uint32_t kNodeChildCount = 16;
constexpr std::uint32_t kNodeName = 208;
constexpr std::uint32_t kAnimationName = 64;
constexpr int kMatrixCurveWord = 9;
constexpr int kDrawnCurveWords = 10;

// Bytes of a command by its tag; unknown tags are skipped a word at a time.
std::uint32_t CommandBytes(std::int32_t tag)
{
    // Tag 0 ends the list. Tags 6 and 7 are the mesh commands, decoded by ReadCommands.
    switch (tag) {
    case 0: return 4;
    case 1: return 72;
    case 2: return 32;
    case 3: return 40;
    case 4: return 36;
    case 5: return 44;
    case 6: return 40;
    case 7: return 48;
    default: return 4;
    }
}

}  // namespace

std::unique_ptr<ModelImage> ModelImage::Create(std::vector<std::uint8_t> bytes)
{
    // Capping the size at 0x7FFFFFFF keeps every in-file offset within both int32 and uint32. The
    // size and offset casts below depend on this.
    if (bytes.size() < kHeaderBytes || bytes.size() > 0x7FFFFFFFu) {
        return {};
    }
    // The constructor is private, so an image can only come from here, and only after it has
    // validated.
    std::unique_ptr<ModelImage> image(new ModelImage(std::move(bytes)));
    if (!image->Validate()) {
        return {};
    }
    return image;
}

std::int32_t ModelImage::I32(std::uint32_t offset) const
{
    // The sum is done in 64 bits so that an offset near 2^32 cannot wrap. Reads past the end give
    // 0 rather than touching memory.
    if (static_cast<std::uint64_t>(offset) + 4 > bytes_.size()) {
        return 0;
    }
    return static_cast<std::int32_t>(GX4::LoadU32(bytes_.data() + offset));
}

float ModelImage::F32(std::uint32_t offset) const
{
    if (static_cast<std::uint64_t>(offset) + 4 > bytes_.size()) {
        return 0.0f;
    }
    return GX4::LoadF32(bytes_.data() + offset);
}

void ModelImage::SetDeviceBuffersFlag(bool on)
{
    // Only bit 0 of byte 9 changes. For example, 0x06 becomes 0x07 when on, and 0x07 becomes 0x06
    // when off.
    bytes_[kFlags] = static_cast<std::uint8_t>(on ? (bytes_[kFlags] | 1u) : (bytes_[kFlags] & ~1u));
}

std::int32_t ModelImage::MeshIndex(const Command& command) const
{
    // meshes_ is filled in command-list order, and command offsets strictly increase because each
    // step advances by at least 4. The vector is therefore sorted, and a binary search by offset
    // works.
    const auto found = std::lower_bound(meshes_.begin(), meshes_.end(), command.offset,
                                        [](const MeshCommand& mesh, std::uint32_t offset) { return mesh.offset < offset; });
    return found != meshes_.end() && found->offset == command.offset ? static_cast<std::int32_t>(found - meshes_.begin())
                                                                      : -1;
}

std::u16string ModelImage::String(std::int32_t stringOffset) const
{
    std::u16string text;
    if (stringOffset < 0) {
        return text;
    }
    // The offset is relative to the string area. Characters are read as 16-bit little-endian units
    // up to a zero unit.
    const std::uint64_t begin = std::uint64_t{stringArea_} + static_cast<std::uint32_t>(stringOffset);
    for (std::uint64_t at = begin; at + 2 <= stringEnd_; at += 2) {
        const auto c = static_cast<char16_t>(GX4::LoadU16(bytes_.data() + at));
        if (c == 0) {
            return text;
        }
        text.push_back(c);
    }
    // A string that reaches stringEnd_ without a zero unit gives an empty string, the same as no
    // name.
    return {};  // not ended inside the area
}

// An area runs to the next area that starts after it, or to the end of the file.
std::uint32_t ModelImage::AreaEnd(std::uint32_t start) const
{
    // For example, with the data area at 200, the strings at 800 and the curves at 1200,
    // AreaEnd(200) is 800. An offset of 0 or one equal to start is never a boundary.
    auto end = static_cast<std::uint32_t>(bytes_.size());
    for (std::uint32_t field : kAreaFields) {
        const std::int32_t other = I32(field);
        if (other > 0 && static_cast<std::uint32_t>(other) > start) {
            end = std::min(end, static_cast<std::uint32_t>(other));
        }
    }
    return end;
}

bool ModelImage::NameEnds(std::uint32_t begin, std::uint32_t end) const
{
    // True when a zero byte lies in [begin, end). Callers pass ranges already known to be inside
    // the file.
    return std::find(bytes_.begin() + begin, bytes_.begin() + end, 0) != bytes_.begin() + end;
}

bool ModelImage::Validate()
{
    const auto size = static_cast<std::uint32_t>(bytes_.size());
    for (std::uint32_t field : kAreaFields) {
        const std::int32_t offset = I32(field);
        // Every area start must be non-negative, inside the file and a multiple of 4. An offset
        // equal to the size is allowed, giving an empty area.
        if (offset < 0 || static_cast<std::uint32_t>(offset) > size || offset % 4 != 0) {
            return false;
        }
    }
    // The data and string bounds must be known before ReadCommands, which checks mesh data against
    // dataEnd_.
    dataArea_ = static_cast<std::uint32_t>(I32(kDataArea));
    dataEnd_ = AreaEnd(dataArea_);
    stringArea_ = static_cast<std::uint32_t>(I32(kStringArea));
    stringEnd_ = AreaEnd(stringArea_);
    // Order matters. ReadAnimations matches its words against curves_ from ReadCurves, and
    // ReadPalette checks node numbers against nodeCount_ from ReadNodes.
    return ReadCommands() && ReadNodes() && ReadCurves() && ReadAnimations() && ReadPalette();
}

bool ModelImage::ReadCommands()
{
    const auto size = static_cast<std::uint64_t>(bytes_.size());
    // The position is kept in 64 bits so adding a command length cannot wrap.
    std::uint64_t at = static_cast<std::uint32_t>(I32(kCommandList));
    for (;;) {
        if (at + 4 > size) {
            return false;  // the list does not end inside the file
        }
        const std::int32_t tag = I32(static_cast<std::uint32_t>(at));
        const std::uint32_t length = CommandBytes(tag);
        // The whole command must lie inside the file before any of its fields are read.
        if (at + length > size) {
            return false;
        }
        const auto offset = static_cast<std::uint32_t>(at);
        if (tag == 0) {
            // The terminator is not stored in commands_. Reaching it is the only way the walk
            // succeeds.
            return true;
        }
        commands_.push_back(Command{tag, offset});
        if (tag == 6 || tag == 7) {
            MeshCommand mesh;
            mesh.tag = tag;
            mesh.offset = offset;
            mesh.flags = I32(offset + 4);
            mesh.count = I32(offset + 8);
            const std::int32_t indexOffset = I32(offset + 12);
            const std::int32_t vertexOffset = I32(offset + 16);
            mesh.stride = I32(offset + 20);
            mesh.textureName = I32(offset + 24);
            // count is both the index count and the vertex count. The stride must be 24 to 4096
            // bytes and a multiple of 4. Index data must be 2-byte aligned and vertex data 4-byte
            // aligned.
            if (mesh.count < 0 || indexOffset < 0 || vertexOffset < 0 || mesh.stride < 24 || mesh.stride > 4096 ||
                indexOffset % 2 != 0 || vertexOffset % 4 != 0 || mesh.stride % 4 != 0) {
                return false;
            }
            const std::uint64_t n = static_cast<std::uint32_t>(mesh.count);
            const std::uint64_t indexAt = std::uint64_t{dataArea_} + static_cast<std::uint32_t>(indexOffset);
            const std::uint64_t vertexAt = std::uint64_t{dataArea_} + static_cast<std::uint32_t>(vertexOffset);
            // For example, with count 3, stride 32, vertex offset 64 and the data area at 1000,
            // the vertices occupy 1064 to 1160, and 1160 must not pass dataEnd_.
            if (indexAt + n * 2 > dataEnd_ || vertexAt + n * static_cast<std::uint32_t>(mesh.stride) > dataEnd_) {
                return false;
            }
            mesh.indexAt = static_cast<std::uint32_t>(indexAt);
            mesh.vertexAt = static_cast<std::uint32_t>(vertexAt);
            for (std::uint64_t i = 0; i < n; ++i) {
                // Each index is a 16-bit little-endian value and must be below count. With count
                // 3, indices 0 to 2 pass and 3 fails validation.
                const std::uint32_t index = bytes_[indexAt + 2 * i] | (bytes_[indexAt + 2 * i + 1] << 8);
                if (index >= n) {
                    return false;
                }
            }
            if (tag == 7) {
                mesh.totalArea = F32(offset + 36);
                const std::int32_t areaOffset = I32(offset + 40);
                const std::int32_t furtherOffset = I32(offset + 44);
                if (areaOffset >= 0) {
                    const std::uint64_t areaAt = std::uint64_t{dataArea_} + static_cast<std::uint32_t>(areaOffset);
                    // The area data holds one 4-byte word for every three indices, and all of it
                    // must lie inside the data area.
                    if (areaOffset % 4 != 0 || areaAt + (n / 3) * 4 > dataEnd_) {
                        return false;
                    }
                    mesh.areaAt = static_cast<std::uint32_t>(areaAt);
                }
                // Only the start of the further data is checked against the data area. A negative
                // offset in either word leaves the field at 0.
                if (furtherOffset >= 0) {
                    const std::uint64_t furtherAt = std::uint64_t{dataArea_} + static_cast<std::uint32_t>(furtherOffset);
                    if (furtherOffset % 4 != 0 || furtherAt > dataEnd_) {
                        return false;
                    }
                    mesh.furtherAt = static_cast<std::uint32_t>(furtherAt);
                }
            }
            meshes_.push_back(mesh);
        }
        at += length;
    }
}

bool ModelImage::ReadNodes()
{
    nodeArray_ = static_cast<std::uint32_t>(I32(kNodeArray));
    const std::uint32_t end = AreaEnd(nodeArray_);
    // Any remainder smaller than a record is ignored. For example, an array at 1000 ending at 2000
    // holds 1000 / 464 = 2 nodes.
    nodeCount_ = static_cast<std::int32_t>((end - nodeArray_) / kNodeBytes);
    if (nodeArray_ < kHeaderBytes || nodeCount_ < 1) {
        return false;
    }
    for (std::int32_t node = 0; node < nodeCount_; ++node) {
        // Each name occupies bytes 208 to 463 of its record and must end inside them.
        if (!NameEnds(NodeAt(node) + kNodeName, NodeAt(node) + kNodeBytes)) {
            return false;
        }
    }
    // The tree from the root: consecutive children inside the array, each node reached once.
    std::vector<std::uint8_t> reached(static_cast<std::size_t>(nodeCount_), 0);
    std::vector<std::pair<std::int32_t, int>> pending{{0, 0}};
    reached[0] = 1;
    while (!pending.empty()) {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        const std::int32_t first = I32(NodeAt(node) + kNodeFirstChild);
        const std::int32_t count = I32(NodeAt(node) + kNodeChildCount);
        if (count < 0) {
            return false;
        }
        if (count == 0) {
            continue;
        }
        // Children are the consecutive range [first, first + count), which must lie inside the
        // array. The sum is taken in 64 bits, and depth is capped at kMaxDepth.
        if (first < 0 || std::int64_t{first} + count > nodeCount_ || depth + 1 > kMaxDepth) {
            return false;
        }
        for (std::int32_t child = first; child < first + count; ++child) {
            // The root is marked before the walk. A child already reached therefore rejects both
            // shared children and any cycle. Nodes never reached are not rejected.
            if (reached[static_cast<std::size_t>(child)]) {
                return false;
            }
            reached[static_cast<std::size_t>(child)] = 1;
            pending.emplace_back(child, depth + 1);
        }
    }
    return true;
}

bool ModelImage::ReadCurves()
{
    const std::int32_t count = I32(kCurveCount);
    if (count < 0) {
        return false;
    }
    curveArea_ = static_cast<std::uint32_t>(I32(kCurveArea));
    const std::uint64_t end = AreaEnd(curveArea_);
    std::uint64_t at = curveArea_;
    for (std::int32_t i = 0; i < count; ++i) {
        if (at + 16 > end) {
            return false;
        }
        // Each record is a 16-byte header, with the key count at +0 and the payload length at +4,
        // followed by the payload. For example, a record at 2000 with length 192 puts the next
        // record at 2208.
        const std::int32_t keys = I32(static_cast<std::uint32_t>(at));
        const std::int32_t length = I32(static_cast<std::uint32_t>(at + 4));
        // The keys, 96 bytes each, must fit in the payload. The payload must be a multiple of 4
        // and end inside the curve area.
        if (keys < 0 || length < 0 || std::uint64_t{static_cast<std::uint32_t>(keys)} * kKeyBytes > static_cast<std::uint32_t>(length) ||
            at + 16 + static_cast<std::uint32_t>(length) > end || length % 4 != 0) {
            return false;
        }
        curves_.push_back(CurveRecord{static_cast<std::uint32_t>(at), keys});
        at += 16 + static_cast<std::uint32_t>(length);
    }
    return true;
}

bool ModelImage::ReadAnimations()
{
    const std::int32_t count = I32(kAnimationCount);
    const auto area = static_cast<std::uint32_t>(I32(kAnimationArea));
    // The whole animation array must lie in the file before its names and words are read.
    if (count < 0 || std::uint64_t{area} + std::uint64_t{static_cast<std::uint32_t>(count)} * kAnimationBytes > bytes_.size()) {
        return false;
    }
    for (std::int32_t i = 0; i < count; ++i) {
        AnimationRecord record;
        record.offset = area + static_cast<std::uint32_t>(i) * kAnimationBytes;
        if (!NameEnds(record.offset + kAnimationName, record.offset + kAnimationBytes)) {
            return false;
        }
        for (int word = 0; word < 16; ++word) {
            record.curves[word] = -1;
            // A word holds a curve offset relative to the curve area; a negative word means none.
            // A word that names no record start is an error for words 0 to 9, while words 10 to 15
            // just stay -1.
            const std::int32_t curveOffset = I32(record.offset + 4 * static_cast<std::uint32_t>(word));
            if (curveOffset < 0) {
                continue;
            }
            const std::uint64_t at = std::uint64_t{curveArea_} + static_cast<std::uint32_t>(curveOffset);
            const auto found = std::find_if(curves_.begin(), curves_.end(),
                                            [at](const CurveRecord& curve) { return curve.offset == at; });
            if (found != curves_.end()) {
                record.curves[word] = static_cast<std::int32_t>(found - curves_.begin());
            } else if (word < kDrawnCurveWords) {
                return false;  // the words the draw reads must name curve records
            }
        }
        const std::int32_t matrix = record.curves[kMatrixCurveWord];
        // A matrix curve must have keys, so animating a matrix never falls back to the identity
        // for lack of keys.
        if (matrix >= 0 && curves_[static_cast<std::size_t>(matrix)].keyCount == 0) {
            return false;
        }
        animations_.push_back(record);
    }
    return true;
}

bool ModelImage::ReadPalette()
{
    skinned_ = I32(kSkinned) > 0;
    // For unskinned models, palette_ stays 0 and the palette area is not checked.
    if (!skinned_) {
        return true;
    }
    palette_ = static_cast<std::uint32_t>(I32(kPaletteArea));
    // The palette is 564 words. Word 0 is the model node and word 1 is the bone count.
    if (palette_ < kHeaderBytes || std::uint64_t{palette_} + kPaletteWords * 4 > bytes_.size()) {
        return false;
    }
    const std::int32_t modelNode = I32(palette_);
    const std::int32_t bones = I32(palette_ + 4);
    if (modelNode < 0 || modelNode >= nodeCount_ || bones < 0 || bones > kMaxBones) {
        return false;
    }
    for (std::int32_t bone = 0; bone < bones; ++bone) {
        // Bone node numbers start at word 532. For example, bone 3 is read at palette + 535 * 4 =
        // palette + 2140.
        const std::int32_t node = I32(palette_ + (532 + static_cast<std::uint32_t>(bone)) * 4);
        if (node < 0 || node >= nodeCount_) {
            return false;
        }
    }
    return true;
}

}  // namespace pfx::model
