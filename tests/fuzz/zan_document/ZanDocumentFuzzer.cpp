#include "zan/core/ZanCore.h"
#include "zan/core/document/ZanData.h"
#include "zan/core/io/FileIO.h"
#include "zan/core/io/MemoryFileIO.h"
#include "zan/view/ZanView.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// What the reader factory hands out: the fuzzer's bytes as "doc.zan", nothing else (so no
// external script and no nested document is found).
std::vector<std::uint8_t> current;

}  // namespace

// Bytes as a ZAN1 file through LoadFile (keep-all from the first byte); what loads is saved,
// loaded again from that and must save the same bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool installed = [] {
        Zan::RegisterCoreClasses();
        Zan::RegisterViewClasses();
        Zan::SetFileIOFactories(
            [](const char* path) -> Zan::IFileIO* {
                if (std::string(path) != "doc.zan")
                    return nullptr;
                return new Zan::MemoryFileIO(current);
            },
            [](const char*) -> Zan::IFileIO* { return nullptr; });
        return true;
    }();
    (void)installed;
    if (size < 1)
        return 0;
    const bool keepAll = (data[0] & 1) != 0;
    current.assign(data + 1, data + size);
    Zan::ZanData document;
    if (!document.LoadFile("doc.zan", keepAll))
        return 0;
    Zan::MemoryFileIO saved;
    if (!document.Save(&saved))
        return 0;
    // Header and saved record, loaded again.
    std::vector<std::uint8_t> file = {'Z', 'A', 'N', '1', 1, 0, 0, 0, 0, 0, 0, 0};
    file.insert(file.end(), saved.Bytes().begin(), saved.Bytes().end());
    current = file;
    Zan::ZanData again;
    if (!again.LoadFile("doc.zan", true))
        std::abort();
    Zan::MemoryFileIO savedAgain;
    if (!again.Save(&savedAgain) || savedAgain.Bytes() != saved.Bytes())
        std::abort();
    return 0;
}
