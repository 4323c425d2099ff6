// Reading 100,000 records of a 12-property class from memory, each with its own property block:
// the property reader against readers that know the layout (copying the values straight out of
// the bytes, or taking them through the same memory stream), same run, and the same records with
// one property stored under a name that only its pattern matches.
#include "tools/zanfile/ZanFileWriter.h"
#include "zan/core/io/MemoryFileIO.h"
#include "zan/core/serial/Binder.h"
#include "zan/core/serial/Record.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Record count for every case, and the layerID expected in the last record read.
constexpr int kRecords = 100000;

// A class with 12 properties declared by name to its binder. Load and Save go through the generic
// property record reader and writer, which look values up by these names.
class Sprite : public Zan::BaseSerializable {
public:
    static Zan::Binder<Sprite>& ClassBinder()
    {
        // One binder per process, made on first use.
        static Zan::Binder<Sprite> binder("BenchSprite", nullptr);
        return binder;
    }
    static void DeclareProperties(Zan::TMemBinder<Sprite>& p)
    {
        p.AddProperty<int>("layerID", &Sprite::layerID);
        p.AddProperty<int>("parentID", &Sprite::parentID);
        p.AddProperty<int>("resourceID", &Sprite::resourceID);
        p.AddProperty<int>("blend", &Sprite::blend);
        p.AddProperty<float>("dst_x", &Sprite::x);
        p.AddProperty<float>("dst_y", &Sprite::y);
        // The only dotted name. The renamed case stores it as "roll_x", and the check after
        // reading still requires rollX to come out as 0.5.
        p.AddProperty<float>("roll.x", &Sprite::rollX);
        p.AddProperty<float>("scale", &Sprite::scale);
        p.AddProperty<bool>("visible", &Sprite::visible);
        p.AddProperty<bool>("expand", &Sprite::expand);
        p.AddProperty<std::string>("stName", &Sprite::name);
        p.AddProperty<std::string>("stTexture", &Sprite::texture);
    }
    bool Save(Zan::IFileIO* s) override { return Zan::WritePropertyRecord(s, this); }
    bool Load(Zan::IFileIO* s, int) override { return Zan::ReadPropertyRecord(s, this); }
    void Release() override { delete this; }
    Zan::IPropertyBinder* GetClassId() override { return &ClassBinder(); }

    std::int32_t layerID = 0, parentID = 0, resourceID = 0, blend = 0;
    float x = 0, y = 0, rollX = 0, scale = 0;
    bool visible = false, expand = false;
    std::string name, texture;
};

// Record i: the integer fields and stName vary with i, while stTexture and the others are the same
// in every record. rollName sets the name that the roll value is stored under.
ZanFixture::Record SpriteRecord(int i, const char* rollName)
{
    using namespace ZanFixture;
    Record r;
    r.Set(Int("layerID", i)).Set(Int("parentID", i - 1)).Set(Int("resourceID", i % 50)).Set(Int("blend", 1));
    r.Set(Float("dst_x", 1.0f * i)).Set(Float("dst_y", 2.0f)).Set(Float(rollName, 0.5f)).Set(Float("scale", 1.0f));
    r.Set(Bool("visible", true)).Set(Bool("expand", false));
    r.Set(Str("stName", "layer_" + std::to_string(i % 1000))).Set(Str("stTexture", "img/title.png"));
    return r;
}

// All kRecords records are written back to back into one byte vector.
std::vector<std::uint8_t> Records(const char* rollName)
{
    Fixture::ByteWriter out;
    for (int i = 0; i < kRecords; ++i)
        SpriteRecord(i, rollName).WriteTo(out);
    return out.Bytes();
}

void ReadWithBinder(benchmark::State& state, const char* rollName)
{
    // The stream is made once: copying its bytes is no part of reading them.
    Zan::MemoryFileIO stream(Records(rollName));
    Sprite sprite;
    for (auto _ : state) {
        // Rewinding each iteration makes every pass read all records from the start.
        stream.Rewind();
        for (int i = 0; i < kRecords; ++i)
            sprite.Load(&stream, 1);
        benchmark::DoNotOptimize(sprite.x);
    }
    // A roll value of 0.5 shows the property was matched under whichever name it was stored with.
    if (sprite.rollX != 0.5f)
        state.SkipWithError("the pattern property was not read");
}

