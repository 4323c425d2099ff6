#pragma once

#include "zan/core/resource/ResourceInfo.h"
#include "zan/core/serial/SerialClass.h"

#include <cstdint>
#include <vector>

namespace Zan {

// An indexed face set: vertices of three floats and 32-bit indices, stored in the descriptor's
// record after the properties (u32 count, 12 bytes each; u32 count, 4 bytes each).
class IFSResourceInfo : public SerialClass<IFSResourceInfo, ResourceInfo> {
public:
    struct Vertex {
        float x = 0.0f;
        float y = 0.0f;
        float z = 0.0f;
    };

    static constexpr const char* kClassKey = "IFSResourceInfo";
    static constexpr const char* kLegacyKey = ".?AVIFSResourceInfo@@";
    static void DeclareProperties(TMemBinder<IFSResourceInfo>& properties);

    ~IFSResourceInfo() override;

    bool Save(IFileIO* stream) override;
    bool Load(IFileIO* stream, int version) override;

    // The data lives in the record: nothing to load.
    bool Load(const char* baseDirectory, bool force) override;
    bool Unload() override;
    // New entries are zero, extra ones dropped.
    virtual bool ResizeBuffer(std::uint32_t vertexCount, std::uint32_t indexCount);

    std::vector<Vertex> vertices;
    std::vector<std::uint32_t> indices;
};

}  // namespace Zan
