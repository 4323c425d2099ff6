// Seeds of the held-keys target: the X server's key events and SDL's own, four bytes each as the
// target reads them (kind, key code, time, flags).

#include "tests/fuzz/seeds/SeedFolder.h"

#include <cstdint>
#include <initializer_list>

namespace Seeds {
namespace {

enum Kind : std::uint8_t { kPress = 0, kRelease = 1, kKeymap = 2, kOwn = 3 };
// Flags: another program made the event up (server events); a key-down and a repeat (SDL's own).
constexpr std::uint8_t kMadeUp = 1;
constexpr std::uint8_t kKeyDown = 2;
constexpr std::uint8_t kRepeat = 4;

struct Event {
    Kind kind;
    std::uint8_t code;
    std::uint8_t time;
    std::uint8_t flags;
};

Bytes Events(std::initializer_list<Event> events)
{
    Bytes bytes;
    for (const Event& event : events)
        bytes.insert(bytes.end(), {event.kind, event.code, event.time, event.flags});
    return bytes;
}

// Key codes of the server's usual keyboard: A, S, left shift, Escape.
constexpr std::uint8_t kA = 38;
constexpr std::uint8_t kS = 39;
constexpr std::uint8_t kShift = 50;
constexpr std::uint8_t kEscape = 9;

void HeldKeys(SeedFolder& folder)
{
    folder.Write("press-release", Events({{kPress, kA, 1, 0}, {kRelease, kA, 2, 0}}));
    folder.Write("held-and-pressed-again", Events({{kPress, kA, 1, 0}, {kPress, kA, 2, 0}, {kRelease, kA, 3, 0}}));
    folder.Write("two-keys-overlapping", Events({{kPress, kShift, 1, 0}, {kPress, kA, 2, 0}, {kRelease, kShift, 3, 0},
                                                 {kPress, kS, 4, 0}, {kRelease, kA, 5, 0}, {kRelease, kS, 6, 0}}));
    // The keymap that comes back with the focus is read from the input's own bytes: a run of 0xFF
    // holds every key down, a run of 0 none.
    Bytes allDown = Events({{kPress, kA, 1, 0}, {kKeymap, 0xFF, 0xFF, 0xFE}});
    allDown.insert(allDown.end(), 28, 0xFF);
    folder.Write("focus-back-all-held", allDown);
    Bytes noneDown = Events({{kPress, kA, 1, 0}, {kPress, kEscape, 2, 0}, {kKeymap, 0, 0, 0}});
    noneDown.insert(noneDown.end(), 28, 0);
    const Bytes after = Events({{kPress, kA, 3, 0}});
    noneDown.insert(noneDown.end(), after.begin(), after.end());
    folder.Write("focus-back-none-held", noneDown);
    folder.Write("made-up-events", Events({{kPress, kA, 1, kMadeUp}, {kPress, kA, 2, 0}, {kRelease, kA, 3, kMadeUp},
                                           {kPress, kA, 4, 0}, {kKeymap, 0, 0, kMadeUp}, {kRelease, kA, 5, 0}}));
    folder.Write("sdl-own-key-downs", Events({{kOwn, 0, 0, kKeyDown}, {kOwn, 0, 0, kKeyDown | kRepeat}, {kOwn, 0, 0, 0},
                                              {kPress, kA, 1, 0}, {kOwn, 0, 0, kKeyDown | kRepeat}}));
    folder.Write("low-and-high-codes", Events({{kPress, 0, 0, 0}, {kPress, 7, 0, 0}, {kPress, 255, 255, 0},
                                               {kRelease, 255, 0, 0}, {kRelease, 0, 255, 0}}));
}

}  // namespace

const std::vector<SeedSet>& KeyboardSeeds()
{
    static const std::vector<SeedSet> sets = {{"held_keys", HeldKeys}};
    return sets;
}

}  // namespace Seeds
