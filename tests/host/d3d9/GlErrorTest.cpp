/*
 * Checks that GL errors are caught and named: GlErrorLog::Take drains the recorded errors, and a
 * listener fails whichever test left one behind. The listener test reruns this binary in a child
 * process on a disabled test that leaves its error unreported, then reads the child's output and
 * exit status.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/wait.h>

#include "DeviceFixture.h"
#include "host/d3d9/D3D9TestHooks.h"
#include "host/glcheck/GlErrorLog.h"

namespace Host::Testing {
namespace {

class GlErrorTest : public DeviceFixture {};

TEST_F(GlErrorTest, ADeliberateInvalidEnumIsRecordedNamingTheCall)
{
    // Drains anything recorded by set-up or earlier tests, so exactly one error is expected next.
    GlErrorLog::Take();
    D3D9TestHooks::IssueInvalidGlEnum(device_);
    const std::vector<std::string> errors = GlErrorLog::Take();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("glEnable"), std::string::npos) << errors[0];
}

// Run only by the test below, in a child process: it leaves its error to the listener.
TEST_F(GlErrorTest, DISABLED_ErrorLeftForTheListener)
{
    D3D9TestHooks::IssueInvalidGlEnum(device_);
}

TEST(GlErrorListenerTest, FailsTheTestDuringWhichAGlErrorWasRecorded)
{
    // /proc/self/exe names this test binary on Linux; 2>&1 folds stderr into what popen reads.
    const std::string command = std::filesystem::read_symlink("/proc/self/exe").string() +
                                " --gtest_also_run_disabled_tests"
                                " --gtest_filter=GlErrorTest.DISABLED_ErrorLeftForTheListener 2>&1";
    FILE* child = popen(command.c_str(), "r");
    ASSERT_NE(child, nullptr);
    std::string output;
    char chunk[512];
    while (const std::size_t read = std::fread(chunk, 1, sizeof chunk, child))
        output.append(chunk, read);
    const int status = pclose(child);
    // WIFEXITED rules out a crash, so the non-zero status comes from the reported failure.
    ASSERT_TRUE(WIFEXITED(status)) << output;
    EXPECT_NE(WEXITSTATUS(status), 0) << output;
    EXPECT_NE(output.find("OpenGL error during the test"), std::string::npos) << output;
    EXPECT_NE(output.find("glEnable"), std::string::npos) << output;
    EXPECT_NE(output.find("[  FAILED  ] GlErrorTest.DISABLED_ErrorLeftForTheListener"), std::string::npos) << output;
}

}  // namespace
}  // namespace Host::Testing
