/*
 * Checks that the host's library loader returns a null module for anything but a regular file with
 * content: a named pipe (by bare and "./" name), a folder and an empty file. Each test runs inside
 * a fresh scratch folder that SetUp makes current and TearDown restores and removes.
 */
#include "host/win32/Library.h"

#include "tests/support/FifoCall.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {

namespace fs = std::filesystem;

// A scratch game folder, made the current folder for the test.
class LibraryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id plus a random number keep parallel runs from sharing or deleting each
        // other's folder.
        game_ = fs::temp_directory_path() /
                ("vireo-library-" + std::to_string(::getpid()) + "-" + std::to_string(std::random_device{}()));
        fs::create_directories(game_);
        before_ = fs::current_path();
        fs::current_path(game_);
    }
    void TearDown() override
    {
        // The old folder is restored before the scratch folder is removed, so the process is never
        // left in a deleted current folder.
        fs::current_path(before_);
        fs::remove_all(game_);
    }

    fs::path game_;
    fs::path before_;
};

TEST_F(LibraryTest, OnlyRegularFilesAreOpened)
{
    ASSERT_EQ(::mkfifo("pipe.so", 0600), 0);
    fs::create_directory("folder.so");
    std::ofstream("empty.so").close();
    for (const char* name : {"pipe.so", "./pipe.so", "folder.so", "empty.so"}) {
        const HMODULE module =
            TestSupport::CallBesideFifo((game_ / "pipe.so").string(), [name] { return Host::LoadLibraryA(name); });
        EXPECT_EQ(module, nullptr) << name;
        // Free only what was loaded, so one wrongly opened case does not keep its module through
        // the later names.
        if (module != nullptr)
            Host::FreeLibrary(module);
    }
}

}  // namespace
