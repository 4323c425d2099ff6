#pragma once

// What a script plugin exports. A plugin is an ELF shared object built against this header with
// the same compiler and standard library as the program: the factories cross by value as
// std::function objects and the graphics, allocator and host as C++ interfaces. Scripts load it
// with libzan.LoadPlugin (a file inside the game folder). The library calls all three on the
// game thread: init_instance once inside LoadPlugin (its result is ignored), update_frame once
// per update tick while the plugin's table lives, release_instance once (at shutdown, or when
// the plugin is dropped). Any of the three may be missing.

#include "host/win32/Library.h"
#include "zan/core/libzan/IScriptAPI.h"
#include "zan/core/io/FileIO.h"
#include "zan/core/libzan/MemoryAllocator.h"

struct SQVM;

namespace Zan {
class IGraphics;
}

extern "C" {
int init_instance(HMODULE program, SQVM* v, Zan::FileIOFactory readers, Zan::FileIOFactory writers,
                  Zan::IGraphics* graphics, Zan::IMemoryAllocator* allocator, Zan::IScriptAPI* host);
void release_instance();
void update_frame();
}

namespace Zan {

using PluginInitInstance = decltype(&init_instance);
using PluginReleaseInstance = decltype(&release_instance);
using PluginUpdateFrame = decltype(&update_frame);

}  // namespace Zan
