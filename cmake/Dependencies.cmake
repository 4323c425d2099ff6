# Third-party packages, all from Debian (scripts/setup installs them).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(Boost 1.74 REQUIRED COMPONENTS regex)
find_package(OpenGL REQUIRED COMPONENTS OpenGL)

pkg_check_modules(SQUIRREL REQUIRED IMPORTED_TARGET squirrel3)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
# The window's real size on an X server (libx11-dev comes with libsdl2-dev).
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
# The display a window is on as the screen is now, also after a resize (libxrandr-dev).
pkg_check_modules(XRANDR REQUIRED IMPORTED_TARGET xrandr)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
pkg_check_modules(VORBISFILE REQUIRED IMPORTED_TARGET vorbisfile vorbisenc vorbis ogg)
pkg_check_modules(BULLET REQUIRED IMPORTED_TARGET bullet)

if(VIREO_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(VIREO_BENCH)
  find_package(benchmark REQUIRED)
endif()
