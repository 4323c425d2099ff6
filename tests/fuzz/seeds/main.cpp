// fuzz-seeds: writes the seed corpus of a fuzz target with the project's own writers.
//   fuzz-seeds list            the targets it has seeds for
//   fuzz-seeds TARGET FOLDER   that target's seeds into FOLDER (exit 3: none known)
// tests/fuzz/seeds/make-seeds calls it and adds the seeds other programs make.

#include "tests/fuzz/seeds/SeedFolder.h"

#include <cstdio>
#include <cstring>

namespace {

std::vector<Seeds::SeedSet> AllSets()
{
    std::vector<Seeds::SeedSet> all;
    for (const auto* sets : {&Seeds::ImageSeeds(), &Seeds::DataSeeds(), &Seeds::ModelSeeds(), &Seeds::EffectSeeds(),
                             &Seeds::ZanSeeds(), &Seeds::NetworkSeeds(), &Seeds::LockstepSeeds(), &Seeds::TextSeeds(),
                             &Seeds::AnimationSeeds(), &Seeds::KeyboardSeeds()})
        all.insert(all.end(), sets->begin(), sets->end());
    return all;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "list") == 0) {
        for (const Seeds::SeedSet& set : AllSets())
            std::printf("%s\n", set.target);
        return 0;
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: fuzz-seeds list | fuzz-seeds TARGET FOLDER\n");
        return 2;
    }
    for (const Seeds::SeedSet& set : AllSets()) {
        if (std::strcmp(set.target, argv[1]) != 0)
            continue;
        Seeds::SeedFolder folder(argv[2]);
        set.write(folder);
        if (!folder.Ok()) {
            std::fprintf(stderr, "fuzz-seeds: cannot write into %s\n", argv[2]);
            return 1;
        }
        return 0;
    }
    return 3;
}
