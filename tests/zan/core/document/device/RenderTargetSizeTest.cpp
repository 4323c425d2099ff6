/*
 * Uses a backend fixture whose device has a largest texture size of 8192 x 8192, as the expected
 * message shows. It checks render targets that fit the load's memory budget but not the device.
 * Each case writes a one-resource "doc.zan" and loads it, then compares the made texture, the
 * result of `SetBasePath` and what was captured on standard error. A device refusal makes
 * `SetBasePath` return false and leaves the target without a texture, but never sets
 * `LoadRefused`. A nested document's buffer is checked the same way and reported under the
 * resource's `stName`.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/script/ScriptErrorLog.h"
#include "tests/zan/support/BackendFixture.h"
#include "tools/zanfile/ZanFileWriter.h"
#include "zan/core/ZanCore.h"
#include "zan/core/document/ZanData.h"
#include "zan/core/resource/RenderTarget.h"
#include "zan/view/ZanView.h"

namespace {

using namespace ZanFixture;
using Zan::ZanData;

// Documents whose render targets fit the load's budget but not the device.
class RenderTargetSizeTest : public Zan::Testing::BackendFixture {
protected:
    void SetUp() override
    {
        // The backend is set up before anything else and torn down after everything else, so every
        // load has a device.
        BackendFixture::SetUp();
        Zan::RegisterCoreClasses();
        Zan::RegisterViewClasses();
        previous_ = std::filesystem::current_path();
        folder_ = std::filesystem::temp_directory_path() / ("zan-target-size-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder_);
        // Relative names such as "inner" resolve against this folder.
        std::filesystem::current_path(folder_);
    }
    void TearDown() override
    {
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(folder_);
        BackendFixture::TearDown();
    }

    static void WriteDocument(const std::string& path, const Record& record)
    {
        const std::vector<std::uint8_t> bytes = DocumentFile(record);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // Every target gets resource id 1, because each document holds only one resource.
    static Member Target(const std::string& name, int width, int height)
    {
        return MakeMember("RenderTarget", ImageResourceRecord()
                                              .Set(Int("resourceID", 1))
                                              .Set(Str("stName", name))
                                              .Set(Int("image_width", width))
                                              .Set(Int("image_height", height)));
    }

    std::filesystem::path previous_;
    std::filesystem::path folder_;
};

// A target the device cannot make is named on standard error with its size and the reason; the
// rest of the document loads. One the device makes says nothing.
TEST_F(RenderTargetSizeTest, TargetsTheDeviceCannotMakeAreNamed)
{
    const std::string tooLarge = "not made: larger than the device's largest texture, 8192 x 8192";
    struct Case {
        const char* name;
        Member resource;
        std::string reported;  // "" when the buffer is made
    };
    // The limit applies to each side: 1 x 67108864 fails on its height alone, and 8192 x 16,
    // exactly at the limit, is made. The nested case's 16384 x 4096 comes from "inner.zan"'s
    // screen, written once before the loop.
    const Case cases[] = {
        {"16384 x 4096", Target("wide", 16384, 4096), "render target \"wide\" (16384 x 4096) " + tooLarge},
        {"65536 x 1024", Target("wider", 65536, 1024), "render target \"wider\" (65536 x 1024) " + tooLarge},
        {"1 x 67108864", Target("tall", 1, 67108864), "render target \"tall\" (1 x 67108864) " + tooLarge},
        {"8192 x 16", Target("fits", 8192, 16), ""},
        {"a nested document of 16384 x 4096",
         MakeMember("ZanFileResource", NestedDocumentRecord(DescriptorRecord("inner", "zan", 1))
                                           .Set(Str("stName", "nested"))),
         "render target \"nested\" (16384 x 4096) " + tooLarge},
    };
    WriteDocument("inner.zan", DocumentRecord().Set(Int("screenWidth", 16384)).Set(Int("screenHeight", 4096)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteDocument("doc.zan", DocumentRecord({}, {c.resource}));
        ZanData document;
        ASSERT_TRUE(document.LoadFile("doc.zan", false));
        testing::internal::CaptureStderr();
        const bool loaded = document.SetBasePath(nullptr, false);
        // The script error log is flushed while standard error is still captured, so its reports
        // end up in `reported`.
        Orrery::FlushScriptErrors();
        const std::string reported = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(document.LoadRefused());
        ASSERT_EQ(document.resources.size(), 1u);
        auto* target = dynamic_cast<Zan::RenderTarget*>(document.resources[0].get());
        ASSERT_NE(target, nullptr);
        EXPECT_EQ(static_cast<bool>(target->texture), c.reported.empty());
        // A target the device cannot make fails `SetBasePath`, yet `LoadRefused` stays false and
        // the one resource stays in the document.
        EXPECT_EQ(loaded, c.reported.empty());
        if (c.reported.empty())
            EXPECT_EQ(reported, "");
        else
            EXPECT_NE(reported.find("/doc.zan\" failed: " + c.reported), std::string::npos)
                << reported;
    }
}

}  // namespace
