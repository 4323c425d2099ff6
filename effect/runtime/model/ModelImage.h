#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class IDirect3DIndexBuffer9;
class IDirect3DVertexBuffer9;

namespace pfx::model {

// One command of the list, at its file offset.
struct Command {
    std::int32_t tag = 0;
    std::uint32_t offset = 0;
};

// A mesh command (tags 6 and 7), its fields resolved to file offsets. The tag-7 buffer slots of
// the file (32-bit words) cannot hold device objects here: the buffers live in this record.
struct MeshCommand {
    std::int32_t tag = 0;
    std::uint32_t offset = 0;
    std::int32_t flags = 0;
    std::int32_t count = 0;  // indices, and vertices
    std::uint32_t indexAt = 0;
    std::uint32_t vertexAt = 0;
    std::int32_t stride = 0;
    std::int32_t textureName = -1;  // string-area offset
    // Tag 7 only.
    float totalArea = 0.0f;
    std::uint32_t areaAt = 0;  // 0: none
    std::uint32_t furtherAt = 0;  // 0: none
    IDirect3DIndexBuffer9* indexBuffer = nullptr;
    IDirect3DVertexBuffer9* vertexBuffer = nullptr;
};

// A curve record: its keys (96 bytes each) start 16 bytes after it. The key-pointer slot of the
// file stays untouched; the address is computed from the offset.
struct CurveRecord {
    std::uint32_t offset = 0;  // from the file start
    std::int32_t keyCount = 0;
};

// An animation record: its sixteen curve words as indices into the curve records (-1: none).
struct AnimationRecord {
    std::uint32_t offset = 0;
    std::array<std::int32_t, 16> curves{};
};

// A whole .fxm file, validated before anything of it is used: every offset inside the file, the
// command list ending inside it, mesh indices and vertices inside the data area with every index
// below the count, the node tree reached from the root without revisiting a node, names ended
// inside their records, curves chained inside their area, matrix curves with keys, animation
// words at curve starts and at most 32 bones naming real nodes. The bytes are owned and
// mutable only at the flag byte; which thread may touch it is the handle's rule.
class ModelImage {
public:
    static constexpr std::uint32_t kNodeBytes = 464;
    static constexpr std::uint32_t kKeyBytes = 96;
    static constexpr std::uint32_t kAnimationBytes = 320;
    static constexpr std::uint32_t kPaletteWords = 564;
    static constexpr std::int32_t kMaxBones = 32;
    static constexpr int kMaxDepth = 64;

    // Null when the bytes are not a valid model.
    static std::unique_ptr<ModelImage> Create(std::vector<std::uint8_t> bytes);

    ModelImage(const ModelImage&) = delete;
    ModelImage& operator=(const ModelImage&) = delete;

    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
    std::int32_t I32(std::uint32_t offset) const;
    float F32(std::uint32_t offset) const;
    const std::uint8_t* At(std::uint32_t offset) const { return bytes_.data() + offset; }

    // Header flag bit 0: the device buffers exist.
    bool DeviceBuffersFlag() const { return (bytes_[9] & 1) != 0; }
    void SetDeviceBuffersFlag(bool on);

    const std::vector<Command>& Commands() const { return commands_; }
    std::vector<MeshCommand>& Meshes() { return meshes_; }
    const std::vector<MeshCommand>& Meshes() const { return meshes_; }
    // Index into Meshes() of a mesh command (by its offset), -1 for other commands.
    std::int32_t MeshIndex(const Command& command) const;

    const std::vector<CurveRecord>& Curves() const { return curves_; }
    const std::vector<AnimationRecord>& Animations() const { return animations_; }
    std::uint32_t NodeArray() const { return nodeArray_; }
    std::int32_t NodeCount() const { return nodeCount_; }
    std::uint32_t NodeAt(std::int32_t node) const { return nodeArray_ + static_cast<std::uint32_t>(node) * kNodeBytes; }
    bool Skinned() const { return skinned_; }
    std::uint32_t Palette() const { return palette_; }
    // The texture name at a string-area offset (UTF-16LE, zero-terminated); empty when none.
    std::u16string String(std::int32_t stringOffset) const;

private:
    explicit ModelImage(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
    bool Validate();
    std::uint32_t AreaEnd(std::uint32_t start) const;
    bool ReadCommands();
    bool ReadNodes();
    bool ReadCurves();
    bool ReadAnimations();
    bool ReadPalette();
    bool NameEnds(std::uint32_t begin, std::uint32_t end) const;

    std::vector<std::uint8_t> bytes_;
    std::vector<Command> commands_;
    std::vector<MeshCommand> meshes_;
    std::vector<CurveRecord> curves_;
    std::vector<AnimationRecord> animations_;
    std::uint32_t dataArea_ = 0, dataEnd_ = 0;
    std::uint32_t stringArea_ = 0, stringEnd_ = 0;
    std::uint32_t curveArea_ = 0;
    std::uint32_t nodeArray_ = 0;
    std::int32_t nodeCount_ = 0;
    std::uint32_t palette_ = 0;
    bool skinned_ = false;
};

}  // namespace pfx::model
