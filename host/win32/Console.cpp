/*
 * Keeps the attribute in an atomic for any thread; on a terminal each set becomes one ANSI
 * reset-and-colour sequence, written and flushed.
 */
#include "host/win32/Console.h"

#include <atomic>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace Host {
namespace {

std::atomic<WORD> gAttribute{0x07};

// Win32 colour bits are blue 1, green 2, red 4; ANSI numbers them red 1, green 2, blue 4.
int AnsiColour(int win32)
{
    // Swaps bits 1 and 4 and keeps bit 2: blue 1 becomes 4, and red plus green, 6, becomes ANSI
    // yellow 3.
    return ((win32 & 1) << 2) | (win32 & 2) | ((win32 & 4) >> 2);
}

}  // namespace

WORD GetConsoleTextAttribute()
{
    return gAttribute.load();
}

void SetConsoleTextAttribute(WORD attribute)
{
    gAttribute.store(attribute);
    if (!::isatty(STDOUT_FILENO))
        return;
    const int foreground = attribute & 0x0F;
    const int background = (attribute >> 4) & 0x0F;
    std::string sequence = "\x1b[0";
    // Intensity bit 8 picks the bright range 90–97 instead of 30–37; the background uses 100–107
    // or 40–47 the same way.
    sequence += ";" + std::to_string((foreground & 8 ? 90 : 30) + AnsiColour(foreground & 7));
    // A zero background adds nothing, so the terminal's default background stays after the reset.
    if (background != 0)
        sequence += ";" + std::to_string((background & 8 ? 100 : 40) + AnsiColour(background & 7));
    sequence += "m";
    std::fwrite(sequence.data(), 1, sequence.size(), stdout);
    std::fflush(stdout);
}

void WriteStandardOutput(std::string_view bytes)
{
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    std::fflush(stdout);
}

}  // namespace Host
