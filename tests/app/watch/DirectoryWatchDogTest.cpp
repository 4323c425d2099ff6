/*
 * Checks that the directory watcher reports file system changes under a fresh temporary folder to
 * script callbacks during ticks. Each test makes a machine with a real system and registers the
 * watcher class, then appends entries to a script array named log. TickUntil ticks and reads that
 * log back as one string until an expected entry appears. Names are given relative to the watched
 * folder with a backslash between parts, as the expectations show.
 */
#include "app/watch/DirectoryWatchDog.h"

#include "core/script/bind/Sqrat.h"
#include "app/system/System.h"
#include "tests/app/support/OrreryMachine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A machine with a real system; the script keeps what its callbacks receive in "log" as
// "Kind:name" strings.
class DirectoryWatchDogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder is named after the process id and the test, so concurrent runs and different
        // tests never share one; clearing it first removes leftovers from an earlier run.
        root_ = fs::temp_directory_path() / ("vireo-watchdog-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_);
        system_ = Orrery::System::Create();
        system_->AttachScriptTable(machine_.Orrery());
        Orrery::RegisterDirectoryWatchDog(machine_.Orrery());
        machine_.Run("log <- [];");
    }

    void TearDown() override
    {
        // Script references are dropped while the machine is still open, and the system is
        // released before the machine is closed.
        machine_.Run("watcher <- null; log <- null;");
        system_->Release();
        machine_.Close();
        fs::remove_all(root_);
    }

    void StartWatching(const std::string& callbacks)
    {
        machine_.Run("watcher <- orrery.DirectoryWatchDog();" + callbacks + "watcher.Init(\"" +
                     root_.string() + "\");");
    }

    // Ticks until the log holds entry or a few seconds pass; returns the log as one string.
    std::string TickUntil(const std::string& entry)
    {
        std::string log;
        // 300 tries with 10 ms sleeps give roughly three seconds plus tick time, and the loop
        // stops at the first tick whose log holds entry.
        for (int i = 0; i < 300; ++i) {
            system_->Update();
            log = Log();
            if (log.find(entry) != std::string::npos)
                break;
            std::this_thread::sleep_for(10ms);
        }
        return log;
    }

    std::string Log()
    {
        // Every entry is followed by ";", so "Added:a" reads back as "Added:a;", and an empty log
        // reads back as an empty string.
        machine_.Run("joined <- \"\"; foreach (e in log) joined += e + \";\";");
        const Sqrat::Object joined = machine_.Evaluate("joined");
        return joined.Cast<std::string>();
    }

    fs::path root_;
    OrreryMachine machine_;
    std::shared_ptr<Orrery::System> system_;
};

const char* kAllCallbacks =
    "watcher.Added = function(n) { log.append(\"Added:\" + n); };"
    "watcher.Removed = function(n) { log.append(\"Removed:\" + n); };"
    "watcher.Modifed = function(n) { log.append(\"Modifed:\" + n); };"
    "watcher.OldName = function(n) { log.append(\"OldName:\" + n); };"
    "watcher.NewName = function(n) { log.append(\"NewName:\" + n); };";

TEST_F(DirectoryWatchDogTest, ChangesReachTheScriptOnTheTick)
{
    StartWatching(kAllCallbacks);
    fs::create_directories(root_ / "sub");
    // The file is written only after the folder's Added has arrived, so the file's events come
    // after it.
    TickUntil("Added:sub;");
    std::ofstream(root_ / "sub" / "x.txt") << "data";
    EXPECT_NE(TickUntil("Added:sub\\x.txt;").find("Added:sub\\x.txt;"), std::string::npos);
    EXPECT_NE(TickUntil("Modifed:sub\\x.txt;").find("Modifed:sub\\x.txt;"), std::string::npos);

    fs::rename(root_ / "sub" / "x.txt", root_ / "sub" / "y.txt");
    const std::string log = TickUntil("NewName:sub\\y.txt;");
    // A rename is expected as OldName immediately followed by NewName, with no entry between them.
    EXPECT_NE(log.find("OldName:sub\\x.txt;NewName:sub\\y.txt;"), std::string::npos) << log;

    fs::remove(root_ / "sub" / "y.txt");
    EXPECT_NE(TickUntil("Removed:sub\\y.txt;").find("Removed:sub\\y.txt;"), std::string::npos);
}

