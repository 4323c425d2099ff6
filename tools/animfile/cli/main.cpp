// gxan: writes a 2D animation data file, and the sprite sheets it names, from a text recipe.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "host/d3d9/Screenshot.h"
#include "tools/animfile/AnimationFileWriter.h"
#include "tools/animfile/SpriteSheet.h"
#include "tools/bytewriter/ByteWriter.h"
#include "tools/usage/ToolUsage.h"

namespace {

using namespace Fixture::Animation;

// Printed for a help request and on a wrong argument count, and handed to RefuseOption. It states
// the recipe grammar that Parse accepts.
constexpr const char* kHelp = R"(usage: gxan RECIPE OUT
Writes the animation data file OUT and the sprite sheets the recipe makes (beside OUT).
Recipe: one command a line, words separated by blanks, '#' starts a comment.
  version N                  file version (default 12; below 12 texture names are 128-byte fields)
  mask MOTION                a used mask slot naming MOTION
  empty-mask                 an unused mask slot
  sheet NAME W H CW CH       writes the PNG NAME (W x H) of CW x CH cells, left to right then
                             down, cell i painted in one opaque colour; adds a texture entry
  packed NAME W H            a PNG NAME (W x H) made of the parts that follow, transparent
                             elsewhere; adds a texture entry
  part X Y W H CW CH [FIRST] a W x H rectangle at (X, Y) of the last packed sheet, painted as a
                             sheet of CW x CH cells of its own, numbered from FIRST (default 0:
                             its cell 0 is a sheet's cell 0); a later part paints over an earlier
  texture NAME               a texture entry for a file made elsewhere
  motion ID [noloop]         starts motion ID (its first take)
  next [noloop]              the next take of the current motion
  alias ID TARGET            motion ID names motion TARGET's first take
  frame DURATION             a key frame of the current take (DURATION in ticks)
  sprite TEX X Y W H [OX OY] a sprite layer of texture entry TEX on the last key frame
  body L T R B               its body box (inclusive pixels)
  box1 L T R B [DEG]         a box of its first list
  box2 L T R B [DEG]         a box of its second list
  value I V | flag I V | point I X Y
)";

struct Recipe {
    File file;
    std::vector<std::string> errors;
};

// Reads each value as long long and casts it to T. It stops at the first word that is not a
// number, and values read before that point stay written. A failed read leaves the stream failed,
// so the optional trailing reads after it simply return false.
template <class T>
bool Numbers(std::istringstream& words, std::initializer_list<T*> out)
{
    for (T* value : out) {
        long long v;
        if (!(words >> v))
            return false;
        *value = static_cast<T>(v);
    }
    return true;
}

// Non-positive sizes are refused before painting, because SheetImage divides by the cell sizes.
bool WriteSheet(const std::filesystem::path& path, int width, int height, int cellWidth, int cellHeight)
{
    if (width <= 0 || height <= 0 || cellWidth <= 0 || cellHeight <= 0)
        return false;
    return Host::WritePng(path.string(), SheetImage(width, height, cellWidth, cellHeight));
}

// A packed sheet is written once the recipe has given all its parts.
struct PackedSheet {
    // The name is relative to the output folder, and the PNG is written there once parsing ends.
    std::string name;
    int width = 0;
    int height = 0;
    std::vector<SheetPart> parts;
};

// Reads the recipe one line at a time, drops everything after '#', and acts on the first word. It
// stops at the first bad line and puts "line N: ..." in error. A plain sheet's PNG is written as
// soon as its line is read, so sheets written before a later error stay on disk. Packed sheets are
// collected and written only after the last line.
bool Parse(std::istream& in, const std::filesystem::path& folder, File& file, std::string& error)
{
    std::vector<PackedSheet> packed;
    std::string line;
    // Counts blank and comment lines too, so reported numbers match the recipe's own lines.
    int number = 0;
    auto fail = [&](const std::string& what) {
        error = "line " + std::to_string(number) + ": " + what;
        return false;
    };
    while (std::getline(in, line)) {
        ++number;
        if (const auto hash = line.find('#'); hash != std::string::npos)
            line.resize(hash);
        std::istringstream words(line);
        std::string command;
        if (!(words >> command))
            continue;
        // Worked out again on every line from the back of file.takes. Alias entries carry id -1
        // and are not takes, so right after an alias both frame and next fail until a new motion
        // starts.
        Take* take = file.takes.empty() || file.takes.back().id == -1 ? nullptr : &file.takes.back();
        KeyFrame* frame = take && !take->keyFrames.empty() ? &take->keyFrames.back() : nullptr;
        std::string word;
        if (command == "version") {
            if (!Numbers<std::int8_t>(words, {&file.version}))
                return fail("version N");
        } else if (command == "mask") {
            MaskSlot& slot = file.maskSlots.emplace_back();
            if (!Numbers<std::int32_t>(words, {&slot.takeId}))
                return fail("mask MOTION");
        } else if (command == "empty-mask") {
            // An unused slot is aggregate-initialised as {0, -1}, while mask keeps the slot's
            // other defaults and reads only takeId.
            file.maskSlots.push_back({0, -1});
        } else if (command == "sheet") {
            std::string name;
            int w, h, cw, ch;
            if (!(words >> name) || !Numbers<int>(words, {&w, &h, &cw, &ch}))
                return fail("sheet NAME W H CW CH");
            // Written immediately, beside OUT.
            if (!WriteSheet(folder / name, w, h, cw, ch))
                return fail("cannot write " + (folder / name).string());
            // A sprite's TEX is an index into file.textures. Sheet, packed and texture all append
            // to it, so they share one numbering in recipe order.
            file.textures.push_back(NamedTexture(name));
        } else if (command == "packed") {
            PackedSheet& sheet = packed.emplace_back();
            if (!(words >> sheet.name) || !Numbers<int>(words, {&sheet.width, &sheet.height}) || sheet.width <= 0 ||
                sheet.height <= 0)
                return fail("packed NAME W H");
            // The entry is added now so its index follows recipe order, even though the PNG is
            // written at the end.
            file.textures.push_back(NamedTexture(sheet.name));
        } else if (command == "part") {
            SheetPart part{};
            // Parts always go to the most recently declared packed sheet.
            if (packed.empty())
                return fail("part before a packed sheet");
            if (!Numbers<int>(words, {&part.x, &part.y, &part.width, &part.height, &part.cellWidth, &part.cellHeight}) ||
                part.width <= 0 || part.height <= 0 || part.cellWidth <= 0 || part.cellHeight <= 0)
                return fail("part X Y W H CW CH");
            // FIRST is optional: a missing word leaves the default 0, and only an explicit
            // negative value is rejected.
            if (Numbers<int>(words, {&part.firstCell}) && part.firstCell < 0)
                return fail("part: FIRST below 0");
            packed.back().parts.push_back(part);
        } else if (command == "texture") {
            std::string name;
            if (!(words >> name))
                return fail("texture NAME");
            file.textures.push_back(NamedTexture(name));
        } else if (command == "motion" || command == "next") {
            Take& t = file.takes.emplace_back();
            // The -2 marks this entry as a take rather than an alias (-1), so later frames attach
            // to it. The motion command overwrites it with the given ID, while next-takes keep -2.
            t.id = -2;
            if (command == "motion" && !Numbers<std::int32_t>(words, {&t.id}))
                return fail("motion ID [noloop]");
            // take was computed before emplace_back, so it refers to the preceding entry. If there
            // was no open take, the new entry has already been appended by the time parsing fails.
            if (command == "next" && !take)
                return fail("next without a motion");
            // Looping is on unless the next word is exactly noloop; any other word is ignored.
            t.loop = !(words >> word && word == "noloop");
        } else if (command == "alias") {
            Take& t = file.takes.emplace_back();
            t.id = -1;
            if (!Numbers<std::int32_t>(words, {&t.aliasId, &t.targetId}))
                return fail("alias ID TARGET");
        } else if (command == "frame") {
            if (!take)
                return fail("frame outside a motion");
            KeyFrame& k = take->keyFrames.emplace_back();
            if (!Numbers<std::int16_t>(words, {&k.duration}))
                return fail("frame DURATION");
        } else if (!frame) {
            return fail(command + " before a frame");
        } else if (command == "sprite") {
            SpriteLayer s;
            s.mode = 1;
            if (!Numbers<std::int32_t>(words, {&s.texture}) ||
                !Numbers<std::int16_t>(words, {&s.x, &s.y, &s.width, &s.height}))
                return fail("sprite TEX X Y W H [OX OY]");
            (void)Numbers<std::int16_t>(words, {&s.offsetX, &s.offsetY});
            // kinds and sprites grow together: one kind entry, 0, for each sprite layer.
            frame->kinds.push_back(0);
            frame->sprites.push_back(s);
        } else if (command == "body") {
            frame->hasBody = true;
            if (!Numbers<std::int32_t>(words, {&frame->body.left, &frame->body.top, &frame->body.right, &frame->body.bottom}))
                return fail("body L T R B");
        } else if (command == "box1" || command == "box2") {
            Box box;
            if (!Numbers<std::int32_t>(words, {&box.left, &box.top, &box.right, &box.bottom}))
                return fail(command + " L T R B [DEG]");
            (void)Numbers<std::int16_t>(words, {&box.angle});
            (command == "box1" ? frame->firstBoxes : frame->secondBoxes).push_back(box);
        } else if (command == "value" || command == "flag" || command == "point") {
            int i;
            // Allowed indexes are 0-23 for value, 0-1 for flag and 0-2 for point. They are checked
            // before anything is written into the frame's arrays.
            if (!Numbers<int>(words, {&i}) || i < 0 || i >= (command == "value" ? 24 : command == "flag" ? 2 : 3))
                return fail(command + ": index out of range");
            const auto at = static_cast<std::size_t>(i);
            bool ok = command == "value"  ? Numbers<std::int16_t>(words, {&frame->values[at]})
                      : command == "flag" ? Numbers<std::int32_t>(words, {&frame->flags[at]})
                                          : Numbers<std::int32_t>(words, {&frame->pointX[at], &frame->pointY[at]});
            if (!ok)
                return fail(command + " I V");
        } else {
            return fail("unknown command " + command);
        }
    }
    // Painted only now, so every part listed after its packed line is included. A failure here
    // reports no line number.
    for (const PackedSheet& sheet : packed)
        if (!Host::WritePng((folder / sheet.name).string(), PackedSheetImage(sheet.width, sheet.height, sheet.parts))) {
            error = "cannot write " + (folder / sheet.name).string();
            return false;
        }
    return true;
}

}  // namespace

