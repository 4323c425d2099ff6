// Seeds of the readers of tables, CSV files, replays and waves, written by the system's own
// serialisers and the test writers.

#include "core/files/Compression.h"
#include "core/files/LittleEndian.h"
#include "core/files/data/ScriptBlob.h"
#include "core/files/data/TableMemoryBlob.h"
#include "engine/replay/ReplayHeader.h"
#include "platform/input/ReplayFile.h"
#include "tests/fuzz/seeds/ReplaySeeds.h"
#include "tests/fuzz/seeds/ScriptValues.h"
#include "tests/fuzz/seeds/SeedFolder.h"
#include "tools/bytewriter/ByteWriter.h"
#include "tools/gxcs/PackedCsvWriter.h"
#include "tools/gxwa/WaveFileBuilder.h"

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace Seeds {
namespace {

// Script values covering every tag the blob format has, nesting included.
constexpr const char* kTables[] = {
    "return {}",
    "return {name = \"hero\", level = 3, speed = 1.5, alive = true, gone = null}",
    "return {list = [1, 2.25, \"three\", [4, [5]], {six = 6}], deep = {a = {b = {c = {d = -7}}}}}",
    "return {[1] = \"one\", [-2147483648] = 2147483647, [\"\\x82\\xa0\"] = \"\\x83\\x41\"}",
};

Bytes BlobBody(const HSQOBJECT& table)
{
    GX4::BlobWriter body;
    if (!GX4::WriteScriptValue(body, SeedMachine(), table))
        std::abort();
    return body.Bytes();
}

Bytes Packed(const Bytes& bytes)
{
    Bytes packed(GX4::CompressBound(static_cast<std::uint32_t>(bytes.size())));
    packed.resize(GX4::Compress(bytes.data(), static_cast<std::uint32_t>(bytes.size()), packed.data(),
                                static_cast<std::uint32_t>(packed.size())));
    return packed;
}

// A u32 length, then the bytes.
Bytes LengthThen(std::uint32_t length, const Bytes& bytes)
{
    Bytes whole(4);
    GX4::StoreU32(whole.data(), length);
    whole.insert(whole.end(), bytes.begin(), bytes.end());
    return whole;
}

// Bodies no script value of this writer gives: nested past the reader's depth (tables and arrays
// in turn, where an array passes the depth first, and tables alone), texts holding NUL bytes, and
// array headers whose counts each fit the bytes left but together claim them many times.
std::vector<std::pair<std::string, Bytes>> CraftedBodies()
{
    GX4::BlobWriter deep;
    for (int level = 0; level < GX4::kMaxBlobNesting + 2; ++level) {
        deep.WriteU32(GX4::kBlobTagInteger);
        deep.WriteU32(0);
        deep.WriteU32(level % 2 == 0 ? GX4::kBlobTagTable : GX4::kBlobTagArray);
        if (level % 2 != 0)
            deep.WriteU32(1);
    }
    GX4::BlobWriter deepTables;
    for (int level = 0; level < GX4::kMaxBlobNesting + 1; ++level) {
        deepTables.WriteU32(GX4::kBlobTagInteger);
        deepTables.WriteU32(0);
        deepTables.WriteU32(GX4::kBlobTagTable);
    }
    for (int level = 0; level < GX4::kMaxBlobNesting + 2; ++level)
        deepTables.WriteU32(GX4::kBlobEndTag);
    GX4::BlobWriter texts;
    for (const std::string& text : {std::string("k\0x", 3), std::string("ab\0cd", 5), std::string(), std::string("x\0", 2)}) {
        texts.WriteU32(GX4::kBlobTagString);
        texts.WriteU32(static_cast<std::uint32_t>(text.size()));
        texts.WriteBytes(text.data(), text.size());
    }
    texts.WriteU32(GX4::kBlobEndTag);
    GX4::BlobWriter headers;
    constexpr std::uint32_t kCount = 24;
    for (std::uint32_t i = 0; i < kCount; ++i) {
        for (const std::uint32_t word : {GX4::kBlobTagInteger, i, GX4::kBlobTagTable, GX4::kBlobTagInteger, 0u,
                                         GX4::kBlobTagArray, kCount, GX4::kBlobEndTag, GX4::kBlobEndTag})
            headers.WriteU32(word);
    }
    headers.WriteU32(GX4::kBlobEndTag);
    const Bytes padding(kCount * GX4::kMinArrayEntryBytes, 0);
    headers.WriteBytes(padding.data(), padding.size());
    // Whole streams of bodies that are not whole: {a = 1, r = an array of 1,000,000 elements with
    // none written} and {a = 1, s = a text of 1000 bytes with 3 present}.
    GX4::BlobWriter pastCount;
    GX4::BlobWriter pastText;
    for (GX4::BlobWriter* body : {&pastCount, &pastText}) {
        body->WriteU32(GX4::kBlobTagString);
        body->WriteU32(1);
        body->WriteByte('a');
        body->WriteU32(GX4::kBlobTagInteger);
        body->WriteU32(1);
        body->WriteU32(GX4::kBlobTagString);
        body->WriteU32(1);
        body->WriteByte(body == &pastCount ? 'r' : 's');
    }
    pastCount.WriteU32(GX4::kBlobTagArray);
    pastCount.WriteU32(1000000);
    pastCount.WriteU32(GX4::kBlobEndTag);
    pastCount.WriteU32(GX4::kBlobEndTag);
    pastText.WriteU32(GX4::kBlobTagString);
    pastText.WriteU32(1000);
    pastText.WriteBytes("abc", 3);
    pastText.WriteU32(GX4::kBlobEndTag);
    return {{"deep", deep.Bytes()},
            {"deep-tables", deepTables.Bytes()},
            {"nul-texts", texts.Bytes()},
            {"array-headers", headers.Bytes()},
            {"count-past-end", pastCount.Bytes()},
            {"text-past-end", pastText.Bytes()}};
}

// A whole body cut in half: it ends before its end marker.
Bytes CutInHalf(const Bytes& body)
{
    return Bytes(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(body.size() / 2));
}

void TableReader(SeedFolder& folder)
{
    for (const auto& [name, body] : CraftedBodies()) {
        folder.Write("body-" + name, {0}, body);
        const Bytes stream = Packed(body);
        folder.Write("file-" + name, {1}, LengthThen(static_cast<std::uint32_t>(stream.size()), stream));
        // A memory blob: the body's length, then the stream.
        folder.Write("memory-" + name, {2}, LengthThen(static_cast<std::uint32_t>(body.size()), stream));
    }
    for (std::size_t i = 0; i < std::size(kTables); ++i) {
        HSQOBJECT table = EvaluateScript(kTables[i]);
        const Bytes body = BlobBody(table);
        const std::string n = std::to_string(i);
        folder.Write("body-" + n, {0}, body);
        // A table file: the stream's length, then the stream.
        const Bytes stream = Packed(body);
        folder.Write("file-" + n, {1}, LengthThen(static_cast<std::uint32_t>(stream.size()), stream));
        Bytes blob;
        if (GX4::CompressTableToVector(SeedMachine(), blob, table) == 0)
            std::abort();
        folder.Write("memory-" + n, {2}, blob);
        // Cut and lying forms: a file and a blob cut in half, a blob stating one byte more and
        // one byte less than its stream gives, a body cut in half that the target packs whole
        // (3), and a file the target packs and cuts by 1 and 10 bytes (4: 5 x cut + 4).
        folder.Write("file-half-" + n, {1}, CutInHalf(LengthThen(static_cast<std::uint32_t>(stream.size()), stream)));
        folder.Write("memory-half-" + n, {2}, CutInHalf(blob));
        for (const int change : {1, -1}) {
            Bytes stated = blob;
            GX4::StoreU32(stated.data(), static_cast<std::uint32_t>(static_cast<int>(body.size()) + change));
            folder.Write("memory-stated" + std::string(change > 0 ? "-more-" : "-less-") + n, {2}, stated);
        }
        // A whole stream behind a length stating 1000 bytes more, or 0xFFFFFFFF; a file cut
        // inside its length; a blob stating 0 bytes in front of its stream.
        const Bytes file = LengthThen(static_cast<std::uint32_t>(stream.size()), stream);
        folder.Write("file-stated-more-" + n, {1}, LengthThen(static_cast<std::uint32_t>(stream.size() + 1000), stream));
        folder.Write("file-stated-all-" + n, {1}, LengthThen(0xFFFFFFFF, stream));
        for (const std::size_t cut : {1, 3})
            folder.Write("file-length-cut-" + std::to_string(cut) + "-" + n, {1}, Bytes(file.begin(), file.begin() + cut));
        folder.Write("memory-stated-nothing-" + n, {2}, LengthThen(0, Bytes(blob.begin() + 4, blob.end())));
        // A stated length that is not the stream's: 0 in front of a whole stream, the stream and
        // 7 more bytes, two streams; a blob whose stream has 7 bytes behind it.
        folder.Write("file-stated-nothing-" + n, {1}, LengthThen(0, stream));
        Bytes streamAndSeven = stream;
        streamAndSeven.insert(streamAndSeven.end(), {'s', 'e', 'v', 'e', 'n', '!', '!'});
        folder.Write("file-stream-and-seven-" + n, {1}, LengthThen(static_cast<std::uint32_t>(streamAndSeven.size()), streamAndSeven));
        Bytes twoStreams = stream;
        twoStreams.insert(twoStreams.end(), stream.begin(), stream.end());
        folder.Write("file-two-streams-" + n, {1}, LengthThen(static_cast<std::uint32_t>(twoStreams.size()), twoStreams));
        Bytes blobAndSeven = blob;
        blobAndSeven.insert(blobAndSeven.end(), {'s', 'e', 'v', 'e', 'n', '!', '!'});
        folder.Write("memory-and-seven-" + n, {2}, blobAndSeven);
        folder.Write("packed-half-" + n, {3}, CutInHalf(body));
        folder.Write("packed-" + n, {3}, body);
        folder.Write("file-cut-1-" + n, {9}, body);
        folder.Write("file-cut-10-" + n, {54}, body);
        sq_release(SeedMachine(), &table);
    }
    // A save whose length ends in zero bytes, cut inside it.
    folder.Write("file-zeros-1", {1}, Bytes(1, 0));
    folder.Write("file-zeros-3", {1}, Bytes(3, 0));
}

void ReplayHeaderSeeds(SeedFolder& folder)
{
    for (std::size_t i = 0; i < std::size(kTables); ++i) {
        HSQOBJECT table = EvaluateScript(kTables[i]);
        const std::string n = std::to_string(i);
        const Bytes body = BlobBody(table);
        if (const auto block = Orrery::ReplayHeader::Pack(SeedMachine(), table)) {
            folder.Write("block-" + n, *block);
            // Blocks whose stream gives one byte more or less than the raw length they state.
            for (const int change : {1, -1}) {
                Bytes stated = *block;
                GX4::StoreU32(stated.data() + 4, static_cast<std::uint32_t>(static_cast<int>(body.size()) + change));
                folder.Write("block-stated" + std::string(change > 0 ? "-more-" : "-less-") + n, stated);
            }
        }
        // 'Z', eight bytes the target may take as the lengths (bit 0 of the first clear: it
        // does not), then the serialised body it packs itself.
        folder.Write("body-" + n, {'Z', 0, 0, 0, 0, 0, 0, 0, 0}, body);
        // A body cut before its end marker, packed whole with lengths that agree.
        folder.Write("body-half-" + n, {'Z', 0, 0, 0, 0, 0, 0, 0, 0}, CutInHalf(body));
        sq_release(SeedMachine(), &table);
    }
    for (const auto& [name, body] : CraftedBodies())
        folder.Write("body-" + name, {'Z', 0, 0, 0, 0, 0, 0, 0, 0}, body);
    ReplayFileHeaderSeeds(folder);
}

void ReplayFileSeeds(SeedFolder& folder)
{
    const Bytes header = {'h', 'e', 'r', 'o', 0, 1, 2, 3};
    for (const std::uint32_t version : {1u, 7u}) {
        std::vector<GX4::ReplayFile::Entry> entries(3);
        entries[0].present = true;
        for (std::uint16_t tick = 0; tick < 600; ++tick)
            entries[0].words.push_back(static_cast<std::uint16_t>(tick / 40 % 3 == 0 ? 0x0010 : tick & 0x0F0F));
        entries[2].present = true;
        entries[2].words = {1, 2, 3, 0xFFFF};
        // Version 7's recording began with right and button 0 held: the block after the entries.
        if (version == 7)
            entries[2].heldAtStart = 0x0012;
        Bytes file = GX4::ReplayFile::Serialize(version, header, entries);
        // The target takes the version from the file only for inputs of even length.
        if (file.size() % 2 != 0)
            file.push_back(0);
        folder.Write("v" + std::to_string(version), file);
    }
    // 'W': a file the target makes from the words that follow; the byte it changes (at 0x0102)
    // is xored with 0, so the file stays whole.
    Bytes made = {'W', 0x01, 0x02, 0x00};
    for (int i = 0; i < 64; ++i)
        made.push_back(static_cast<std::uint8_t>(i * 7));
    folder.Write("made", made);
    ReplayEntryRefusalSeeds(folder);
}

// The CSV cells of one table: quotes, separators, blank cells and code page 932 text.
const Fixture::CsvRows& Rows()
{
    static const Fixture::CsvRows rows = {
        {"id", "name", "value"},
        {"1", "hero", "1.5"},
        {"2", "a \"quoted\", cell", ""},
        {"3", "\x82\xa0\x82\xa2", "-7"},
        {},
    };
    return rows;
}

std::string CsvText()
{
    return "id,name,value\r\n1,hero,1.5\r\n2,\"a \"\"quoted\"\", cell\",\r\n3,\x82\xa0\x82\xa2,-7\r\n\r\n# note\n,,\n";
}

void CsvParser(SeedFolder& folder)
{
    folder.Write("text.csv", CsvText());
    const Bytes packed = Fixture::WritePackedCsv(Rows());
    folder.Write("packed.gxcs", packed);
    // Magic, ignored byte, stream length, body length, stream.
    folder.Write("packed-cut.gxcs", WithStreamCut(packed, 5, 13));
    folder.Write("packed-after.gxcs", WithBytesAfterStream(packed, 5, 13));
    // "gxcs" and the body the target packs itself: row count; per row a cell count; per cell
    // its length and bytes.
    Fixture::ByteWriter body;
    body.Text("gxcs").U32(static_cast<std::uint32_t>(Rows().size()));
    for (const auto& row : Rows()) {
        body.U32(static_cast<std::uint32_t>(row.size()));
        for (const std::string& cell : row)
            body.String(cell);
    }
    folder.Write("body", body.Bytes());
}

void ZanCsv(SeedFolder& folder)
{
    folder.Write("text.csv", CsvText());
    folder.Write("quoted.csv", std::string("\"a\nb\",\"c\"\"d\"\r\n\"\",x,\"\r\n"));
}

void WaveReader(SeedFolder& folder)
{
    struct Form {
        const char* name;
        std::uint16_t channels;
        std::uint32_t rate;
        std::uint16_t bits;
    };
    for (const Form form : {Form{"mono8", 1, 11025, 8}, Form{"stereo16", 2, 22050, 16}, Form{"mono16", 1, 44100, 16}}) {
        const WAVEFORMATEX format = Tools::PcmFormat(form.channels, form.rate, form.bits);
        const Bytes samples = Tools::SineSamples(format, 440, 0.01, 8000);
        folder.Write(std::string(form.name) + ".gxwa", Tools::BuildPackedWave(format, samples));
        folder.Write(std::string(form.name) + ".wav", Tools::BuildRiffWave(format, samples));
    }
}

void LineReader(SeedFolder& folder)
{
    const std::string text = CsvText();
    folder.Write("crlf", Bytes{2, '\r', '\n'}, Bytes(text.begin(), text.end()));
    folder.Write("comma", Bytes{1, ','}, Bytes(text.begin(), text.end()));
    folder.Write("none", Bytes{0}, Bytes{'a', 'b', 0, 'c'});
}

}  // namespace

const std::vector<SeedSet>& DataSeeds()
{
    static const std::vector<SeedSet> sets = {
        {"table_reader", TableReader}, {"replay_header", ReplayHeaderSeeds}, {"replay_file", ReplayFileSeeds},
        {"csv_parser", CsvParser},     {"zan_csv", ZanCsv},                  {"wave_reader", WaveReader},
        {"line_reader", LineReader},
    };
    return sets;
}

}  // namespace Seeds
