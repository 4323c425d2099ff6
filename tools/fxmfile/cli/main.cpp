// fxmgen: writes named effect models (.fxm) for tests, the fuzz corpus and scripts.
//   fxmgen list               the recipe names, invalid ones marked
//   fxmgen write NAME OUT     one recipe into OUT
//   fxmgen corpus DIR         every recipe into DIR/NAME.fxm
#include <cstdio>
#include <string>

#include "tools/bytewriter/ByteWriter.h"
#include "tools/fxmfile/FxmRecipes.h"

int main(int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "list" && argc == 2) {
        for (const Fixture::Fxm::Recipe& recipe : Fixture::Fxm::Recipes()) {
            std::printf("%s%s\n", recipe.name.c_str(), recipe.valid ? "" : " (invalid)");
        }
        return 0;
    }
    if (command == "write" && argc == 4) {
        const auto bytes = Fixture::Fxm::MakeRecipe(argv[2]);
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
        for (const Fixture::Fxm::Recipe& recipe : Fixture::Fxm::Recipes()) {
            const std::string path = std::string(argv[2]) + "/" + recipe.name + ".fxm";
            if (!Fixture::WriteFile(path, recipe.make())) {
                std::fprintf(stderr, "fxmgen: cannot write %s\n", path.c_str());
                return 1;
            }
        }
        return 0;
    }
    std::fprintf(stderr, "usage: fxmgen list | write NAME OUT | corpus DIR\n");
    return 2;
}
