/*
 * Serialises a File description into one effect binary: a 128-byte header, the node records, then
 * a UTF-16 string area and a data area starting on a 4-byte boundary. Write fills the header words
 * and lays out the root's records depth-first through Builder. Only then does it append the two
 * areas and store their starts at header offsets 120 and 124, so the offsets held in records and
 * header are relative to their area, not to the file. Node's chained setters only record field
 * offsets and values in maps; WriteNode turns them into bytes on top of the per-kind defaults from
 * Kinds. The patch overload lets callers change the finished bytes.
 */
#include "tools/fxbfile/FxbWriter.h"

#include <cstring>

#include "tools/bytewriter/ByteWriter.h"

namespace Fixture::Fxb {
namespace {

// Per kind: the string-area and data-area offset fields, the inline parameter table and the
// usual record size (at least the end of the last field the runtime reads).
struct KindFields {
    std::int32_t kind;
    std::vector<std::uint32_t> stringFields;
    std::vector<std::uint32_t> dataFields;
    // Offset of the two-word count/entries pair; 0 means the kind has none, which works because
    // offset 0 always holds the kind word.
    std::uint32_t parameterTable;
    std::uint32_t bytes;
};

const std::vector<KindFields>& Kinds()
{
    // Built once on first use, so the pointers FieldsOf hands out stay valid for the rest of the
    // run.
    static const std::vector<KindFields> kinds = {
        {kNull, {24, 156, 160}, {20, 144, 272, 312, 388, 428, 508, 548, 628, 648}, 0, 656},
        {kQuad, {24, 176, 180, 860, 864, 916, 920},
         {20, 164, 292, 332, 408, 448, 528, 568, 652, 696, 740, 784, 808, 912, 968, 1012}, 84, 1160},
        {kParticle, {24, 176, 180, 724, 728, 780, 784}, {20, 164, 292, 332, 408, 448, 528, 568, 648, 672, 776, 832},
         84, 844},
        {kSimpleParticle, {24, 176, 180, 508, 512}, {20, 164, 292, 332, 384, 400, 456, 480}, 84, 520},
        {kMassParticle, {24, 132, 136, 376, 380, 420, 424}, {20, 348, 412}, 80, 480},
        {kModel, {24, 176, 180, 724, 728}, {20, 164, 292, 332, 408, 448, 528, 568, 648, 672}, 84, 756},
        {kStripe, {24, 172, 176, 764, 768, 820, 824}, {20, 160, 288, 328, 404, 444, 520, 560, 644, 688, 712, 816, 872},
         80, 896},
        {kGravity, {24}, {20, 72, 100}, 0, 104},
        {kDirectionalForce, {24}, {20, 88, 108, 136, 180}, 0, 188},
        {kVortex, {24}, {20, 88, 116, 136, 156}, 0, 164},
        {kAttractor, {24}, {20, 76, 96, 124}, 0, 132},
        {kDrag, {24}, {20, 72}, 0, 76},
        {kCollision, {24}, {20, 104, 132, 160}, 0, 176},
        {kGoal, {24, 68, 72}, {20, 176}, 0, 180},
        {kReference, {24, 60, 64}, {20}, 0, 68},
    };
    return kinds;
}

// Linear search; for a kind not in the table it returns nullptr, which leaves WriteNode with a
// bare 32-byte record and no -1 presets.
const KindFields* FieldsOf(std::int32_t kind)
{
    for (const KindFields& fields : Kinds()) {
        if (fields.kind == kind) {
            return &fields;
        }
    }
    return nullptr;
}

// Generator field offsets: group, Stripe, other emitters.
struct GeneratorFields {
    std::uint32_t startDelay, life, emissionMode, burstCount, burstLength, endlessBursts, burstRepeat, burstWait,
        endlessCurve, curveLoops, burstCurve;
};

const GeneratorFields& GeneratorOf(std::int32_t kind)
{
    static const GeneratorFields group{56, 64, 96, 108, 112, 116, 120, 124, 132, 136, 144};
    static const GeneratorFields stripe{60, 68, 112, 124, 128, 132, 136, 140, 148, 152, 160};
    static const GeneratorFields emitter{60, 68, 116, 128, 132, 136, 140, 144, 152, 156, 164};
    // kNull uses the group layout, kStripe its own, and every other kind the emitter layout, force
    // kinds included.
    return kind == kNull ? group : kind == kStripe ? stripe : emitter;
}

// Copies the float's bit pattern into a word so Float can store it like any integer field; memcpy
// avoids reading it through a mistyped pointer.
std::uint32_t FloatBits(float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Accumulates the string and data areas while records are written; every offset it returns is
// relative to the start of its own area, and the areas get file positions only when Write appends
// them after the records.
class Builder {
public:
    // Returns a byte offset and appends the UTF-16 units plus a zero terminator: a string "spark"
    // placed at offset 0 takes 12 bytes, so the next string starts at 12.
    std::int32_t AddString(const std::u16string& text)
    {
        const auto offset = static_cast<std::int32_t>(strings_.Size());
        for (const char16_t unit : text) {
            strings_.U16(unit);
        }
        strings_.U16(0);
        return offset;
    }
    std::int32_t AddData(const std::vector<std::uint8_t>& blob)
    {
        // Keep every data item on a 4-byte boundary.
        while (data_.Size() % 4 != 0) {
            data_.U8(0);
        }
        // Offset taken after padding. In Write with no tables or parameters: the parameter pair
        // sits at 0, the warm-up word at 8, the depth-sort byte at 12, then padding puts the alpha
        // byte at 16 and the end frame at 20.
        const auto offset = static_cast<std::int32_t>(data_.Size());
        data_.Bytes(blob.data(), blob.size());
        return offset;
    }
    std::int32_t AddNameTable(const std::vector<std::u16string>& names)
    {
        // Each name goes to the string area and the table holds their int32 string offsets; an
        // empty list yields -1 instead of an empty blob.
        if (names.empty()) {
            return -1;
        }
        ByteWriter table;
        for (const std::u16string& name : names) {
            table.I32(AddString(name));
        }
        return AddData(table.Bytes());
    }
    // Count and entries offset of a parameter table.
    std::pair<std::int32_t, std::int32_t> AddParameters(const std::vector<Parameter>& parameters)
    {
        // Nothing is added to either area in this case.
        if (parameters.empty()) {
            return {0, -1};
        }
        ByteWriter entries;
        for (const Parameter& parameter : parameters) {
            // Each entry is three int32s (12 bytes): name offset or -1, type, then a payload the
            // type picks: a string offset for type 2, a data offset for types 3 and 4, otherwise
            // the raw value.
            entries.I32(parameter.name ? AddString(*parameter.name) : -1).I32(parameter.type);
            if (parameter.type == 2) {
                entries.I32(AddString(parameter.text));
            } else if (parameter.type == 3 || parameter.type == 4) {
                entries.I32(AddData(parameter.data));
            } else {
                entries.I32(parameter.value);
            }
        }
        // The strings and blobs the entries point to are added first, so the entries blob follows
        // them in the data area.
        return {static_cast<std::int32_t>(parameters.size()), AddData(entries.Bytes())};
    }

    // Writes one record and then, recursively, its children's, so records come out depth-first in
    // pre-order and out.recordOffsets lists them in that order; when called from Write the root
    // starts at 128.
    void WriteNode(const Node& node, Written& out)
    {
        const KindFields* fields = FieldsOf(node.kind);
        // A nonzero node.size overrides the kind's usual size, so a record can be shorter or
        // longer than the table says.
        const std::uint32_t size = node.size ? node.size : RecordBytes(node.kind);
        std::vector<std::uint8_t> record(size, 0);
        // Little-endian store that drops any field whose four bytes would cross the record's end,
        // so a shortened record simply loses those fields.
        const auto put = [&record](std::uint32_t field, std::uint32_t value) {
            if (field + 4 <= record.size()) {
                for (int i = 0; i < 4; ++i) {
                    record[field + i] = static_cast<std::uint8_t>(value >> (8 * i));
                }
            }
        };
        // Every string and data offset field starts at -1 so unset references read as absent; the
        // writes below overwrite these presets, which is why their order matters.
        if (fields) {
            for (const std::uint32_t field : fields->stringFields) {
                put(field, 0xFFFFFFFFu);
            }
            for (const std::uint32_t field : fields->dataFields) {
                put(field, 0xFFFFFFFFu);
            }
            if (fields->parameterTable) {
                const auto [count, entries] = AddParameters(node.parameters);
                put(fields->parameterTable, static_cast<std::uint32_t>(count));
                put(fields->parameterTable + 4, static_cast<std::uint32_t>(entries));
            }
        }
        // Both counts default to the real number of children but can be set apart from it, writing
        // counts that disagree with the records that follow.
        const auto childRecords = node.childRecords.value_or(static_cast<std::int32_t>(node.children.size()));
        const std::int32_t capped = static_cast<std::int32_t>(node.children.size());
        put(0, static_cast<std::uint32_t>(node.kind));
        put(4, size);
        put(8, static_cast<std::uint32_t>(childRecords));
        put(16, static_cast<std::uint32_t>(node.childCount.value_or(capped)));
        if (!node.children.empty()) {
            // Reserves a zero-filled slot of 4 bytes per child in the data area; with no children
            // field 20 keeps its -1 preset, or 0 for kinds outside the table.
            put(20, static_cast<std::uint32_t>(AddData(std::vector<std::uint8_t>(4 * node.children.size(), 0))));
        }
        if (!node.name.empty()) {
            put(24, static_cast<std::uint32_t>(AddString(node.name)));
        }
        // The key count goes 4 bytes before the offset field; each key is 20 bytes (interpolation,
        // two tangents, value, time), and an empty curve writes count 0 with offset -1.
        for (const auto& [field, keys] : node.curves) {
            ByteWriter blob;
            for (const FloatKey& key : keys) {
                blob.I32(key.interpolation).F32(key.tangentIn).F32(key.tangentOut).F32(key.value).F32(key.time);
            }
            put(field - 4, static_cast<std::uint32_t>(keys.size()));
            put(field, keys.empty() ? 0xFFFFFFFFu : static_cast<std::uint32_t>(AddData(blob.Bytes())));
        }
        for (const auto& [field, text] : node.strings) {
            put(field, static_cast<std::uint32_t>(AddString(text)));
        }
        for (const auto& [field, blob] : node.blobs) {
            put(field, static_cast<std::uint32_t>(AddData(blob)));
        }
        // Raw words and bytes go last, so they override any offset, count or header value written
        // above at the same position.
        for (const auto& [field, value] : node.words) {
            put(field, value);
        }
        for (const auto& [field, value] : node.bytes) {
            if (field < record.size()) {
                record[field] = value;
            }
        }
        // Taken before appending, so it is the record's position within the file.
        out.recordOffsets.push_back(static_cast<std::uint32_t>(out.bytes.size()));
        out.bytes.insert(out.bytes.end(), record.begin(), record.end());
        for (const Node& child : node.children) {
            WriteNode(child, out);
        }
    }

    const std::vector<std::uint8_t>& Strings() const { return strings_.Bytes(); }
    const std::vector<std::uint8_t>& Data() const { return data_.Bytes(); }

private:
    ByteWriter strings_;
    ByteWriter data_;
};

}  // namespace

Node::Node(std::int32_t kind) : kind(kind) {}

// Setters only store the value under its field offset; a repeated field replaces the earlier
// value, and nothing reaches bytes until WriteNode.
Node& Node::Word(std::uint32_t field, std::int32_t value)
{
    words[field] = static_cast<std::uint32_t>(value);
    return *this;
}

Node& Node::Float(std::uint32_t field, float value)
{
    words[field] = FloatBits(value);
    return *this;
}

Node& Node::Byte(std::uint32_t field, std::uint8_t value)
{
    bytes[field] = value;
    return *this;
}

Node& Node::String(std::uint32_t field, const std::u16string& text)
{
    strings[field] = text;
    return *this;
}

Node& Node::Data(std::uint32_t field, const std::vector<std::uint8_t>& blob)
{
    blobs[field] = blob;
    return *this;
}

Node& Node::Curve(std::uint32_t field, const std::vector<FloatKey>& keys)
{
    curves[field] = keys;
    return *this;
}

// Count at field and data offset at field + 4, unlike Curve's count-before-offset pair; each key
// is 56 bytes: an interpolation and two tangents for each of x, y, z, then four values and the
// time.
Node& Node::VectorCurve(std::uint32_t field, const std::vector<VectorKey>& keys)
{
    ByteWriter blob;
    for (const VectorKey& key : keys) {
        for (int c = 0; c < 3; ++c) {
            blob.I32(key.interpolation[c]).F32(key.tangents[c][0]).F32(key.tangents[c][1]);
        }
        blob.F32(key.value[0]).F32(key.value[1]).F32(key.value[2]).F32(key.value[3]).F32(key.time);
    }
    Word(field, static_cast<std::int32_t>(keys.size()));
    return keys.empty() ? *this : Data(field + 4, blob.Bytes());
}

Node& Node::Vector(std::uint32_t field, float x, float y, float z, float w)
{
    return Float(field, x).Float(field + 4, y).Float(field + 8, z).Float(field + 12, w);
}

Node& Node::UvFrames(std::int32_t layer, bool loop, const std::vector<UvFrame>& frames)
{
    // The layer base depends on kind, but the Quad stride is used for every kind; each frame is 20
    // bytes: duration, u, v, width, height.
    const std::uint32_t layers = kind == kParticle ? ParticleField::kTextureLayer
                                 : kind == kStripe  ? StripeField::kTextureLayer
                                                    : QuadField::kTextureLayer;
    const std::uint32_t at = layers + QuadField::kTextureLayerBytes * static_cast<std::uint32_t>(layer);
    ByteWriter blob;
    for (const UvFrame& frame : frames) {
        blob.I32(frame.duration).F32(frame.u).F32(frame.v).F32(frame.width).F32(frame.height);
    }
    Word(at + QuadField::kUvFrameLoop, loop ? 1 : 0);
    Word(at + QuadField::kUvFrameCount, static_cast<std::int32_t>(frames.size()));
    // An empty list writes loop and count but no data offset.
    return frames.empty() ? *this : Data(at + QuadField::kUvFrames, blob.Bytes());
}

Node& Node::Seed(std::int32_t mode, std::int32_t seed)
{
    // Mode word then seed word; groups, MassParticle and Stripe each move the pair away from the
    // emitter offset.
    const std::uint32_t field = kind == kNull ? 100 : kind == kMassParticle ? 104 : kind == kStripe ? 116 : 120;
    return Word(field, mode).Word(field + 4, seed);
}

Node& Node::Inheritance(std::int32_t position, std::int32_t rotation, std::int32_t scale)
{
    // Position, rotation and scale are consecutive words; Stripe keeps them 4 bytes earlier than
    // every other kind.
    const std::uint32_t field = kind == kStripe ? 88 : 92;
    return Word(field, position).Word(field + 4, rotation).Word(field + 8, scale);
}

Node& Node::Add(Node child)
{
    children.push_back(std::move(child));
    return *this;
}

Node& Node::StartDelay(std::int32_t frames, std::int32_t spread)
{
    // Generator setters find their offset through GeneratorOf, so the node's kind decides the
    // layout; two-value setters write the spread in the following word.
    const std::uint32_t field = GeneratorOf(kind).startDelay;
    return Word(field, frames).Word(field + 4, spread);
}

Node& Node::Life(std::int32_t frames, std::int32_t spread)
{
    const std::uint32_t field = GeneratorOf(kind).life;
    return Word(field, frames).Word(field + 4, spread);
}

Node& Node::EmissionMode(std::int32_t mode) { return Word(GeneratorOf(kind).emissionMode, mode); }
Node& Node::BurstCount(std::int32_t count) { return Word(GeneratorOf(kind).burstCount, count); }
Node& Node::BurstLength(std::int32_t frames) { return Word(GeneratorOf(kind).burstLength, frames); }
// Endless flags are single bytes, so the other three bytes of that word keep whatever else is
// written there.
Node& Node::EndlessBursts(bool endless) { return Byte(GeneratorOf(kind).endlessBursts, endless ? 1 : 0); }
Node& Node::BurstRepeat(std::int32_t bursts) { return Word(GeneratorOf(kind).burstRepeat, bursts); }

Node& Node::BurstWait(std::int32_t frames, std::int32_t spread)
{
    const std::uint32_t field = GeneratorOf(kind).burstWait;
    return Word(field, frames).Word(field + 4, spread);
}

Node& Node::EndlessCurve(bool endless) { return Byte(GeneratorOf(kind).endlessCurve, endless ? 1 : 0); }
Node& Node::CurveLoops(std::int32_t loops) { return Word(GeneratorOf(kind).curveLoops, loops); }
Node& Node::BurstCurve(const std::vector<FloatKey>& keys) { return Curve(GeneratorOf(kind).burstCurve, keys); }
Node& Node::Reference(const std::u16string& effectName) { return String(64, effectName); }

std::int32_t Written::WordAt(std::uint32_t offset) const
{
    // Little-endian read; the top byte is widened to unsigned before the 24-bit shift so it never
    // shifts into an int's sign bit. offset + 3 must lie inside bytes.
    return static_cast<std::int32_t>(bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16 |
                                     static_cast<std::uint32_t>(bytes[offset + 3]) << 24);
}

void Written::PutWord(std::uint32_t offset, std::int32_t value)
{
    // Writes in place without growing bytes, so the offset must already be inside; Write's header
    // words rely on its 128 zeroed bytes.
    for (int i = 0; i < 4; ++i) {
        bytes[offset + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * i));
    }
}

std::uint32_t RecordBytes(std::int32_t kind)
{
    const KindFields* fields = FieldsOf(kind);
    // Kinds outside the table get a 32-byte record.
    return fields ? fields->bytes : 32;
}

Written Write(const File& file)
{
    Builder builder;
    Written out;
    // The header is zeroed first, so any header field Write never sets reads as 0.
    out.bytes.assign(128, 0);
    builder.AddString(u"");  // offset 0 is the empty string
    // textureCount lets the stored count differ from the number of names in the table.
    out.PutWord(16, file.textureCount.value_or(static_cast<std::int32_t>(file.textures.size())));
    out.PutWord(24, builder.AddNameTable(file.textures));
    out.PutWord(32, static_cast<std::int32_t>(file.models.size()));
    out.PutWord(40, builder.AddNameTable(file.models));
    out.PutWord(48, static_cast<std::int32_t>(file.modelTextures.size()));
    out.PutWord(56, builder.AddNameTable(file.modelTextures));
    out.PutWord(64, static_cast<std::int32_t>(file.effects.size()));
    out.PutWord(72, builder.AddNameTable(file.effects));
    const auto [count, entries] = builder.AddParameters(file.parameters);
    ByteWriter table;
    table.I32(count).I32(entries);
    // The header points not at the entries but at an 8-byte count/entries pair in the data area;
    // with no parameters that pair is (0, -1).
    out.PutWord(96, builder.AddData(table.Bytes()));
    ByteWriter word;
    word.I32(file.warmUpSteps);
    out.PutWord(100, builder.AddData(word.Bytes()));
    // These flags are single bytes, which is why the next AddData pads before placing the
    // following item.
    out.PutWord(108, builder.AddData({static_cast<std::uint8_t>(file.sortByDepth ? 1 : 0)}));
    out.PutWord(112, builder.AddData({static_cast<std::uint8_t>(file.straightAlpha ? 1 : 0)}));
    ByteWriter end;
    end.I32(file.endFrame);
    out.PutWord(116, builder.AddData(end.Bytes()));
    // Byte 9 sits inside the header word at 8, which Write otherwise leaves 0.
    out.bytes[9] = file.relocatedFlag ? 1 : 0;

    // Records start right after the 128-byte header.
    builder.WriteNode(file.root, out);
    out.stringArea = static_cast<std::uint32_t>(out.bytes.size());
    out.bytes.insert(out.bytes.end(), builder.Strings().begin(), builder.Strings().end());
    // Padding after the strings starts the data area on a 4-byte boundary in the file, so each
    // item AddData aligns within its area is aligned in the file too.
    while (out.bytes.size() % 4 != 0) {
        out.bytes.push_back(0);
    }
    out.dataArea = static_cast<std::uint32_t>(out.bytes.size());
    out.bytes.insert(out.bytes.end(), builder.Data().begin(), builder.Data().end());
    // The area starts are written last because they are known only once records and strings are
    // placed.
    out.PutWord(120, static_cast<std::int32_t>(out.stringArea));
    out.PutWord(124, static_cast<std::int32_t>(out.dataArea));
    return out;
}

// The patch runs on the finished image, with recordOffsets, stringArea and dataArea already set,
// so it can rewrite any byte; an empty function is skipped.
Written Write(const File& file, const std::function<void(Written&)>& patch)
{
    Written out = Write(file);
    if (patch) {
        patch(out);
    }
    return out;
}

}  // namespace Fixture::Fxb
