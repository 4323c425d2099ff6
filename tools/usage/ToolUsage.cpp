/*
 * Shared command-line helpers: a help check over every argument, an option-word test, and usage
 * printers that return the exit status a tool's main can return directly.
 */
#include "tools/usage/ToolUsage.h"

#include <cstdio>
#include <cstring>

namespace Tools {

bool AsksForHelp(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return true;
    return false;
}

bool IsOptionWord(const char* word)
{
    // A lone "-" fails the second test, so it can still be taken as a name.
    return word[0] == '-' && word[1] != '\0';
}

int PrintHelp(const char* usage)
{
    std::fputs(usage, stdout);
    return 0;
}

int RefuseOption(const char* tool, const char* word, const char* usage)
{
    std::fprintf(stderr, "%s: unknown option %s\n", tool, word);
    std::fputs(usage, stderr);
    return 2;
}

}  // namespace Tools
