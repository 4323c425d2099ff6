/*
 * Checks GetUserNameA's size reporting, with a buffer that is too short, and that a clipboard read
 * fails and clears the text when no video system is up.
 */
#include "host/os/Clipboard.h"
#include "host/os/UserName.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(GetUserNameA, ReportsTheSizeWhenTheBufferIsShort)
{
    char name[256] = {};
    DWORD size = sizeof name;
    ASSERT_TRUE(GetUserNameA(name, &size));
    EXPECT_EQ(size, std::string(name).size() + 1);
    char small[1] = {};
    DWORD smallSize = sizeof small;
    EXPECT_FALSE(GetUserNameA(small, &smallSize));
    // On failure the needed size, terminating NUL included, is written back to the size argument.
    EXPECT_EQ(smallSize, size);
}

TEST(GetClipboardText, NoVideoSystemMeansNoText)
{
    std::string text = "old";
    EXPECT_FALSE(Host::GetClipboardText(text));
    EXPECT_EQ(text, "");
}

}  // namespace
