#pragma once

// The watcher tests' fixture: a watched folder of its own, a handler that gathers every change
// (and can hold the watch thread), and helpers that run commands and show changes as text.

#include "host/watch/DirectoryChangeWatcher.h"

#include "host/files/ReplaceFile.h"
#include "tests/support/TimingFactor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace WatchTest {

namespace fs = std::filesystem;
using Action = Host::DirectoryChangeWatcher::Action;
using Change = Host::DirectoryChangeWatcher::Change;


inline void RunShell(const fs::path& folder, const std::string& command);
inline std::string InFolders(std::string command, const fs::path& watched, const fs::path& outside);

class DirectoryChangeWatcherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root_ = fs::temp_directory_path() / ("vireo-watch-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    void TearDown() override
    {
        watcher_.Stop();
        fs::remove_all(root_);
    }

    bool Start() { return Start(root_); }
    bool Start(const fs::path& folder)
    {
        return watcher_.Start(folder.string(), [this](const std::vector<Change>& batch) {
            std::unique_lock lock(mutex_);
            watchThread_ = static_cast<int>(::gettid());
            holding_ = hold_;
            arrived_.notify_all();
            arrived_.wait(lock, [this] { return !hold_; });
            holding_ = false;
            changes_.insert(changes_.end(), batch.begin(), batch.end());
            arrived_.notify_all();
        });
    }

    // Waits until a change with this action and name has arrived; returns every change so far.
    std::vector<Change> WaitFor(Action action, const std::string& name)
    {
        std::unique_lock lock(mutex_);
        std::size_t looked = 0;
        arrived_.wait_for(lock, TestSupport::Scaled(std::chrono::seconds(30)), [&] {
            for (; looked < changes_.size(); ++looked)
                if (changes_[looked].action == action && changes_[looked].name == name)
                    return true;
            return false;
        });
        return changes_;
    }

    static bool Has(const std::vector<Change>& changes, Action action, const std::string& name)
    {
        for (const Change& c : changes)
            if (c.action == action && c.name == name)
                return true;
        return false;
    }

    // Holds the watch thread in the handler while more changes are made than the system's queue
    // holds, so that it overflows. False when the queue is too large to fill in a test.
    bool OverflowTheQueue()
    {
        long queued = 0;
        std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> queued;
        if (queued <= 0 || queued > 200000)
            return false;
        {
            std::lock_guard lock(mutex_);
            hold_ = true;
        }
        fs::create_directory(root_ / "first");
        // A file made is two changes (made and closed), beyond what the watch thread read before
        // the handler held it.
        const long files = queued / 2 + queued / 8;
        for (long i = 0; i <= files; ++i)
            std::ofstream(root_ / ("d" + std::to_string(i)));
        std::lock_guard lock(mutex_);
        hold_ = false;
        arrived_.notify_all();
        return true;
    }

    // Runs the command beside the watched folder ("W" it, "O" outside); none: overflows the
    // system's queue instead. False when the queue is too large to overflow.
    bool MakeChanges(const char* command, const fs::path& outside)
    {
        if (command == nullptr)
            return OverflowTheQueue();
        RunShell(root_.parent_path(), InFolders(command, root_, outside));
        return true;
    }

    // Holds the watch thread in the handler, as a program stopped or descheduled is held: a folder
    // "hold" is made in the watched folder, and once its batch is in the handler nothing more is read until Release.
    void Hold() { Hold(root_); }
    void Hold(const fs::path& watched)
    {
        {
            std::lock_guard lock(mutex_);
            hold_ = true;
        }
        fs::create_directory(watched / "hold");
        std::unique_lock lock(mutex_);
        ASSERT_TRUE(arrived_.wait_for(lock, TestSupport::Scaled(std::chrono::seconds(30)), [this] { return holding_; }));
    }
    void Release()
    {
        std::lock_guard lock(mutex_);
        hold_ = false;
        arrived_.notify_all();
    }

    fs::path root_;
    Host::DirectoryChangeWatcher watcher_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<Change> changes_;
    bool hold_ = false;
    bool holding_ = false;
    // The watch thread, as the system numbers it, once the handler ran.
    int watchThread_ = 0;
};

// Runs a shell command in a child process, in the watched folder.
inline void RunShell(const fs::path& folder, const std::string& command)
{
    const std::string line = "cd '" + folder.string() + "' && " + command;
    ASSERT_EQ(std::system(line.c_str()), 0) << line;
}

