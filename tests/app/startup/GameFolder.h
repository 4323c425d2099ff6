#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

// The built game program and the archive tool that packs games for it.
std::filesystem::path GameProgram();

// A temporary game folder: the archive made from a boot script, the folder the program runs
// in and a private per-user runtime folder. Removed with everything in it at the end.
class GameFolder {
public:
    GameFolder();
    // The folder the program runs in is named runFolderName (UTF-8, as the system spells it).
    explicit GameFolder(const std::string& runFolderName);
    ~GameFolder();
    GameFolder(const GameFolder&) = delete;
    GameFolder& operator=(const GameFolder&) = delete;

    std::filesystem::path Run() const { return root_ / runFolderName_; }
    std::filesystem::path Runtime() const { return root_ / "xdg"; }
    std::filesystem::path Output() const { return root_ / "result.txt"; }

    // Packs a game whose data/script/boot.nut is the given text into run/vireo.pak, with more
    // scripts beside it when given (name in data/script, text). A failure fails the test.
    void Pack(const std::string& bootScript,
              const std::vector<std::pair<std::string, std::string>>& otherScripts = {}) const;

    std::string ReadOutput() const;

private:
    std::filesystem::path root_;
    std::string runFolderName_;
};

// Squirrel that writes text to the result file.
std::string WriteResult(const GameFolder& folder, const std::string& expression);
