// fxmgen: writes named effect models (.fxm) for tests, the fuzz corpus and scripts.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "tools/bytewriter/ByteWriter.h"
#include "tools/fxmfile/FxmRecipes.h"
#include "tools/usage/ToolUsage.h"

namespace {

// Printed for help and, on stderr, for any unrecognised command line.
constexpr const char* kUsage =
    "usage: fxmgen list | fxmgen write NAME OUT | fxmgen corpus DIR\n"
    "  list             the recipe names, invalid ones marked\n"
    "  write NAME OUT   one recipe into OUT\n"
    "  corpus DIR       every recipe into DIR/NAME.fxm (DIR is made when missing)\n";

}  // namespace

// Dispatches on the first argument with an exact argument count; any argument IsOptionWord accepts
// is refused first.
int main(int argc, char** argv)
{
    if (Tools::AsksForHelp(argc, argv))
        return Tools::PrintHelp(kUsage);
    for (int i = 1; i < argc; ++i)
        if (Tools::IsOptionWord(argv[i]))
            return Tools::RefuseOption("fxmgen", argv[i], kUsage);
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "list" && argc == 2) {
        for (const Fixture::Fxm::Recipe& recipe : Fixture::Fxm::Recipes()) {
            // Invalid recipes are listed too, marked after their name.
            std::printf("%s%s\n", recipe.name.c_str(), recipe.valid ? "" : " (invalid)");
        }
        return 0;
    }
    if (command == "write" && argc == 4) {
        const auto bytes = Fixture::Fxm::MakeRecipe(argv[2]);
        // An empty result from MakeRecipe stands for an unknown name.
        if (bytes.empty()) {
            std::fprintf(stderr, "fxmgen: no recipe %s\n", argv[2]);
            return 1;
        }
        if (!Fixture::WriteFile(argv[3], bytes)) {
            std::fprintf(stderr, "fxmgen: cannot write %s\n", argv[3]);
            return 1;
        }
        return 0;
    }
    if (command == "corpus" && argc == 3) {
        std::error_code code;
        // An existing directory is accepted; only an error code stops the run.
        std::filesystem::create_directories(argv[2], code);
        if (code) {
            std::fprintf(stderr, "fxmgen: cannot make %s: %s\n", argv[2], code.message().c_str());
            return 1;
        }
        // Writes every recipe, invalid ones included, and stops at the first failed write, leaving
        // earlier files in place.
        for (const Fixture::Fxm::Recipe& recipe : Fixture::Fxm::Recipes()) {
            const std::string path = std::string(argv[2]) + "/" + recipe.name + ".fxm";
            if (!Fixture::WriteFile(path, recipe.make())) {
                std::fprintf(stderr, "fxmgen: cannot write %s\n", path.c_str());
                return 1;
            }
        }
        return 0;
    }
    // Exit 2 means wrong usage; 1 means a run-time failure.
    std::fputs(kUsage, stderr);
    return 2;
}
