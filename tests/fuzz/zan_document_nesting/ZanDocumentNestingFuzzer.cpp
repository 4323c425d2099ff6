#include "zan/core/ZanCore.h"
#include "zan/core/document/ZanData.h"
#include "zan/core/io/FileIO.h"
#include "zan/core/io/MemoryFileIO.h"
#include "zan/view/ZanView.h"
#include "zan/core/gx/zan_gx_common4.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

// Every "*.zan" path reads the fuzzer's bytes: a nested document under any name is the document
// itself again, so one input can nest, fan out and name render targets of any size.
std::vector<std::uint8_t> current;

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

// Bytes as a ZAN1 file loaded with its resources (nested documents, render targets; no device, so
// buffers cost only their bookkeeping), then cloned as a stage is.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool installed = [] {
        Zan::RegisterCoreClasses();
        Zan::RegisterViewClasses();
        Zan::GraphicsInstance() = nullptr;
        Zan::SetFileIOFactories(
            [](const char* path) -> Zan::IFileIO* {
                if (!EndsWith(path, ".zan"))
                    return nullptr;
                return new Zan::MemoryFileIO(current);
            },
            [](const char*) -> Zan::IFileIO* { return nullptr; });
        return true;
    }();
    (void)installed;
    current.assign(data, data + size);
    Zan::ZanData document;
    if (!document.LoadFile("doc.zan", false))
        return 0;
    document.SetBasePath(nullptr, false);
    std::unique_ptr<Zan::ZanData> stage(document.Clone());
    if (!Zan::ZanData::LoadingChain().empty())
        __builtin_trap();
    return 0;
}
