#pragma once

// A temporary folder holding the program the build places beside the demo archive, that archive,
// and a second archive whose boot script wins over the demo's; the program is run there as
// scripts/play runs it. Removed with everything in it at the end.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

class BuiltDemoFolder {
public:
    // name: a word for the folder's name.
    explicit BuiltDemoFolder(const std::string& name);
    ~BuiltDemoFolder();
    BuiltDemoFolder(const BuiltDemoFolder&) = delete;
    BuiltDemoFolder& operator=(const BuiltDemoFolder&) = delete;

    std::filesystem::path Run() const { return root_ / "run"; }
    std::filesystem::path Runtime() const { return root_ / "xdg"; }

    // Links (or copies) the built program and demo archive into Run() and packs vireob.pak there
    // with the boot script and the further files given (paths in the archive, contents); empty
    // when done, otherwise what failed.
    std::string Prepare(const std::string& bootScript,
                        const std::vector<std::pair<std::string, std::string>>& moreFiles = {}) const;

private:
    std::filesystem::path root_;
};
