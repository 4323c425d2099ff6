// Linked into every test binary: fontconfig reads the tests' own configuration, which names the
// faces the tests use (tests/support/fonts/fonts.conf), instead of the machine's. Set before
// any test runs, so the first font look-up already uses it; programs the tests start inherit it.

#include <cstdlib>

namespace {

const bool kPinned = [] {
    return setenv("FONTCONFIG_FILE", VIREO_SOURCE_DIR "/tests/support/fonts/fonts.conf", 1) == 0;
}();

}  // namespace
