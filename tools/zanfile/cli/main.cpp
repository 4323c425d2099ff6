// gxzan: writes the demo game's layout documents.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/usage/ToolUsage.h"
#include "tools/zanfile/cli/PngFile.h"
#include "tools/zanfile/cli/TitleLayout.h"
#include "tools/zanfile/cli/TitleScreen.h"

namespace {

// The same text serves the help request, the refusal of an option and a wrong command line.
constexpr const char* kHelp = R"(usage: gxzan title OUT
Writes the demo's title screen: the 1280 x 720 layout document "title" to OUT and, beside it,
its pictures title_bg.png and cursor.png. The game's archive holds them in data/layout/.
)";

// Testing the stream after close covers the open, the write and the final flush. An empty buffer
// still leaves an empty file.
bool WriteBytes(const std::filesystem::path& out, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream file(out, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    file.close();
    return static_cast<bool>(file);
}

}  // namespace

int main(int argc, char** argv)
{
    if (Tools::AsksForHelp(argc, argv))
        return Tools::PrintHelp(kHelp);
    // Any option word refuses the run before the arguments are counted.
    for (int i = 1; i < argc; ++i)
        if (Tools::IsOptionWord(argv[i]))
            return Tools::RefuseOption("gxzan", argv[i], kHelp);
    // Exit code 2 marks a wrong command line, apart from 1 for a write failure.
    if (argc != 3 || std::string(argv[1]) != "title") {
        std::fputs(kHelp, stderr);
        return 2;
    }
    const std::filesystem::path out = argv[2];
    // The pictures go beside OUT. A bare file name has an empty parent, so they land in the
    // current folder and no folder is created.
    const std::filesystem::path folder = out.parent_path();
    if (!folder.empty())
        std::filesystem::create_directories(folder);
    struct Output {
        std::filesystem::path path;
        bool written;
    };
    // All three files are written while the array is built, before any result is checked, so one
    // failure does not stop the others. The loop then reports only the first failure in this
    // order.
    const Output outputs[] = {
        {out, WriteBytes(out, ZanFixture::DocumentFile(TitleScreen::Document()))},
        {folder / TitleScreen::kBackgroundFile,
         WritePngFile((folder / TitleScreen::kBackgroundFile).string(), TitleLayout::kBackgroundWidth,
                      TitleLayout::kBackgroundHeight, TitleScreen::BackgroundPixels())},
        {folder / TitleScreen::kCursorFile,
         WritePngFile((folder / TitleScreen::kCursorFile).string(), TitleLayout::kCursorSize, TitleLayout::kCursorSize,
                      TitleScreen::CursorPixels())},
    };
    for (const Output& output : outputs) {
        if (!output.written) {
            std::fprintf(stderr, "gxzan: cannot write %s\n", output.path.string().c_str());
            return 1;
        }
    }
    return 0;
}