// Exit codes are 2 for a wrong argument count and 1 for an unreadable recipe, a parse error or an
// unwritable OUT. Generated PNGs go into OUT's folder, and the animation file is written only
// after the whole recipe parsed.
int main(int argc, char** argv)
{
    if (Tools::AsksForHelp(argc, argv))
        return Tools::PrintHelp(kHelp);
    for (int i = 1; i < argc; ++i)
        if (Tools::IsOptionWord(argv[i]))
            return Tools::RefuseOption("gxan", argv[i], kHelp);
    if (argc != 3) {
        std::cerr << kHelp;
        return 2;
    }
    std::ifstream recipe(argv[1]);
    if (!recipe) {
        std::cerr << "gxan: cannot read " << argv[1] << "\n";
        return 1;
    }
    const std::filesystem::path out(argv[2]);
    File file;
    std::string error;
    // If OUT has no folder part, the current directory is used for the sheets.
    if (!Parse(recipe, out.has_parent_path() ? out.parent_path() : std::filesystem::path("."), file, error)) {
        std::cerr << "gxan: " << error << "\n";
        return 1;
    }
    if (!Fixture::WriteFile(out.string(), WriteAnimationFile(file))) {
        std::cerr << "gxan: cannot write " << out.string() << "\n";
        return 1;
    }
    return 0;
}
