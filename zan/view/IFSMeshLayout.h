#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/script/bind/Sqrat.h"
#include "zan/core/serial/SerialClass.h"
#include "zan/core/document/LayerLayout.h"
#include "zan/core/document/ScriptInstanceLink.h"

namespace Zan {

// A triangle list filled by scripts: positions by vertex, and per index slot the position it
// names, a texture coordinate and a colour. Each tick the lists become a vertex array; each frame
// that array is drawn with the layer's image, as screen vertices (use_rhw) or through the current
// transforms. Only the properties are saved: a loaded mesh is empty until a script fills it.
// Scripts reach the lists through the tables x, y, z, u, v, diffuse and index of the layout's
// script instance; their accessors find the layout through the table they are called on.
// Game thread only.
class IFSMeshLayout final : public SerialClass<IFSMeshLayout, LayerLayout> {
public:
    // The vertex handed to the device (28 bytes).
    struct FVF_VERTEX {
        float x, y, z, rhw;
        std::uint32_t diffuse;
        float u, v;
    };
    static_assert(sizeof(FVF_VERTEX) == 28);

    // The script tables, in the order BindToScript makes them.
    enum Member { kX, kY, kZ, kU, kV, kDiffuse, kIndex, kMemberCount };

    // Larger lists are refused by Resize.
    static constexpr std::int64_t kMaxCount = 1048576;

    static constexpr const char* kClassKey = "IFSMeshLayout";
    static constexpr const char* kLegacyKey = nullptr;
    static void DeclareProperties(TMemBinder<IFSMeshLayout>& properties);

    IFSMeshLayout() = default;
    IFSMeshLayout(const IFSMeshLayout&) = default;
    IFSMeshLayout& operator=(const IFSMeshLayout&) = default;
    // Points the owner's script variables away from this layout's values.
    ~IFSMeshLayout() override;

    bool Save(IFileIO* stream) override;
    // Version 1 only; the mesh itself is not stored.
    bool Load(IFileIO* stream, int version) override;

    std::shared_ptr<LayerLayout> Clone() override;
    HRESULT SetOwner(const std::shared_ptr<Layer>& owner) override;
    HRESULT Update() override;
    HRESULT Render(float x, float y) override;
    HRESULT BindToScript() override;
    static HRESULT RegisterScriptClass(HSQUIRRELVM v);

    // New positions are (0, 0, 0), new slots name position 0 with (0, 0) and white. False, with
    // nothing changed, for a negative count or one above kMaxCount.
    bool Resize(std::int64_t vertexCount, std::int64_t indexCount);

    int VertexCount() const { return vertexCount_; }
    int IndexCount() const { return indexCount_; }
    // Element i of a script table; 0 out of range (the count is the vertex count for x, y and z,
    // the index count for the others).
    bool InRange(Member member, std::int64_t i) const;
    double GetElement(Member member, std::size_t i) const;
    // Stores value (a colour or an index takes its low 32 bits); ignored out of range.
    void SetElement(Member member, std::int64_t i, double value, std::int64_t integer);
    const Sqrat::Object& MemberTable(Member member) const { return memberTables_[member]; }

    float roll_x = 0.0f, roll_y = 0.0f, roll_z = 0.0f;
    float cor_x = 0.0f, cor_y = 0.0f, cor_z = 0.0f;
    float scale_x = 1.0f, scale_y = 1.0f, scale_z = 1.0f;
    float cos_x = 0.0f, cos_y = 0.0f, cos_z = 0.0f;
    float alpha = 1.0f;
    int blend = 1;
    int textureFilter = 0;
    int colorR = 255, colorG = 255, colorB = 255;
    bool use_rhw = true;

private:
    struct Position {
        float x = 0.0f, y = 0.0f, z = 0.0f;
    };
    struct TexCoord {
        float u = 0.0f, v = 0.0f;
    };

    float worldX_ = 0.0f, worldY_ = 0.0f, worldZ_ = 0.0f;
    std::weak_ptr<Layer> owner_;
    std::shared_ptr<const std::vector<FVF_VERTEX>> vertexArray_;
    std::shared_ptr<const std::vector<std::uint32_t>> indexCopy_;
    int vertexCount_ = 0;
    int indexCount_ = 0;
    std::vector<Position> positions_;
    std::vector<TexCoord> texCoords_;
    std::vector<std::uint32_t> colours_;
    std::vector<std::uint32_t> indices_;
    // The tables scripts see as x .. index; the accessor tables are their delegates.
    std::array<Sqrat::Object, kMemberCount> memberTables_;
    OwnScriptInstance instance_;
};

}  // namespace Zan
