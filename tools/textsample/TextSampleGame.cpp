#include "tools/textsample/TextSampleGame.h"

#include <fstream>
#include <functional>
#include <vector>

#include "tools/zanfile/ZanFileWriter.h"

namespace TextSample {
namespace {

using namespace ZanFixture;

// A layer takes its keys only while it holds a resource: every text layer names this picture
// (which the text layouts never draw).
constexpr int kResourceID = 1;

constexpr char kBootScript[] = R"(shown <- libzan.LoadZan("data/layout/text_sample.zan");
)";

// A layer at (x, y) whose only key shows a white 32-pixel text layout with text queued.
Member TextLayer(int id, int x, int y, const std::string& text, const std::function<void(Record&)>& setUp = {})
{
    // "ＭＳ ゴシック", the face a text layout starts with.
    Record layout = StringLayoutRecord("\x82\x6c\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4e");
    // As placed text: the stage's copy of a layout queues its placed text again (not its queue).
    layout.Set(Str("stText", text)).Set(Int("fontHeight", kFontHeight));
    // The stage multiplies the vertex colour in: a white base keeps the glyphs' own colours.
    for (const char* name : {"baseR", "baseG", "baseB"})
        layout.Set(Int(name, 255));
    if (setUp)
        setUp(layout);
    const Record key = KeyFrameRecord(MakeMember("StringLayout", layout))
                           .Set(Int("resourceID", kResourceID))
                           .Set(Float("layerX", static_cast<float>(x)))
                           .Set(Float("layerY", static_cast<float>(y)))
                           .Set(Int("activeLength", 1000000));
    return MakeMember("Layer", LayerRecord({MakeMember("KeyFrame", key)})
                                   .Set(Int("resourceID", kResourceID))
                                   .Set(Int("layerID", id))
                                   .Set(Str("stName", "text" + std::to_string(id)))
                                   .Set(Float("dst_x", static_cast<float>(x)))
                                   .Set(Float("dst_y", static_cast<float>(y))));
}

void WriteBytes(const std::filesystem::path& path, const std::string& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

void WriteGame(const std::filesystem::path& folder)
{
    const std::vector<Member> layers = {
        TextLayer(1, kPlainX, kPlainY, kSampleText),
        TextLayer(2, kEdgedX, kEdgedY, kSampleText,
                  [](Record& layout) {
                      layout.Set(Bool("addEdge", true)).Set(Int("edgeR", 0)).Set(Int("edgeG", 0)).Set(Int("edgeB", 255));
                  }),
        TextLayer(3, kSharpX, kSharpY, kSampleText, [](Record& layout) { layout.Set(Bool("sharpEdge", true)); }),
        // "ー" turns a quarter and "。" moves up and right in a column.
        TextLayer(4, kVerticalX, kVerticalY, kSampleText + "\x81\x5B\x81\x42",
                  [](Record& layout) { layout.Set(Bool("vertical", true)); }),
        // かんじ over 漢字.
        TextLayer(5, kRubyX, kRubyY, "\\R[\x8A\xBF\x8E\x9A|\x82\xA9\x82\xF1\x82\xB6]",
                  [](Record& layout) { layout.Set(Int("ruby_size", kRubySize)); }),
    };
    const Member picture = MakeMember("ImageResource", ImageResourceRecord().Set(Int("resourceID", kResourceID)));
    Record document = DocumentRecord(layers, {picture}, ScriptRecord(""));
    document.Set(Str("stName", "text_sample")).Set(Bool("autostart", true));
    const std::vector<std::uint8_t> bytes = DocumentFile(document);
    WriteBytes(folder / "data" / "script" / "boot.nut", kBootScript);
    WriteBytes(folder / "data" / "layout" / "text_sample.zan", std::string(bytes.begin(), bytes.end()));
}

}  // namespace TextSample
