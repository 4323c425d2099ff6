/*
 * Builds the title screen's layout document from the fixture writer's record builders and draws
 * its two pictures in code. Document makes nine layers: a menu with three item texts, a cursor and
 * a message as its children, then the subtitle, logo and background at top level. It also makes
 * two image resources, whose ids the cursor and background name in resourceID. The menu layer
 * carries the script that moves the cursor and tints the items. Positions, sizes and colours come
 * from TitleLayout, so the tests that check frames agree with what is drawn.
 */
#include "tools/zanfile/cli/TitleScreen.h"

#include "host/text/TextCodec.h"
#include "tools/zanfile/cli/TitleLayout.h"

#include <string>

namespace TitleScreen {
namespace {

using namespace ZanFixture;
using namespace TitleLayout;

// Resource ids. Each image resource record stores one, and the layer and key that show that
// picture store the same number.
constexpr int kBackgroundImage = 1;
constexpr int kCursorImage = 2;

// Layer ids run 1 to 9 in this order. The menu's children give kMenu as parentID, and top-level
// layers give -1.
enum LayerId { kBackground = 1, kLogo, kSubtitle, kMenu, kItem0, kItem1, kItem2, kCursor, kMessage };

// Texts of the document are Shift-JIS, as the text layout reads them.
std::string Sjis(const std::string& utf8) { return Host::Utf8ToCp932(utf8); }

// The menu keeps the selection, moves the cursor beside the selected item, tints the items and
// acts on OK. The game's boot script defines BeginPlay; ExitGame is the program's own.
std::string MenuScript()
{
    // Formats a colour as a script array literal: {255, 220, 64} gives "[255, 220, 64]".
    auto rgb = [](const int (&c)[3]) {
        return "[" + std::to_string(c[0]) + ", " + std::to_string(c[1]) + ", " + std::to_string(c[2]) + "]";
    };
    // Show sets the cursor's dst_y relative to the menu: with kCursorY 4 and kItemStep 64,
    // selection 2 gives 4.0 + 64.0 * 2 = 132. OnPrevItem adds items.len() before the modulo, so
    // selection 0 wraps to 2 instead of going negative. The item names and "cursor" must match the
    // stName of the layers built in Document.
    return "selection <- 0;\n"
           "items <- [\"item0\", \"item1\", \"item2\"];\n"
           "function Show() {\n"
           "    foreach (i, name in items) {\n"
           "        local text = layer[name].layout;\n"
           "        local colour = i == selection ? " + rgb(kHighlight) + " : " + rgb(kPlain) + ";\n"
           "        text.baseR = colour[0];\n"
           "        text.baseG = colour[1];\n"
           "        text.baseB = colour[2];\n"
           "    }\n"
           "    layer.cursor.dst_y = " + std::to_string(kCursorY) + ".0 + " + std::to_string(kItemStep) + ".0 * selection;\n"
           "}\n"
           "function Init() {\n"
           "    Show();\n"
           "    layer.SetFocus();\n"
           "}\n"
           "function OnNextItem() {\n"
           "    selection = (selection + 1) % items.len();\n"
           "    Show();\n"
           "}\n"
           "function OnPrevItem() {\n"
           "    selection = (selection + items.len() - 1) % items.len();\n"
           "    Show();\n"
           "}\n"
           "function GetEnvTable() {\n"
           "    if (selection == 0)\n"
           "        ::BeginPlay();\n"
           "    else if (selection == 1)\n"
           "        layer.message.layout.SetText(\"せってい\\\\w[300]はまだありません。\");\n"
           "    else\n"
           "        ::ExitGame();\n"
           "}\n";
}

// Wraps a layout record in a KeyFrame member placed at x, y. Text keys keep resource -1, and
// sprite keys pass the id of their picture.
Member Key(const Record& layout, const std::string& layoutClass, float x, float y, int resource = -1)
{
    return MakeMember("KeyFrame", KeyFrameRecord(MakeMember(layoutClass, layout))
                                      .Set(Float("layerX", x))
                                      .Set(Float("layerY", y))
                                      .Set(Int("resourceID", resource)));
}

// Makes a layer with the given keys and no timelines, and its script text in the layer's script
// record. stName is the name the menu script looks layers up by.
Member Layer(int id, int parent, const std::string& name, float x, float y, const std::vector<Member>& keys,
             const std::string& script = "", int resource = -1)
{
    return MakeMember("Layer", LayerRecord(keys, {}, ScriptRecord(script))
                                   .Set(Int("resourceID", resource))
                                   .Set(Int("layerID", id))
                                   .Set(Int("parentID", parent))
                                   .Set(Str("stName", name))
                                   .Set(Float("dst_x", x))
                                   .Set(Float("dst_y", y)));
}

// Both the face name and the text are converted to Shift-JIS before they are stored. Only the logo
// turns addEdge on.
Record Text(const std::string& utf8, int height, const int (&base)[3], bool edge = false)
{
    Record text = StringLayoutRecord(Sjis("ＭＳ ゴシック"));
    text.Set(Str("stText", Sjis(utf8))).Set(Int("fontHeight", height)).Set(Bool("addEdge", edge));
    text.Set(Int("baseR", base[0])).Set(Int("baseG", base[1])).Set(Int("baseB", base[2]));
    return text;
}

// A child's script table has its parent's as delegate: without an Init of its own a child would
// run the menu's.
constexpr char kOwnInit[] = "function Init() {}\n";

Member TextLayer(int id, int parent, const std::string& name, float x, float y, const Record& text,
                 const std::string& script = "")
{
    // The text's key sits at the same x, y as its layer.
    return Layer(id, parent, name, x, y, {Key(text, "StringLayout", x, y)}, script);
}

Record Image(int id, const std::string& name, const std::string& path)
{
    // The picture's path goes into stTextureName, and its id into resourceID for keys to refer to.
    return ImageResourceRecord().Set(Int("resourceID", id)).Set(Str("stName", name)).Set(Str("stTextureName", path));
}

}  // namespace

Record Document()
{
    constexpr int kWhite[3] = {255, 255, 255};
    constexpr int kPaleBlue[3] = {190, 215, 255};
    // With scale 4, half is 1.5, so the layer sits at (480, 270). The picture's centre (160, 90),
    // scaled fourfold, then lands at (640, 360), and the 1280 x 720 result covers the screen from
    // (0, 0).
    const float half = static_cast<float>(kBackgroundScale - 1) * 0.5f;
    Record background = SpriteLayoutRecord();
    // Scaled about the picture's centre, which the layer places at the screen's centre.
    background.Set(Float("scale.x", static_cast<float>(kBackgroundScale))).Set(Float("scale.y", static_cast<float>(kBackgroundScale)));
    // Both centre pairs are set to the picture's middle, (160, 90).
    background.Set(Float("cos_x", kBackgroundWidth * 0.5f)).Set(Float("cos_y", kBackgroundHeight * 0.5f));
    background.Set(Float("cor_x", kBackgroundWidth * 0.5f)).Set(Float("cor_y", kBackgroundHeight * 0.5f));
    const float backgroundX = half * static_cast<float>(kBackgroundWidth);
    const float backgroundY = half * static_cast<float>(kBackgroundHeight);

    // The first layer is drawn on top: the list runs from the front of the screen to its back.
    const std::vector<Member> layers = {
        Layer(kMenu, -1, "menu", kMenuX, kMenuY, {}, Sjis(MenuScript())),
        TextLayer(kItem0, kMenu, "item0", 0, 0, Text("はじめる", kItemHeight, kPlain), kOwnInit),
        TextLayer(kItem1, kMenu, "item1", 0, kItemStep, Text("せってい", kItemHeight, kPlain), kOwnInit),
        TextLayer(kItem2, kMenu, "item2", 0, 2 * kItemStep, Text("おわる", kItemHeight, kPlain), kOwnInit),
        Layer(kCursor, kMenu, "cursor", kCursorX, kCursorY,
              {Key(SpriteLayoutRecord(), "SpriteLayout", kCursorX, kCursorY, kCursorImage)}, kOwnInit, kCursorImage),
        TextLayer(kMessage, kMenu, "message", kMessageX, kMessageY,
                  Text("", kMessageHeight, kWhite).Set(Int("plotSliceTime", 1)), kOwnInit),
        TextLayer(kSubtitle, -1, "subtitle", kSubtitleX, kSubtitleY, Text("デモゲーム", kSubtitleHeight, kPaleBlue)),
        TextLayer(kLogo, -1, "logo", kLogoX, kLogoY, Text("VIREO", kLogoHeight, kWhite, true)),
        Layer(kBackground, -1, "background", backgroundX, backgroundY,
              {Key(background, "SpriteLayout", backgroundX, backgroundY, kBackgroundImage)}, "", kBackgroundImage),
    };
    // The order of these two records does not matter to the layers; they refer to the pictures by
    // resourceID only.
    const std::vector<Member> resources = {
        MakeMember("ImageResource", Image(kBackgroundImage, "title_bg", kBackgroundPath)),
        MakeMember("ImageResource", Image(kCursorImage, "cursor", kCursorPath)),
    };
    // The layer and resource counts come from the lists, since none are given.
    Record document = DocumentRecord(layers, resources, ScriptRecord());
    document.Set(Str("stName", "title")).Set(Int("resolutionMs", 16)).Set(Bool("loop", true));
    document.Set(Int("screenWidth", kWidth)).Set(Int("screenHeight", kHeight));
    return document;
}

// Vertical gradient. Row 0 is kSkyTop and row 179 is kSkyBottom. For red, row 90 is 16 + 40 * 90 /
// 179 = 36. Integer division truncates toward zero, so a channel that falls, such as green, is
// rounded up rather than down.
std::vector<std::uint8_t> BackgroundPixels()
{
    std::vector<std::uint8_t> rgba;
    rgba.reserve(static_cast<std::size_t>(kBackgroundWidth) * kBackgroundHeight * 4);
    for (int y = 0; y < kBackgroundHeight; ++y) {
        for (int x = 0; x < kBackgroundWidth; ++x) {
            for (int c = 0; c < 3; ++c) {
                const int from = kSkyTop[c];
                const int to = kSkyBottom[c];
                rgba.push_back(static_cast<std::uint8_t>(from + (to - from) * y / (kBackgroundHeight - 1)));
            }
            rgba.push_back(0xFF);
        }
    }
    return rgba;
}

std::vector<std::uint8_t> CursorPixels()
{
    // A triangle pointing right, transparent around it.
    std::vector<std::uint8_t> rgba;
    rgba.reserve(static_cast<std::size_t>(kCursorSize) * kCursorSize * 4);
    for (int y = 0; y < kCursorSize; ++y) {
        // Half-width rows from the middle. y 0 and 31 reach 2 pixels, and y 15 and 16 reach all
        // 32, which makes the point at the right edge. Every pixel gets the cursor colour; only
        // alpha tells inside from outside.
        const int reach = kCursorSize - 2 * (y < kCursorSize / 2 ? kCursorSize / 2 - 1 - y : y - kCursorSize / 2);
        for (int x = 0; x < kCursorSize; ++x) {
            const bool inside = x < reach;
            for (int c = 0; c < 3; ++c)
                rgba.push_back(kCursorColour[c]);
            rgba.push_back(inside ? 0xFF : 0x00);
        }
    }
    return rgba;
}

}  // namespace TitleScreen
