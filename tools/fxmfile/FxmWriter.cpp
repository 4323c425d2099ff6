/*
 * Serialises a File into the fxm byte layout. Mesh index, vertex and area data and the UTF-16
 * texture names go into scratch buffers first, so each mesh command can carry offsets into them.
 * The header is then reserved as zeros and the sections are appended. Last, the header words are
 * patched with the recorded offsets and counts. Written keeps those offsets so callers can patch
 * fields with PutI32 and PutF32. The Append helpers and Grid build raw vertex bytes.
 */
#include "tools/fxmfile/FxmWriter.h"

#include <cstring>

#include "tools/bytewriter/ByteWriter.h"

namespace Fixture::Fxm {

namespace {

// Appends zeros until the size is a multiple of 4; does nothing when already aligned.
void Pad4(ByteWriter& out)
{
    while (out.Size() % 4 != 0) {
        out.U8(0);
    }
}

// Writes exactly room bytes: the name cut to room, then zeros. A name of room bytes or more keeps
// no terminator.
void FixedName(ByteWriter& out, const std::string& name, std::size_t room)
{
    const std::size_t n = name.size() < room ? name.size() : room;
    out.Bytes(name.data(), n);
    out.Zeros(room - n);
}

}  // namespace

// The command's index is the material's position, so commands follow call order and a repeated
// material is stored again.
File& File::AddMaterial(const Material& material)
{
    materials.push_back(material);
    commands.push_back(Command{Command::kMaterial, materials.size() - 1, {}});
    return *this;
}

File& File::AddMesh(const Mesh& mesh)
{
    meshes.push_back(mesh);
    commands.push_back(Command{Command::kMesh, meshes.size() - 1, {}});
    return *this;
}

// Raw words need no backing vector, so index stays 0.
File& File::AddRaw(std::vector<std::int32_t> words)
{
    commands.push_back(Command{Command::kRaw, 0, std::move(words)});
    return *this;
}

// Little-endian over four existing bytes; offset + 4 must not exceed bytes.size(), since nothing
// grows the buffer here.
void Written::PutI32(std::uint32_t offset, std::int32_t value)
{
    for (int i = 0; i < 4; ++i) {
        bytes[offset + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * i));
    }
}

void Written::PutF32(std::uint32_t offset, float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    PutI32(offset, static_cast<std::int32_t>(bits));
}

