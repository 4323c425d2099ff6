// gxcs IN.csv OUT: packs a CSV text file into the packed "GXCS" form, cell for cell as the
// program's own CSV reader sees the text.
#include "core/files/data/CsvDocument.h"
#include "tools/bytewriter/ByteWriter.h"
#include "tools/gxcs/PackedCsvWriter.h"
#include "tools/usage/ToolUsage.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {

constexpr const char* kUsage =
    "usage: gxcs IN.csv OUT\n"
    "Packs the CSV text file IN.csv into the packed GXCS form, written to OUT.\n";

}  // namespace

int main(int argc, char** argv)
{
    if (Tools::AsksForHelp(argc, argv))
        return Tools::PrintHelp(kUsage);
    for (int i = 1; i < argc; ++i)
        if (Tools::IsOptionWord(argv[i]))
            return Tools::RefuseOption("gxcs", argv[i], kUsage);
    if (argc != 3) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "gxcs: cannot read %s\n", argv[1]);
        return 1;
    }
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    GX4::CsvDocument document;
    document.ParseText(text.data(), text.size());
    const auto packed = Fixture::WritePackedCsv(document.Rows());
    if (packed.empty() || !Fixture::WriteFile(argv[2], packed)) {
        std::fprintf(stderr, "gxcs: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