void BM_PropertyReader(benchmark::State& state) { ReadWithBinder(state, "roll.x"); }
void BM_PropertyReaderRenamed(benchmark::State& state) { ReadWithBinder(state, "roll_x"); }

// Knows where every value sits: skips the block and copies the values.
void BM_KnownLayoutMemcpy(benchmark::State& state)
{
    const std::vector<std::uint8_t> bytes = Records("roll.x");
    Fixture::ByteWriter block;
    // Record 0's block size is used to skip every record's block. This holds only while each
    // record's block has the same length.
    SpriteRecord(0, "roll.x").WriteBlock(block);
    const std::size_t blockBytes = block.Size();
    Sprite sprite;
    for (auto _ : state) {
        const std::uint8_t* p = bytes.data();
        for (int i = 0; i < kRecords; ++i) {
            // Skips one leading byte and the block to reach the values.
            p += 1 + blockBytes;
            // Name order: blend dst_x dst_y expand layerID parentID resourceID roll.x scale stName stTexture visible
            std::memcpy(&sprite.blend, p, 4);
            std::memcpy(&sprite.x, p + 4, 4);
            std::memcpy(&sprite.y, p + 8, 4);
            sprite.expand = p[12] != 0;
            std::memcpy(&sprite.layerID, p + 13, 4);
            std::memcpy(&sprite.parentID, p + 17, 4);
            std::memcpy(&sprite.resourceID, p + 21, 4);
            std::memcpy(&sprite.rollX, p + 25, 4);
            std::memcpy(&sprite.scale, p + 29, 4);
            p += 33;
            // A string is a 4-byte length followed by that many bytes. For example,
            // "img/title.png" has n = 13 and advances p by 17.
            std::uint32_t n;
            std::memcpy(&n, p, 4);
            sprite.name.assign(reinterpret_cast<const char*>(p + 4), n);
            p += 4 + n;
            std::memcpy(&n, p, 4);
            sprite.texture.assign(reinterpret_cast<const char*>(p + 4), n);
            p += 4 + n;
            // visible is the last byte of the record, which leaves p at the next record's leading
            // byte.
            sprite.visible = *p++ != 0;
        }
        benchmark::DoNotOptimize(sprite.x);
    }
    // After a full pass the object holds record kRecords - 1, so its layerID must be 99999.
    if (sprite.layerID != kRecords - 1 || sprite.texture != "img/title.png")
        state.SkipWithError("layout mismatch");
}

// Knows the layout too, but takes each value through the same memory stream.
void BM_KnownLayoutStream(benchmark::State& state)
{
    // The same walk as the memcpy reader, but every skip and value goes through the stream's
    // calls, so the difference is the stream's overhead.
    const std::vector<std::uint8_t> bytes = Records("roll.x");
    Fixture::ByteWriter block;
    SpriteRecord(0, "roll.x").WriteBlock(block);
    const auto blockBytes = static_cast<std::int32_t>(block.Size());
    Sprite sprite;
    Zan::MemoryFileIO stream(bytes);
    for (auto _ : state) {
        stream.Rewind();
        for (int i = 0; i < kRecords; ++i) {
            // Skips the same 1 + blockBytes per record as the memcpy reader.
            stream.Seek(1 + blockBytes, 1);
            stream.Read(&sprite.blend, 4);
            stream.Read(&sprite.x, 4);
            stream.Read(&sprite.y, 4);
            std::uint8_t flag = 0;
            stream.Read(&flag, 1);
            sprite.expand = flag != 0;
            stream.Read(&sprite.layerID, 4);
            stream.Read(&sprite.parentID, 4);
            stream.Read(&sprite.resourceID, 4);
            stream.Read(&sprite.rollX, 4);
            stream.Read(&sprite.scale, 4);
            // Reads the same length-prefixed strings the memcpy reader copies by hand.
            stream.ReadString(sprite.name);
            stream.ReadString(sprite.texture);
            stream.Read(&flag, 1);
            sprite.visible = flag != 0;
        }
        benchmark::DoNotOptimize(sprite.x);
    }
    if (sprite.layerID != kRecords - 1 || sprite.texture != "img/title.png")
        state.SkipWithError("layout mismatch");
}

// Each case reports milliseconds per iteration.
BENCHMARK(BM_KnownLayoutMemcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KnownLayoutStream)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PropertyReader)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PropertyReaderRenamed)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
