#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "host/d3d9/PixelShaderAssembler.h"

// Any text either assembles into a fragment body that ends the main function, or fails with a
// reason; neither crashes nor hangs.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Host::AssembledPixelShader shader;
    std::string error;
    const std::string_view source(reinterpret_cast<const char*>(data), size);
    if (Host::AssemblePixelShader(source, shader, error)) {
        if (shader.fragmentBody.find("outColor = ") == std::string::npos || !error.empty())
            std::abort();
    } else if (error.empty()) {
        std::abort();
    }
    return 0;
}
