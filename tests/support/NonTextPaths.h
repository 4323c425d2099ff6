#pragma once

// Values a script may give a writer where a file name belongs. Their string forms ("(null :
// 0x(nil))", "12345", "true", "(table : 0x...)") are no file names: a writer given one answers
// its failure result and leaves no file. A test runs in a current folder of its own and finds
// it still empty.

#include <unistd.h>

#include <filesystem>
#include <iterator>
#include <string>
#include <system_error>

namespace Testing {

struct NonTextPath {
    const char* name;
    const char* script;  // the value as script text
};

inline constexpr NonTextPath kNonTextPaths[] = {
    {"null", "null"},
    {"integer", "12345"},
    {"float", "1.5"},
    {"bool", "true"},
    {"table", "{ name = \"saved.bin\" }"},
    {"array", "[\"saved.bin\"]"},
    {"function", "function() { return \"saved.bin\"; }"},
};

// A new empty current folder for the scope; the earlier one comes back at its end.
class ScratchCurrentFolder {
public:
    explicit ScratchCurrentFolder(const std::string& label)
        : earlier_(std::filesystem::current_path()),
          folder_(std::filesystem::temp_directory_path() / (label + "-" + std::to_string(getpid())))
    {
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        std::filesystem::current_path(folder_);
    }
    ~ScratchCurrentFolder()
    {
        std::error_code ignored;
        std::filesystem::current_path(earlier_, ignored);
        std::filesystem::remove_all(folder_, ignored);
    }
    ScratchCurrentFolder(const ScratchCurrentFolder&) = delete;
    ScratchCurrentFolder& operator=(const ScratchCurrentFolder&) = delete;

    // The names of what the folder holds, one a line.
    std::string Entries() const
    {
        std::string names;
        for (const auto& entry : std::filesystem::directory_iterator(folder_))
            names += entry.path().filename().string() + "\n";
        return names;
    }

private:
    std::filesystem::path earlier_;
    std::filesystem::path folder_;
};

}  // namespace Testing
