#include "zan/view/chip/Map2DLayout.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/script/ScriptErrorLog.h"
#include "tools/zanfile/ZanFileWriter.h"
#include "zan/core/ZanCore.h"
#include "zan/core/document/ZanData.h"
#include "zan/core/io/FileIO.h"
#include "zan/core/io/MemoryFileIO.h"
#include "zan/core/serial/ReadFault.h"
#include "zan/view/ZanView.h"

namespace {

using namespace ZanFixture;

// A tile-map record whose class data is count, record size and then the given bytes.
Record TileRecord(std::uint32_t count, std::uint32_t recordSize, std::size_t bytes)
{
    Record record = Map2DLayoutRecord({});
    record.classData = Fixture::ByteWriter().U32(count).U32(recordSize).Zeros(bytes).Bytes();
    return record;
}

// Every tile a count claims takes its record's bytes of the file; a record of 0 bytes claims
// nothing, so no count of them is taken.
TEST(TileRecordSizeTest, EveryTileTakesBytesOfTheFile)
{
    Zan::RegisterCoreClasses();
    Zan::RegisterViewClasses();
    const std::string noBytes = " claims records of 0 bytes, but every record takes at least one";
    struct Case {
        std::uint32_t count;
        std::uint32_t recordSize;
        std::size_t bytes;
        std::string reported;  // "" when it loads
    };
    const Case cases[] = {
        {0, 0, 0, ""},
        {0, 0, 64, ""},
        {1, 0, 64, "tile count 1" + noBytes},
        {1u << 20, 0, 1u << 20, "tile count 1048576" + noBytes},
        {3, 1, 3, ""},
        {4, 1, 3, "tile count 4 claims more than the 3 bytes after it hold"},
        {2, 40, 80, ""},
        {2, 41, 82, ""},
        {2, 41, 81, "tile count 2 claims more than the 81 bytes after it hold"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + " tiles of " + std::to_string(c.recordSize) + " bytes in " +
                     std::to_string(c.bytes));
        Zan::MemoryFileIO input(TileRecord(c.count, c.recordSize, c.bytes).Bytes());
        Zan::Map2DLayout layout;
        Zan::TakeReadFault();
        EXPECT_EQ(layout.Load(&input, 1), c.reported.empty());
        EXPECT_EQ(Zan::TakeReadFault(), c.reported);
        EXPECT_EQ(layout.chipLayouts.size(), c.reported.empty() ? c.count : 0u);
    }
}

// A megabyte document whose key frames each hold a tile map of 2^20 tiles of 0 bytes over the
// same megabyte of padding: each map claimed the padding again and made a hundred megabytes of
// tiles. It is refused with the reason. With records of one byte the first map takes the padding
// (and the records after it, as the file says), so the next key frame is not there and the load fails.
TEST(TileRecordSizeTest, KeyFramesCannotClaimTheSameBytesAgain)
{
    Zan::RegisterCoreClasses();
    Zan::RegisterViewClasses();
    constexpr std::uint32_t kTiles = 1u << 20;
    constexpr int kKeyFrames = 4;
    struct Case {
        std::uint32_t recordSize;
        std::string reported;  // "" when any reason will do
    };
    const Case cases[] = {
        {0, "tile count 1048576 claims records of 0 bytes, but every record takes at least one"},
        {1, ""},
    };
    std::vector<std::uint8_t> file;
    const Zan::FileIOFactory previousReader = Zan::FileReaderFactory();
    const Zan::FileIOFactory previousWriter = Zan::FileWriterFactory();
    Zan::SetFileIOFactories([&file](const char*) -> Zan::IFileIO* { return new Zan::MemoryFileIO(file); },
                            [](const char*) -> Zan::IFileIO* { return nullptr; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.recordSize);
        std::vector<Member> keys;
        for (int i = 0; i < kKeyFrames; ++i)
            keys.push_back(MakeMember("KeyFrame", KeyFrameRecord(MakeMember("Map2DLayout", TileRecord(kTiles, c.recordSize, 0)))));
        file = DocumentFile(DocumentRecord({MakeMember("Layer", LayerRecord(keys))}));
        file.resize(file.size() + kTiles);
        testing::internal::CaptureStderr();
        bool loaded = true;
        {
            Zan::ZanData document;
            loaded = document.LoadFile("tiles.zan", false);
        }
        Orrery::FlushScriptErrors();
        const std::string reported = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(loaded);
        if (!c.reported.empty()) {
            EXPECT_NE(reported.find("vireo: loading document \"tiles.zan\" failed: " + c.reported), std::string::npos)
                << reported;
        }
    }
    Zan::SetFileIOFactories(previousReader, previousWriter);
}

}  // namespace