Written Write(const File& file)
{
    // Data area first (into its own writer) so the commands know their data offsets.
    struct MeshData {
        // Index, vertex, area and further offsets count from the data area's start, and texture
        // offsets from the string area's start; -1 marks a table the mesh lacks.
        std::int32_t indices = 0, vertices = 0, areas = -1, further = -1, texture = -1;
    };
    std::vector<MeshData> meshData(file.meshes.size());
    ByteWriter data;
    std::vector<std::uint8_t> strings;
    for (std::size_t i = 0; i < file.meshes.size(); ++i) {
        const Mesh& mesh = file.meshes[i];
        meshData[i].indices = static_cast<std::int32_t>(data.Size());
        for (std::uint16_t index : mesh.indices) {
            data.U16(index);
        }
        // Keeps the vertex block 4-aligned after the 2-byte indices: six indices are 12 bytes and
        // need no pad, three are 6 bytes and get 2 zeros.
        Pad4(data);
        meshData[i].vertices = static_cast<std::int32_t>(data.Size());
        data.Bytes(mesh.vertices.data(), mesh.vertices.size());
        Pad4(data);
        if (mesh.tag == 7) {
            meshData[i].areas = static_cast<std::int32_t>(data.Size());
            data.Floats(mesh.areaPrefix.data(), mesh.areaPrefix.size());
            meshData[i].further = static_cast<std::int32_t>(data.Size());
            data.Floats(mesh.further.data(), mesh.further.size());
        }
        if (!mesh.texture.empty()) {
            meshData[i].texture = static_cast<std::int32_t>(strings.size());
            // Each char16_t goes low byte first and two zero bytes end the name; the shared buffer
            // is padded to 4 only after all names.
            for (char16_t c : mesh.texture) {
                strings.push_back(static_cast<std::uint8_t>(c));
                strings.push_back(static_cast<std::uint8_t>(c >> 8));
            }
            strings.push_back(0);
            strings.push_back(0);
        }
    }
    while (strings.size() % 4 != 0) {
        strings.push_back(0);
    }

    Written result;
    ByteWriter out;
    // The 72 header bytes stay zero until the patching at the end.
    out.Zeros(kHeaderBytes);
    result.commandList = static_cast<std::uint32_t>(out.Size());
    for (const Command& command : file.commands) {
        result.commandOffsets.push_back(static_cast<std::uint32_t>(out.Size()));
        switch (command.kind) {
        case Command::kMaterial: {
            const Material& m = file.materials[command.index];
            // 72 bytes: tag 1, 16 zeros, diffuse (16), specular plus a zero pad (16), emission
            // (16) and power (4).
            out.I32(1).Zeros(16);
            out.Floats(m.diffuse.data(), 4).Floats(m.specular.data(), 3).F32(0.0f);
            out.Floats(m.emission.data(), 4).F32(m.power);
            break;
        }
        case Command::kMesh: {
            const Mesh& mesh = file.meshes[command.index];
            const MeshData& d = meshData[command.index];
            // Seven words are common to both tags; tag 7 adds five more (48 bytes), and any other
            // tag adds three zeros (40 bytes).
            out.I32(mesh.tag).I32(mesh.flags).I32(static_cast<std::int32_t>(mesh.indices.size()));
            out.I32(d.indices).I32(d.vertices).I32(mesh.stride).I32(d.texture);
            if (mesh.tag == 7) {
                out.I32(0).I32(0).F32(mesh.totalArea).I32(d.areas).I32(d.further);
            } else {
                out.I32(0).I32(0).I32(0);
            }
            break;
        }
        case Command::kRaw:
            for (std::int32_t word : command.words) {
                out.I32(word);
            }
            break;
        }
    }
    // The end tag is a lone 0 word, recorded as the last entry of commandOffsets.
    if (file.endList) {
        result.commandOffsets.push_back(static_cast<std::uint32_t>(out.Size()));
        out.I32(0);
    }
    Pad4(out);
    result.dataArea = static_cast<std::uint32_t>(out.Size());
    out.Bytes(data.Bytes().data(), data.Size());
    Pad4(out);
    result.stringArea = static_cast<std::uint32_t>(out.Size());
    out.Bytes(strings.data(), strings.size());

    result.curveArea = static_cast<std::uint32_t>(out.Size());
    for (const Curve& curve : file.curves) {
        // Each curve is a 16-byte head (key count, byte length, two zeros) followed by 96-byte
        // keys: kind, 8 zeros, time, four tangent floats and 16 value floats.
        result.curveOffsets.push_back(static_cast<std::uint32_t>(out.Size()) - result.curveArea);
        const auto length = static_cast<std::int32_t>(curve.keys.size() * kKeyBytes);
        out.I32(static_cast<std::int32_t>(curve.keys.size())).I32(length).I32(0).I32(0);
        for (const Key& key : curve.keys) {
            out.I32(key.kind).Zeros(8).F32(key.time);
            out.F32(key.inTime).F32(key.inValue).F32(key.outTime).F32(key.outValue);
            out.Floats(key.value.data(), 16);
        }
    }
    result.animations = static_cast<std::uint32_t>(out.Size());
    for (const Animation& animation : file.animations) {
        for (std::int32_t curve : animation.curves) {
            // Curve indices become offsets inside the curve area, and negative or out-of-range
            // indices become -1. Each record is 16 words plus a 256-byte name, 320 bytes.
            out.I32(curve >= 0 && static_cast<std::size_t>(curve) < result.curveOffsets.size()
                        ? static_cast<std::int32_t>(result.curveOffsets[static_cast<std::size_t>(curve)])
                        : -1);
        }
        FixedName(out, animation.target, kAnimationBytes - 64);
    }
    // The palette offset stays 0 when the file is not skinned.
    result.palette = 0;
    if (file.skinned) {
        result.palette = static_cast<std::uint32_t>(out.Size());
        const Palette& p = file.palette;
        // A 16-byte head, the bind shape, 32 inverse-bind matrices (identity past the given ones)
        // and 32 bone node words make 564 words, whatever boneCount says.
        out.I32(p.modelNode).I32(p.boneCount).Zeros(8);
        out.Floats(p.bindShape.data(), 16);
        static const std::array<float, 16> kIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        for (std::size_t i = 0; i < 32; ++i) {
            out.Floats(i < p.inverseBind.size() ? p.inverseBind[i].data() : kIdentity.data(), 16);
        }
        for (std::size_t i = 0; i < 32; ++i) {
            out.I32(i < p.boneNodes.size() ? p.boneNodes[i] : 0);
        }
    }
    result.nodes = static_cast<std::uint32_t>(out.Size());
    for (const Node& node : file.nodes) {
        // 464 bytes per node: 32 for kind, links and zeros, three padded vectors (48), the local
        // matrix, an identity matrix and a 256-byte name.
        out.I32(node.kind).Zeros(8).I32(node.firstChild).I32(node.childCount).Zeros(12);
        out.Floats(node.translation.data(), 3).F32(0.0f);
        out.Floats(node.rotation.data(), 3).F32(0.0f);
        out.Floats(node.scale.data(), 3).F32(0.0f);
        out.Floats(node.local.data(), 16);
        static const std::array<float, 16> kIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        out.Floats(kIdentity.data(), 16);
        FixedName(out, node.name, kNodeBytes - 208);
    }

    std::vector<std::uint8_t>& bytes = out.Bytes();
    // Header slots are byte 9 for flags, then the command list, data, string and curve offsets,
    // curve count, animation offset and count, node offset, palette offset and skinned word.
    auto put = [&](std::uint32_t offset, std::uint32_t value) { out.PutU32At(offset, value); };
    bytes[9] = file.flags;
    put(12, result.commandList);
    put(24, result.dataArea);
    put(28, result.stringArea);
    put(40, result.curveArea);
    put(44, static_cast<std::uint32_t>(file.curves.size()));
    put(48, result.animations);
    put(52, static_cast<std::uint32_t>(file.animations.size()));
    put(56, result.nodes);
    put(64, result.palette);
    put(68, file.skinned ? 1u : 0u);
    // Moves the writer's buffer out, leaving out empty.
    result.bytes = std::move(bytes);
    return result;
}

