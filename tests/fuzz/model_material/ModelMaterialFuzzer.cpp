#include "platform/model/Material.h"

// The first 4 bytes are the version, as in a material file.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    GX4::ByteCursor in(data, size);
    const std::uint32_t version = in.U32();
    GX4::Material material;
    if (in.Ok() && material.ReadBody(in, version)) {
        for (std::size_t i = 0; i < GX4::Material::kTextureCount; ++i)
            material.TexturePaths(i, "prefix/");
    }
    return 0;
}
