// gxcs IN.csv OUT: packs a CSV text file into the packed "GXCS" form, cell for cell as the
// program's own CSV reader sees the text.
#include "core/files/data/CsvDocument.h"
#include "tools/bytewriter/ByteWriter.h"
#include "tools/gxcs/PackedCsvWriter.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: gxcs IN.csv OUT\n");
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
