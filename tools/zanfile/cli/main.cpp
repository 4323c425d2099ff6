// gxzan: writes the demo game's layout documents.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/zanfile/ZanFileWriter.h"

namespace {

using namespace ZanFixture;

constexpr const char* kHelp = R"(usage: gxzan title OUT
Writes the demo's title document to OUT: a 1280 x 720 document named "title" that starts by
itself and whose script prints a notice when its stage begins.
)";

Record TitleDocument()
{
    const std::string script = "function Init() {\n"
                               "    libzan.Notice(\"Vireo demo: title document playing.\\n\");\n"
                               "}\n";
    Record document = DocumentRecord({}, {}, ScriptRecord(script));
    document.Set(Str("stName", "title")).Set(Bool("autostart", true));
    return document;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3 || std::string(argv[1]) != "title") {
        std::fputs(kHelp, stderr);
        return 2;
    }
    const std::filesystem::path out = argv[2];
    if (out.has_parent_path())
        std::filesystem::create_directories(out.parent_path());
    const std::vector<std::uint8_t> bytes = DocumentFile(TitleDocument());
    std::ofstream file(out, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    file.close();
    if (!file) {
        std::fprintf(stderr, "gxzan: cannot write %s\n", out.string().c_str());
        return 1;
    }
    return 0;
}