void AppendU32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

void AppendF32(std::vector<std::uint8_t>& out, float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    AppendU32(out, bits);
}

void AppendVertex(std::vector<std::uint8_t>& out, const std::array<float, 3>& position,
                  const std::array<float, 3>& normal)
{
    for (float v : position) {
        AppendF32(out, v);
    }
    for (float v : normal) {
        AppendF32(out, v);
    }
}

// step = size / cells, and cells must be positive. Grid(2, 1.0f) gives step 0.5 and eight
// triangles of 0.125, with areaPrefix 0, 0.125 to 0.875 and totalArea 1.0.
Mesh Grid(int cells, float size)
{
    Mesh mesh;
    mesh.tag = 7;
    mesh.stride = 24;
    const float step = size / static_cast<float>(cells);
    const float triangleArea = step * step * 0.5f;
    float total = 0.0f;
    for (int y = 0; y < cells; ++y) {
        for (int x = 0; x < cells; ++x) {
            const float x0 = static_cast<float>(x) * step, y0 = static_cast<float>(y) * step;
            // Each cell gets two unshared triangles, as in ColouredQuad, so 6 x cells x cells
            // vertices; 16-bit indices stay distinct only up to 65536 vertices.
            const std::array<std::array<float, 3>, 6> corners{{{x0, y0, 0},
                                                               {x0 + step, y0, 0},
                                                               {x0, y0 + step, 0},
                                                               {x0 + step, y0, 0},
                                                               {x0 + step, y0 + step, 0},
                                                               {x0, y0 + step, 0}}};
            for (const auto& corner : corners) {
                mesh.indices.push_back(static_cast<std::uint16_t>(mesh.indices.size()));
                AppendVertex(mesh.vertices, corner, {0, 0, -1});
            }
            // Each prefix entry is the area of all earlier triangles, so the first is 0.
            for (int t = 0; t < 2; ++t) {
                mesh.areaPrefix.push_back(total);
                total += triangleArea;
            }
        }
    }
    mesh.totalArea = total;
    return mesh;
}

}  // namespace Fixture::Fxm
