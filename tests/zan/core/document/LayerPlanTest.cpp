#include "core/script/ScriptErrorLog.h"
#include "tools/bytewriter/ScratchFolder.h"
#include "tools/zanfile/ZanFileWriter.h"
#include "zan/core/ZanCore.h"
#include "zan/core/document/Layer.h"
#include "zan/core/document/ZanData.h"
#include "zan/core/script/Script.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

using namespace ZanFixture;

// A document of about a megabyte: the first layer's block holds 65,536 entries whose values take
// no bytes, and 25,000 layers of 19 bytes follow that keep its plan. Each of them walked all
// 65,536 steps (1.6 billion in all: seconds in LoadFile, and a minute for twice the size); the
// steps the load walks are now bounded by the bytes it reads, and it loads as before.
TEST(LayerPlanTest, LayersKeepingAPlanOfEmptyEntriesCostOnlyTheirOwnBytes)
{
    constexpr std::size_t kEntries = 65536;
    constexpr std::size_t kReusing = 25000;
    Zan::RegisterCoreClasses();
    const std::vector<std::uint8_t> file = DocumentFile(DocumentRecord(LayersReusingOnePlan(kEntries, kReusing)));
    const Fixture::ScratchFolder folder("zan-layer-plan-" + std::to_string(getpid()));
    const std::string path = folder.Write("doc.zan", file);
    ASSERT_FALSE(path.empty());

    auto walked = [] {
        return Zan::Layer::ClassBinder().Properties().StepsWalked() + Zan::Script::ClassBinder().Properties().StepsWalked();
    };
    const std::uint64_t before = walked();
    testing::internal::CaptureStderr();
    Zan::ZanData document;
    const bool loaded = document.LoadFile(path.c_str(), false);
    Orrery::FlushScriptErrors();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    const std::uint64_t steps = walked() - before;

    ASSERT_TRUE(loaded);
    EXPECT_LE(steps, file.size()) << "steps walked to load " << file.size() << " bytes";
    ASSERT_EQ(document.layers.size(), kReusing + 1);
    // The plan reads nothing, so every layer keeps its defaults.
    for (const std::size_t i : {std::size_t{0}, std::size_t{1}, kReusing}) {
        const Zan::Layer& layer = *document.layers[i];
        EXPECT_EQ(layer.stName, "Layer_") << i;
        EXPECT_EQ(layer.layerID, -1) << i;
        EXPECT_TRUE(layer.visible) << i;
        EXPECT_TRUE(layer.keys.empty()) << i;
    }
}

}  // namespace
