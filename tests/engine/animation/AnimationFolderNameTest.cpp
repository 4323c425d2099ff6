// A property whose texture name names a folder of pictures finds it however the folder is
// written: with or without a trailing separator after a character whose second byte is 0x5C
// (表 95 5C, ソ 83 5C), with backslashes, and behind "./" in the archive. Loose folders and the
// same folders packed in an archive both answer.

#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "host/text/TextCodec.h"
#include "tests/engine/animation/AnimationFixture.h"

namespace EngineTests {
namespace {

struct FolderCase {
    const char* label;
    std::string folder;  // code page 932
};

void PrintTo(const FolderCase& c, std::ostream* out) { *out << c.label; }

// A verbatim script literal: its bytes are taken as they stand, the 0x5C second bytes included.
std::string Verbatim(const std::string& text)
{
    return "@\"" + text + "\"";
}

class AnimationFolderNameTest : public AnimationFixture,
                                public ::testing::WithParamInterface<std::tuple<FolderCase, Storage>> {};

TEST_P(AnimationFolderNameTest, TextureNameFindsThePictureFolder)
{
    const auto& [name, storage] = GetParam();
    const std::string disk = storage == Storage::kDisk ? Host::Cp932ToUtf8(name.folder) : name.folder;
    const std::string data = Place(storage, {{disk + "/a.png", SheetPng(16, 8, 16, 8)},
                                             {disk + "/b.png", SheetPng(16, 8, 16, 8)}});
    std::vector<std::string> forms = {data + name.folder, data + name.folder + "/", data + name.folder + "\\"};
    if (storage == Storage::kArchive)
        forms.insert(forms.end(), {"./" + data + name.folder, "./" + data + name.folder + "/",
                                   ".\\" + data + name.folder + "\\"});
    for (std::size_t i = 0; i < forms.size(); ++i) {
        SCOPED_TRACE(forms[i]);
        Run("set <- orrery.AnimationSet2D(); p <- orrery.Animation2DProperty(); p.texture_name = " + Verbatim(forms[i]) +
            "; p.frame = [1, 2]; p.id = 1; ok <- set.Create(p);");
        EXPECT_TRUE(Engine().Evaluate("ok").Cast<bool>());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Folders, AnimationFolderNameTest,
    ::testing::Combine(::testing::Values(FolderCase{"Hyou", "\x95\x5C"}, FolderCase{"So", "\x83\x5C"},
                                         FolderCase{"Po", "\x83\x7C"}, FolderCase{"A", "\x82\xA0"},
                                         FolderCase{"Plain", "x"}),
                       ::testing::Values(Storage::kDisk, Storage::kArchive)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).label) + "_" + StorageName(std::get<1>(info.param));
    });

}  // namespace
}  // namespace EngineTests