// Every change as "Kind:name;", up to (not including) the marker folder's Added.
inline std::string Before(const std::vector<Change>& changes, const std::string& marker)
{
    static const char* const kKinds[] = {"", "Added", "Removed", "Modified", "OldName", "NewName"};
    std::string text;
    for (const Change& c : changes) {
        if (c.action == Action::Added && c.name == marker)
            return text;
        text += std::string(kKinds[static_cast<int>(c.action)]) + ":" + c.name + ";";
    }
    return text + "(no marker)";
}

inline bool Save(const fs::path& path, const std::string& bytes)
{
    return Host::ReplaceFileWhole(path.string(), bytes.data(), bytes.size());
}

inline std::string InFolders(std::string command, const fs::path& watched, const fs::path& outside)
{
    std::string out;
    for (const char c : command) {
        if (c == 'W')
            out += "'" + watched.string() + "'";
        else if (c == 'O')
            out += "'" + outside.string() + "'";
        else
            out += c;
    }
    return out;
}

inline std::string InPaths(const std::string& command, const std::map<char, fs::path>& paths)
{
    std::string out;
    for (const char c : command) {
        const auto it = paths.find(c);
        out += it == paths.end() ? std::string(1, c) : "'" + it->second.string() + "'";
    }
    return out;
}

// Every change after the first Added of from, up to the marker's Added, as "Kind:name;".
// The masks of every watch of every inotify queue the process holds, in hex, as the system
// shows them.
inline std::vector<unsigned> WatchMasks()
{
    std::vector<unsigned> masks;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (fs::read_symlink(entry.path(), error).string() != "anon_inode:inotify")
            continue;
        std::ifstream info("/proc/self/fdinfo/" + entry.path().filename().string());
        std::string line;
        while (std::getline(info, line)) {
            const std::string::size_type at = line.find(" mask:");
            if (line.rfind("inotify wd:", 0) == 0 && at != std::string::npos)
                masks.push_back(static_cast<unsigned>(std::stoul(line.substr(at + 6), nullptr, 16)));
        }
    }
    return masks;
}

// Every name below folder as a script is given it (backslash separators).
inline std::set<std::string> Tree(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        std::string name = entry.path().lexically_relative(folder).string();
        std::replace(name.begin(), name.end(), '/', '\\');
        names.insert(name);
    }
    return names;
}

// Replays changes over the names held at first: what each change says of a name it was never
// given (or of one it holds already, for an Added or a NewName), as "Kind:name;". Leaves held
// as the names held at the end.
inline std::string HistoryFaults(const std::vector<Change>& changes, std::set<std::string>& held)
{
    static const char* const kKinds[] = {"", "Added", "Removed", "Modified", "OldName", "NewName"};
    std::string faults;
    const auto fault = [&](const Change& c) { faults += std::string(kKinds[static_cast<int>(c.action)]) + ":" + c.name + ";"; };
    const auto below = [](const std::string& name, const std::string& folder) {
        return name.compare(0, folder.size() + 1, folder + "\\") == 0;
    };
    std::string oldName;
    for (const Change& c : changes) {
        const bool holds = held.count(c.name) != 0;
        switch (c.action) {
        case Action::Added:
            if (holds)
                fault(c);
            held.insert(c.name);
            break;
        case Action::Removed:
            if (!holds)
                fault(c);
            std::erase_if(held, [&](const std::string& n) { return n == c.name || below(n, c.name); });
            break;
        case Action::Modified:
            if (!holds)
                fault(c);
            break;
        case Action::OldName:
            if (!holds)
                fault(c);
            oldName = c.name;
            break;
        case Action::NewName: {
            if (holds)
                fault(c);
            std::set<std::string> moved;
            for (auto it = held.begin(); it != held.end();) {
                if (*it == oldName || below(*it, oldName)) {
                    moved.insert(c.name + it->substr(oldName.size()));
                    it = held.erase(it);
                } else {
                    ++it;
                }
            }
            held.insert(c.name);
            held.merge(moved);
            break;
        }
        }
    }
    return faults;
}

inline std::string Between(const std::vector<Change>& changes, const std::string& from, const std::string& marker)
{
    for (std::size_t i = 0; i < changes.size(); ++i) {
        if (changes[i].action == Action::Added && changes[i].name == from) {
            const std::vector<Change> after(changes.begin() + static_cast<std::ptrdiff_t>(i) + 1, changes.end());
            return Before(after, marker);
        }
    }
    return "(no " + from + ")";
}

}  // namespace WatchTest
