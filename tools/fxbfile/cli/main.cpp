// fxbgen: writes named effect binaries (.fxb) for tests, the fuzz corpus and scripts.
//   fxbgen list               the recipe names, valid ones marked
//   fxbgen write NAME OUT     one recipe into OUT
//   fxbgen corpus DIR         every recipe into DIR/NAME.fxb
#include <cstdio>
#include <string>

#include "tools/bytewriter/ByteWriter.h"
#include "tools/fxbfile/FxbRecipes.h"

int main(int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "list" && argc == 2) {
        for (const Fixture::Fxb::Recipe& recipe : Fixture::Fxb::Recipes()) {
            std::printf("%s%s\n", recipe.name.c_str(), recipe.valid ? "" : " (invalid)");
        }
        return 0;
    }
    if (command == "write" && argc == 4) {
        const auto bytes = Fixture::Fxb::MakeRecipe(argv[2]);
        if (bytes.empty()) {
            std::fprintf(stderr, "fxbgen: no recipe %s\n", argv[2]);
            return 1;
        }
        if (!Fixture::WriteFile(argv[3], bytes)) {
            std::fprintf(stderr, "fxbgen: cannot write %s\n", argv[3]);
            return 1;
        }
        return 0;
    }
    if (command == "corpus" && argc == 3) {
        for (const Fixture::Fxb::Recipe& recipe : Fixture::Fxb::Recipes()) {
            const std::string path = std::string(argv[2]) + "/" + recipe.name + ".fxb";
            if (!Fixture::WriteFile(path, recipe.make())) {
                std::fprintf(stderr, "fxbgen: cannot write %s\n", path.c_str());
                return 1;
            }
        }
        return 0;
    }
    std::fprintf(stderr, "usage: fxbgen list | fxbgen write NAME OUT | fxbgen corpus DIR\n");
    return 2;
}
