#include "host/glcheck/GlDriverHold.h"

#ifdef VIREO_HOLD_GL_DRIVER
#include <dlfcn.h>
#include <link.h>

#include <array>
#include <string_view>
#endif

namespace Host::GlDriverHold {

#ifdef VIREO_HOLD_GL_DRIVER
namespace {

// The GL dispatch libraries, the vendor libraries they load and the DRI driver with the code
// generator it runs shaders through.
constexpr std::array kDriverNames = {
    std::string_view("libGL.so"),       std::string_view("libGLX"),        std::string_view("libEGL"),
    std::string_view("libOpenGL.so"),   std::string_view("libglapi.so"),   std::string_view("libgbm.so"),
    std::string_view("_dri.so"),        std::string_view("libgallium"),    std::string_view("libLLVM"),
};

bool IsDriverLibrary(std::string_view path)
{
    const std::string_view file = path.substr(path.find_last_of('/') + 1);
    for (std::string_view name : kDriverNames) {
        if (file.find(name) != std::string_view::npos)
            return true;
    }
    return false;
}

int HoldIfDriver(dl_phdr_info* info, std::size_t, void*)
{
    if (info->dlpi_name && IsDriverLibrary(info->dlpi_name)) {
        // RTLD_NOLOAD loads nothing new; RTLD_NODELETE keeps the library mapped after its last
        // dlclose. The handle itself is not needed again.
        dlopen(info->dlpi_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
    }
    return 0;
}

}  // namespace

void KeepLoaded()
{
    dl_iterate_phdr(HoldIfDriver, nullptr);
}
#else
void KeepLoaded() {}
#endif

}  // namespace Host::GlDriverHold
