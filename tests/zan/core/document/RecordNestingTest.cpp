#include "core/script/ScriptErrorLog.h"
#include "tools/zanfile/ZanFileWriter.h"
#include "zan/core/ZanCore.h"
#include "zan/core/document/Layer.h"
#include "zan/core/document/ZanData.h"
#include "zan/core/serial/BinderRegistry.h"
#include "zan/view/ZanView.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace ZanFixture;
using Zan::ZanData;

constexpr int kLimit = Zan::kMostRecordDepth;

const char* NameOf(Nest via) { return via == Nest::kTimeLines ? "timeline list" : "key list"; }

// Documents of layers nested inside layers, written to a folder of their own.
class RecordNestingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Zan::RegisterCoreClasses();
        Zan::RegisterViewClasses();
        previous_ = std::filesystem::current_path();
        folder_ = std::filesystem::temp_directory_path() / ("zan-nesting-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder_);
        std::filesystem::current_path(folder_);
    }
    void TearDown() override
    {
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(folder_);
    }

    // The document of one chain of depth layers, written as doc.zan; its size.
    static std::size_t WriteChain(std::size_t depth, Nest via)
    {
        const std::vector<std::uint8_t> bytes = DocumentFile(DocumentRecord({NestedLayers(depth, via)}));
        std::ofstream("doc.zan", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return bytes.size();
    }
    // Loads doc.zan; what the load said on standard error.
    static bool LoadChain(std::string& reported)
    {
        testing::internal::CaptureStderr();
        bool loaded = false;
        {
            ZanData document;
            loaded = document.LoadFile("doc.zan", false);
        }
        Orrery::FlushScriptErrors();
        reported = testing::internal::GetCapturedStderr();
        return loaded;
    }

    std::filesystem::path previous_;
    std::filesystem::path folder_;
};

const std::string kTooDeep = "vireo: loading document \"doc.zan\" failed: records nested more than " +
                             std::to_string(kLimit) + " deep (a \"Layer\" record at depth " + std::to_string(kLimit + 1) +
                             ")";

// Records nest as deep as the bound, through either list of a layer; one level more is refused
// with the reason, before the deeper record is made.
TEST_F(RecordNestingTest, LayersNestInEitherListUpToTheBound)
{
    struct Case {
        std::size_t depth;
        bool loads;
    };
    const Case cases[] = {{1, true}, {3, true}, {kLimit - 1, true}, {kLimit, true}, {kLimit + 1, false},
                          {kLimit + 2, false}, {4 * kLimit, false}};
    for (const Nest via : {Nest::kTimeLines, Nest::kKeys}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(NameOf(via)) + ", " + std::to_string(c.depth) + " layers");
            WriteChain(c.depth, via);
            std::string reported;
            EXPECT_EQ(LoadChain(reported), c.loads);
            if (c.loads)
                EXPECT_EQ(reported, "");
            else
                EXPECT_NE(reported.find(kTooDeep), std::string::npos) << reported;
        }
    }
    // The chain that loads keeps every level in the timeline lists.
    WriteChain(kLimit, Nest::kTimeLines);
    ZanData document;
    ASSERT_TRUE(document.LoadFile("doc.zan", false));
    ASSERT_EQ(document.layers.size(), 1u);
    int levels = 1;
    for (Zan::Layer* layer = document.layers.front().get(); !layer->timelines.empty(); ++levels) {
        ASSERT_EQ(layer->timelines.size(), 1u);
        layer = dynamic_cast<Zan::Layer*>(layer->timelines.front());
        ASSERT_NE(layer, nullptr);
    }
    EXPECT_EQ(levels, kLimit);
}

// A megabyte of 50,000 layers, each in the one before's list, took the stack of the loading
// thread down. The load runs in a child process, so a crash fails this test alone; the child
// exits 0 only when the document was refused, and its standard error must say why.
TEST_F(RecordNestingTest, FiftyThousandNestedLayersAreRefusedAloud)
{
    for (const Nest via : {Nest::kTimeLines, Nest::kKeys}) {
        SCOPED_TRACE(NameOf(via));
        const std::size_t size = WriteChain(50000, via);
        EXPECT_GT(size, 900000u);
        EXPECT_LT(size, 1100000u);
        EXPECT_EXIT(
            {
                bool loaded = false;
                {
                    ZanData document;
                    loaded = document.LoadFile("doc.zan", false);
                }
                Orrery::FlushScriptErrors();
                std::exit(loaded ? 1 : 0);
            },
            testing::ExitedWithCode(0), testing::HasSubstr(kTooDeep));
    }
}

}  // namespace