TEST_F(DirectoryWatchDogTest, UnsetCallbacksAreSkippedAndBadOnesDoNotStopTheOthers)
{
    // Added takes no parameter, so calling it with a name fails; Modifed is still expected to log,
    // and the callbacks left unset add nothing.
    StartWatching(
        "watcher.Added = function() { log.append(\"never\"); };"  // wrong parameter count
        "watcher.Modifed = function(n) { log.append(\"Modifed:\" + n); };");
    std::ofstream(root_ / "a.txt") << "a";
    const std::string log = TickUntil("Modifed:a.txt;");
    EXPECT_NE(log.find("Modifed:a.txt;"), std::string::npos);
    EXPECT_EQ(log.find("never"), std::string::npos);
}

TEST_F(DirectoryWatchDogTest, MissingDirectoryStaysIdle)
{
    // Init on a folder that does not exist leaves the watcher idle: ticks run, and nothing is
    // logged.
    machine_.Run("watcher <- orrery.DirectoryWatchDog(); watcher.Init(\"" + (root_ / "missing").string() + "\");");
    for (int i = 0; i < 5; ++i)
        system_->Update();
    EXPECT_EQ(Log(), "");
}

TEST_F(DirectoryWatchDogTest, DroppingTheWatcherWithPendingDeliveriesIsSafe)
{
    // The signal's slot count before watching is the baseline, and it rises while a change waits
    // for a tick.
    const std::size_t idle = system_->GetUpdateSignal()->num_slots();
    StartWatching(kAllCallbacks);
    for (int i = 0; i < 50; ++i)
        std::ofstream(root_ / ("f" + std::to_string(i))) << i;
    // Changes handed to the game thread wait for the next tick.
    for (int i = 0; i < 300 && system_->GetUpdateSignal()->num_slots() == idle; ++i)
        std::this_thread::sleep_for(10ms);
    ASSERT_GT(system_->GetUpdateSignal()->num_slots(), idle);

    HSQUIRRELVM v = machine_.Vm();
    // The instance is read through the script value on the stack, and only a weak pointer is kept,
    // so the test adds no owner.
    sq_pushobject(v, machine_.Evaluate("watcher").GetObject());
    std::weak_ptr<Orrery::DirectoryWatchDog> dropped = Sqrat::GetSharedInstance<Orrery::DirectoryWatchDog>(v, -1);
    sq_poptop(v);
    machine_.Run("watcher = null;");
    sq_collectgarbage(v);
    // After the script reference is dropped and garbage is collected, the watcher is expected gone
    // even though deliveries were waiting for it.
    ASSERT_TRUE(dropped.expired());
    dropped.reset();

    // A watcher made now may take the dropped one's memory: the class's pool hands its last freed
    // slot out first, and the slot is free unless something still holds the dropped watcher, if
    // only weakly. A delivery that pointed there plainly would reach this one, which watches
    // nothing.
    machine_.Run("intruder <- orrery.DirectoryWatchDog();"
                 "intruder.Added = function(n) { log.append(\"intruder:\" + n); };"
                 "intruder.Modifed = function(n) { log.append(\"intruder:\" + n); };");
    // The waiting deliveries come due on these ticks, and none may be logged under the intruder's
    // callbacks.
    for (int i = 0; i < 5; ++i)
        system_->Update();
    EXPECT_EQ(Log(), "");
    // The slot count is back at the baseline, so no waiting delivery is left connected.
    EXPECT_EQ(system_->GetUpdateSignal()->num_slots(), idle);
    machine_.Run("intruder <- null;");
}

}  // namespace
