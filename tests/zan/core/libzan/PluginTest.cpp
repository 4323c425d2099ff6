#include "core/files/PackageFileSystem.h"
#include "host/win32/Library.h"
#include "tests/core/files/ArchiveFixture.h"
#include "support/zan/HostMachine.h"
#include "zan/core/io/FileIO.h"
#include "zan/core/libzan/ScriptAPI.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;
using Zan::Testing::HostMachine;

// A scratch game folder (the current folder) holding copies of the test plugins under plugins/,
// a copy outside it beside the folder, and a machine whose libzan host loads them.
class PluginTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        game_ = scratch_.Path() / "game";
        fs::create_directories(game_ / "plugins");
        const fs::path built = fs::path(VIREO_BINARY_DIR) / "tests" / "plugins";
        for (const char* name : {"counting.so", "bare.so"})
            fs::copy_file(built / name, game_ / "plugins" / name);
        fs::copy_file(built / "counting.so", scratch_.Path() / "outside.so");
        here_ = std::make_unique<Fixture::CurrentDirectory>(game_);
        machine_ = std::make_unique<HostMachine>();
    }
    void TearDown() override
    {
        machine_.reset();
        here_.reset();
    }

    std::string Run(const std::string& source) { return machine_->Run(source); }
    Zan::ScriptAPI& Host() { return machine_->Host(); }
    int Count(const char* name)
    {
        int value = 0;
        Host().GetIntValue(name, &value);
        return value;
    }
    std::size_t Plugins() { return Host().Plugins().size(); }

    // A number the plugin at path exports, read through a handle of the test's own (which keeps
    // the library loaded after the host has let it go).
    int* Exported(const char* path, const char* name)
    {
        HMODULE module = Host::LoadLibraryA(path);
        EXPECT_NE(module, nullptr) << path;
        kept_.push_back(module);
        return reinterpret_cast<int*>(Host::GetProcAddress(module, name));
    }
    ~PluginTest() override
    {
        for (HMODULE module : kept_)
            Host::FreeLibrary(module);
    }

    Fixture::TempFolder scratch_;
    fs::path game_;
    std::unique_ptr<Fixture::CurrentDirectory> here_;
    std::unique_ptr<HostMachine> machine_;
    std::vector<HMODULE> kept_;
};

