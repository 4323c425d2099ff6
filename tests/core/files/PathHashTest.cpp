#include "core/files/PathHash.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using GX4::HashDirectoryPath;
using GX4::HashFilePath;
using GX4::HashPath;

TEST(PathHash, ByteHashIsSignedFnv1)
{
    const char abc[] = "abc";
    EXPECT_EQ(GX4::HashBytes(abc, abc + 3), 0x439C2F4Bu);
    const unsigned char kana[] = {0x82, 0xA0};
    EXPECT_EQ(GX4::HashBytes(kana, kana + 2), 0x55770287u);
    EXPECT_EQ(GX4::HashBytes(abc, abc), 2166136261u);
}

TEST(PathHash, SpellingsOfOnePathShareAHash)
{
    const std::uint32_t h = HashPath(std::string("data/script/boot.nut"));
    ASSERT_NE(h, 0u);
    for (const char* form : {"DATA/SCRIPT/BOOT.NUT", "data\\script\\boot.nut", "./data/script/boot.nut",
                             ".\\Data\\Script\\Boot.nut"})
        EXPECT_EQ(HashFilePath(form), h) << form;
    // Only the file form drops "./".
    EXPECT_NE(HashPath(std::string("./data/script/boot.nut")), h);
}

TEST(PathHash, TrailBytesAreNeverRewritten)
{
    // 0x95 0x5C is one character whose trail byte looks like '\'; 0x83 0x41 has an 'A' trail.
    char buffer[8];
    const char sjis[] = "\x95\x5C\x83\x41Z/";
    GX4::NormalizePath(buffer, sjis, 6);
    EXPECT_EQ(std::string(buffer, 6), std::string("\x95\x5C\x83\x41z\\"));
    EXPECT_EQ(buffer[6], '\0');
    // A lead byte in the last position: the terminator overwrites the copied trail.
    GX4::NormalizePath(buffer, "a\x95", 2);
    EXPECT_EQ(std::string(buffer, 3), std::string("a\x95\0", 3));
    // The trail 0x5C is not a separator, so changing it to '/' changes the hash.
    EXPECT_NE(HashPath(std::string("\x95\x5C" "a")), HashPath(std::string("\x95/a")));
}

TEST(PathHash, LengthLimits)
{
    EXPECT_NE(HashPath(std::string(259, 'a')), 0u);
    EXPECT_EQ(HashPath(std::string(260, 'a')), 0u);
    EXPECT_EQ(HashPath(std::string()), 0u);
    EXPECT_EQ(HashFilePath(static_cast<const char*>(nullptr)), 0u);
    EXPECT_EQ(HashFilePath(""), 0u);
    EXPECT_EQ(HashDirectoryPath(std::string(260, 'a')), 0u);
    EXPECT_EQ(HashDirectoryPath(std::string()), 0u);
}

TEST(PathHash, QuestionMarkCarriesTheHash)
{
    EXPECT_EQ(HashPath(std::string("?\x01\x02\x03\x04whatever")), 0x04030201u);
    EXPECT_EQ(HashPath(std::string("?\xFF\xFF\xFF\x7F", 5)), 0x7FFFFFFFu);
    // Too short to carry four bytes.
    EXPECT_EQ(HashPath(std::string("?ab")), 0u);
}

TEST(PathHash, DirectoryHashIgnoresTrailingSeparatorAndCase)
{
    const std::uint32_t h = HashDirectoryPath(std::string("data\\script\\"));
    EXPECT_EQ(HashDirectoryPath(std::string("data/script")), h);
    EXPECT_EQ(HashDirectoryPath(std::string("DATA/Script/")), h);
    const char normalised[] = "data\\script\\";
    EXPECT_EQ(h, GX4::HashBytes(normalised, normalised + 12));
    // A file path never gains the separator.
    EXPECT_NE(HashPath(std::string("data/script")), h);
}

}  // namespace
