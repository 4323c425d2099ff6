#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Fixture {

// A folder of this process, emptied when made and removed afterwards, where a test writes its
// loose files.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& path);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    std::string Path(const std::string& name) const;
    // Writes the file and returns its path (empty when it could not be written).
    std::string Write(const std::string& name, const std::vector<std::uint8_t>& bytes) const;

private:
    std::string path_;
};

}  // namespace Fixture
