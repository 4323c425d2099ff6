/*
 * Checks Host::ScancodeToDik, which maps SDL scancodes to DirectInput key codes. It covers a
 * parameterised table of known pairs, including Japanese keyboard keys, and it also checks that
 * out-of-range input yields 0 and that main-block keys never share a code.
 */
#include "host/input/KeyCodes.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <set>

#include "tests/support/CaseName.h"

namespace {

struct KeyCase {
    SDL_Scancode scancode;
    int dik;
};

class KeyCodeTable : public testing::TestWithParam<KeyCase> {};

TEST_P(KeyCodeTable, MapsScancodeToDirectInputCode) {
    EXPECT_EQ(Host::ScancodeToDik(GetParam().scancode), GetParam().dik);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyCodeTable,
    testing::Values(KeyCase{SDL_SCANCODE_A, 30}, KeyCase{SDL_SCANCODE_SPACE, 57},
                    KeyCase{SDL_SCANCODE_ESCAPE, 0x01}, KeyCase{SDL_SCANCODE_RETURN, 0x1C},
                    KeyCase{SDL_SCANCODE_Z, 0x2C}, KeyCase{SDL_SCANCODE_0, 0x0B},
                    KeyCase{SDL_SCANCODE_F12, 0x58}, KeyCase{SDL_SCANCODE_KP_ENTER, 0x9C},
                    KeyCase{SDL_SCANCODE_RCTRL, 0x9D}, KeyCase{SDL_SCANCODE_RALT, 0xB8},
                    KeyCase{SDL_SCANCODE_UP, 0xC8}, KeyCase{SDL_SCANCODE_DOWN, 0xD0},
                    KeyCase{SDL_SCANCODE_LEFT, 0xCB}, KeyCase{SDL_SCANCODE_RIGHT, 0xCD},
                    KeyCase{SDL_SCANCODE_KP_DIVIDE, 0xB5}, KeyCase{SDL_SCANCODE_PRINTSCREEN, 0xB7},
                    // Japanese keyboard keys.
                    KeyCase{SDL_SCANCODE_INTERNATIONAL3, 0x7D},  // yen
                    KeyCase{SDL_SCANCODE_INTERNATIONAL4, 0x79},  // henkan (convert)
                    KeyCase{SDL_SCANCODE_INTERNATIONAL5, 0x7B},  // muhenkan (no convert)
                    KeyCase{SDL_SCANCODE_INTERNATIONAL2, 0x70},  // katakana/hiragana (kana)
                    KeyCase{SDL_SCANCODE_INTERNATIONAL1, 0x73},  // ro
                    KeyCase{SDL_SCANCODE_LANG5, 0x94},           // hankaku/zenkaku (kanji)
                    KeyCase{SDL_SCANCODE_UNKNOWN, 0}),
    [](const testing::TestParamInfo<KeyCase>& info) {
        // Test names come from the scancode number, which gives each case a unique name.
        return ::Testing::CaseName("scancode", static_cast<int>(info.param.scancode));
    });

TEST(KeyCodes, OutOfRangeScancodesHaveNoCode) {
    // Values below 0 and at or past SDL_NUM_SCANCODES give 0 rather than indexing out of the
    // table.
    EXPECT_EQ(Host::ScancodeToDik(-1), 0);
    EXPECT_EQ(Host::ScancodeToDik(SDL_NUM_SCANCODES), 0);
}

TEST(KeyCodes, MainBlockKeysHaveDistinctCodes) {
    std::set<int> seen;
    // Walks every scancode from A through keypad period. Each must have a nonzero code, and each
    // code may be seen only once.
    for (int scancode = SDL_SCANCODE_A; scancode <= SDL_SCANCODE_KP_PERIOD; ++scancode) {
        if (scancode == SDL_SCANCODE_NONUSHASH) {
            continue;  // the ISO key in the backslash's place shares its code
        }
        const int dik = Host::ScancodeToDik(scancode);
        ASSERT_NE(dik, 0) << "scancode " << scancode;
        EXPECT_TRUE(seen.insert(dik).second) << "scancode " << scancode << " repeats " << dik;
    }
}

}  // namespace