TEST_F(PluginTest, PathsOutsideTheGameFolderAndBadArgumentsAreRefused)
{
    fs::create_symlink(scratch_.Path() / "outside.so", game_ / "link.so");
    const std::string outside = (scratch_.Path() / "outside.so").string();
    struct Case {
        std::string call;
        std::string error;
    };
    const Case cases[] = {
        {"libzan.LoadPlugin()", "Faild to load plugin. Invalid arguments."},
        {"libzan.LoadPlugin(\"a\", \"b\")", "Faild to load plugin. Invalid arguments."},
        {"libzan.LoadPlugin(5)", "Faild to load plugin. []"},
        {"libzan.LoadPlugin(\"plugins/none.so\")", "Faild to load plugin. [plugins/none.so]"},
        {"libzan.LoadPlugin(\"../outside.so\")", "Faild to load plugin. [../outside.so]"},
        {"libzan.LoadPlugin(\"plugins\\\\..\\\\..\\\\outside.so\")", "Faild to load plugin. [plugins\\..\\..\\outside.so]"},
        {"libzan.LoadPlugin(\"" + outside + "\")", "Faild to load plugin. [" + outside + "]"},
        {"libzan.LoadPlugin(\"link.so\")", "Faild to load plugin. [link.so]"},
        // A bare name never reaches the system's library search.
        {"libzan.LoadPlugin(\"libc.so.6\")", "Faild to load plugin. [libc.so.6]"},
        {"libzan.LoadPlugin(\"counting.so\")", "Faild to load plugin. [counting.so]"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Run(c.call), c.error) << c.call;
    EXPECT_EQ(Plugins(), 0u);
    EXPECT_EQ(Count("plugin.init"), 0);

    // Inside the folder: relative with either separator, and absolute.
    const std::string inside = (game_ / "plugins" / "counting.so").string();
    EXPECT_EQ(Run("::a <- libzan.LoadPlugin(\"plugins\\\\counting.so\");"
                  "::b <- libzan.LoadPlugin(\"" + inside + "\");"
                  "assert(typeof a.instance == \"instance\");"),
              "");
    EXPECT_EQ(Plugins(), 2u);
    EXPECT_EQ(Count("plugin.init"), 2);
    EXPECT_EQ(Count("plugin.arguments"), 2);
}

TEST_F(PluginTest, AStoredTableKeepsThePluginTicking)
{
    int* releases = Exported("plugins/counting.so", "plugin_release_calls");
    ASSERT_NE(releases, nullptr);
    ASSERT_EQ(Run("::p <- libzan.LoadPlugin(\"plugins/counting.so\");"), "");
    for (int tick = 0; tick < 3; ++tick)
        Host().Update();
    EXPECT_EQ(Count("plugin.update"), 3);
    EXPECT_EQ(Plugins(), 1u);
    // Dropped: one more call in the next update, then gone and released once.
    ASSERT_EQ(Run("::p = null;"), "");
    Host().Update();
    EXPECT_EQ(Count("plugin.update"), 4);
    EXPECT_EQ(Plugins(), 0u);
    EXPECT_EQ(*releases, 1);
    Host().Update();
    EXPECT_EQ(Count("plugin.update"), 4);
    EXPECT_EQ(*releases, 1);
}

TEST_F(PluginTest, ClearPluginThenLoadPluginInOneTick)
{
    int* releases = Exported("plugins/counting.so", "plugin_release_calls");
    ASSERT_EQ(Run("::p <- libzan.LoadPlugin(\"plugins/counting.so\");"), "");
    Host().Update();
    EXPECT_EQ(Count("plugin.update"), 1);
    ASSERT_EQ(Run("libzan.ClearPlugin(); ::q <- libzan.LoadPlugin(\"plugins/counting.so\");"), "");
    EXPECT_EQ(Plugins(), 2u);
    Host().Update();
    EXPECT_EQ(Count("plugin.update"), 2);  // the first plugin once more, then every one dropped
    EXPECT_EQ(Plugins(), 0u);
    EXPECT_EQ(Run("::p = null; ::q = null;"), "");
    EXPECT_EQ(*releases, 2);
    // With no plugins the request is only cleared.
    ASSERT_EQ(Run("libzan.ClearPlugin();"), "");
    Host().Update();
    ASSERT_EQ(Run("::p <- libzan.LoadPlugin(\"plugins/counting.so\");"), "");
    Host().Update();
    EXPECT_EQ(Plugins(), 1u);
}

// The counting plugin's init_instance and release_instance run the root functions plugin_init
// and plugin_release: what those call on libzan works as from any other script.
TEST_F(PluginTest, ScriptsRunByAPluginsEntryPointsMayLoadAndClearPlugins)
{
    int* bareUpdates = Exported("plugins/bare.so", "bare_updates");
    ASSERT_NE(bareUpdates, nullptr);
    // Loads inside init_instance: the plugin it loads first, then itself, each once.
    ASSERT_EQ(Run("::inner <- null;"
                  "function plugin_init() { if (::inner == null) ::inner = libzan.LoadPlugin(\"plugins/bare.so\"); }"
                  "::outer <- libzan.LoadPlugin(\"plugins/counting.so\");"
                  "assert(typeof inner.instance == \"instance\" && typeof outer.instance == \"instance\");"),
              "");
    EXPECT_EQ(Plugins(), 2u);
    Host().Update();
    EXPECT_EQ(*bareUpdates, 1);
    EXPECT_EQ(Count("plugin.update"), 1);

    // A plugin nesting loads of itself, three deep.
    ASSERT_EQ(Run("::depth <- 0; ::nested <- [];"
                  "function plugin_init() { if (++::depth < 3) ::nested.append(libzan.LoadPlugin(\"plugins/counting.so\")); }"
                  "::nested.append(libzan.LoadPlugin(\"plugins/counting.so\"));"),
              "");
    EXPECT_EQ(Count("plugin.init"), 4);
    EXPECT_EQ(Plugins(), 5u);

    // ClearPlugin inside init_instance: the next update drops every plugin, the new one included.
    ASSERT_EQ(Run("function plugin_init() { libzan.ClearPlugin(); }"
                  "::cleared <- libzan.LoadPlugin(\"plugins/counting.so\");"),
              "");
    EXPECT_EQ(Plugins(), 6u);
    Host().Update();
    EXPECT_EQ(Plugins(), 0u);

    // release_instance loading a plugin while the dead ones are dropped.
    ASSERT_EQ(Run("::plugin_init = null; ::later <- null;"
                  "function plugin_release() { if (::later == null) ::later = libzan.LoadPlugin(\"plugins/bare.so\"); }"
                  "::dropped <- libzan.LoadPlugin(\"plugins/counting.so\");"),
              "");
    Host().Update();
    ASSERT_EQ(Run("::dropped = null;"), "");
    Host().Update();
    EXPECT_EQ(Run("assert(typeof later.instance == \"instance\");"), "");
    EXPECT_EQ(Plugins(), 1u);
    const int before = *bareUpdates;
    Host().Update();
    EXPECT_EQ(*bareUpdates, before + 1);
    EXPECT_EQ(Count("plugin.hook_failed"), 0);
}

TEST_F(PluginTest, APluginWithoutInitInstanceStays)
{
    int* updates = Exported("plugins/bare.so", "bare_updates");
    ASSERT_NE(updates, nullptr);
    ASSERT_EQ(Run("::b <- libzan.LoadPlugin(\"plugins/bare.so\");"), "");
    Host().Update();
    Host().Update();
    EXPECT_EQ(Plugins(), 1u);
    EXPECT_EQ(*updates, 2);
}

TEST_F(PluginTest, ShutdownReleasesOnce)
{
    // A second copy of the library (its own statics) for a child environment's plugin.
    fs::copy_file(game_ / "plugins" / "counting.so", game_ / "plugins" / "child.so");
    int* releases = Exported("plugins/counting.so", "plugin_release_calls");
    int* childReleases = Exported("plugins/child.so", "plugin_release_calls");
    ASSERT_EQ(Run("::p <- libzan.LoadPlugin(\"plugins/counting.so\"); ::env <- libzan.CreateEnv();"
                  "::c <- env.LoadPlugin(\"plugins/child.so\");"),
              "");
    Host().Update();
    ASSERT_EQ(Run("env.Update();"), "");
    EXPECT_EQ(*releases + *childReleases, 0);
    Host().Clear();
    EXPECT_EQ(*releases, 1);
    EXPECT_EQ(*childReleases, 1);
    machine_.reset();  // the machine closes, the host finalises and goes
    EXPECT_EQ(*releases, 1);
    EXPECT_EQ(*childReleases, 1);
}

TEST_F(PluginTest, ArchivedPluginsLoadOnlyWithTheMemorySwitch)
{
    const Fixture::Bytes image = Fixture::ReadFile((game_ / "plugins" / "counting.so").string());
    Fixture::WriteArchive("vireo.pak", {Fixture::Member("data/plugin.so", image)});
    const Zan::FileIOFactory readers = Zan::FileReaderFactory();
    const Zan::FileIOFactory writers = Zan::FileWriterFactory();
    Zan::InstallApplicationFileIO();
    GX4::PackageFileSystem archives;
    ASSERT_TRUE(archives.Open("vireo.pak"));
    GX4::SetPackageFileSystem(&archives);

    EXPECT_EQ(Run("libzan.LoadPlugin(\"data/plugin.so\");"), "Faild to load plugin. [data/plugin.so]");
    Host().SetMemoryLoad(true);
    EXPECT_EQ(Run("::p <- libzan.LoadPlugin(\"data\\\\plugin.so\");"), "");
    EXPECT_EQ(Run("libzan.LoadPlugin(\"data/none.so\");"), "Faild to load plugin. [data/none.so]");
    Host().Update();
    EXPECT_EQ(Count("plugin.init"), 1);
    EXPECT_EQ(Count("plugin.factories"), 1);  // the application's reader and writer factories
    EXPECT_EQ(Count("plugin.update"), 1);
    Host().Clear();
    EXPECT_EQ(Count("plugin.release"), 1);

    GX4::SetPackageFileSystem(nullptr);
    Zan::SetFileIOFactories(readers, writers);
}

TEST_F(PluginTest, FunctionsKeptPastClearFindNoHost)
{
    ASSERT_EQ(Run("::kept <- {LoadPlugin = libzan.LoadPlugin, ClearPlugin = libzan.ClearPlugin};"), "");
    Host().Clear();
    EXPECT_EQ(Run("kept.ClearPlugin();"), "Faild to libzan::ClearPlugin. Invalid VM.");
    EXPECT_EQ(Run("kept.LoadPlugin(\"plugins/counting.so\");"), "Faild to load plugin. [plugins/counting.so]");
}

}  // namespace
