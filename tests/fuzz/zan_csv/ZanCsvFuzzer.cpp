#include "zan/core/io/FileIO.h"
#include "zan/core/io/MemoryFileIO.h"
#include "zan/core/libzan/StringArray2D.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// What the last save wrote; loads read it back.
std::vector<std::uint8_t>& Saved()
{
    static std::vector<std::uint8_t> bytes;
    return bytes;
}

class SavingWriter : public Zan::MemoryFileIO {
public:
    void Close() override { Saved() = Bytes(); }
};

void InstallMemoryFiles()
{
    static const bool installed = [] {
        Zan::SetFileIOFactories([](const char*) -> Zan::IFileIO* { return new Zan::MemoryFileIO(Saved()); },
                                [](const char*) -> Zan::IFileIO* { return new SavingWriter; });
        return true;
    }();
    (void)installed;
}

}  // namespace

// Any bytes as a CSV file: parsed, saved, and the saved file loaded and saved again; saving to
// memory never fails.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    InstallMemoryFiles();
    Zan::ScriptAPI::StringArray2D table;
    table.Parse(reinterpret_cast<const char*>(data), size);
    if (!table.Save("fuzz.csv"))
        std::abort();
    Zan::ScriptAPI::StringArray2D loaded;
    if (!loaded.Load("fuzz.csv") || !loaded.Save("fuzz.csv"))
        std::abort();
    (void)loaded.GetColumnCount();
    (void)loaded.Get(0, 0);
    return 0;
}
