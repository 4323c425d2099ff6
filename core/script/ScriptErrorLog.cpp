/*
 * Writes script error reports to standard error through one process-wide log, guarded by a mutex.
 * A text equal to the previous one is only counted. The count comes out later as the previous
 * text's first line with "(N more times)".
 */
#include "core/script/ScriptErrorLog.h"

#include "core/script/bind/Exception.h"

#include <cstdio>
#include <mutex>

namespace Orrery {
namespace {

constexpr auto kRepeatInterval = std::chrono::seconds(1);

void WriteToStandardError(const std::string& text)
{
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

std::mutex gLogMutex;

ScriptErrorLog& ProcessLog()
{
    // Made on first use; callers hold gLogMutex, since the log takes no lock of its own.
    static ScriptErrorLog log(&WriteToStandardError);
    return log;
}

}  // namespace

void ScriptErrorLog::Report(const std::string& text, Clock::time_point now)
{
    if (text == last_) {
        ++repeats_;
        // While a text repeats, its count is printed at most once per interval: 60 repeats a
        // second print about one line a second.
        if (now - lastPrinted_ >= kRepeatInterval) {
            WriteRepeats();
            lastPrinted_ = now;
        }
        return;
    }
    WriteRepeats();
    last_ = text;
    // Only the first line is kept, so a repeat line leaves out the call stack.
    lastFirstLine_ = text.substr(0, text.find('\n'));
    lastPrinted_ = now;
    writer_(text);
}

void ScriptErrorLog::Flush()
{
    WriteRepeats();
}

void ScriptErrorLog::WriteRepeats()
{
    if (repeats_ == 0)
        return;
    writer_(lastFirstLine_ + " (" + std::to_string(repeats_) + (repeats_ == 1 ? " more time)\n" : " more times)\n"));
    repeats_ = 0;
}

void ReportScriptError(const std::string& where, const std::string& message, const std::string& detail)
{
    std::string text = "vireo: " + where + " failed: " + message + "\n";
    if (!detail.empty()) {
        text += detail;
        if (text.back() != '\n')
            text += '\n';
    }
    std::lock_guard lock(gLogMutex);
    ProcessLog().Report(text, ScriptErrorLog::Clock::now());
}

void ReportScriptError(const std::string& where, const std::exception& error)
{
    const auto* scriptError = dynamic_cast<const Sqrat::Exception*>(&error);
    ReportScriptError(where, error.what(), scriptError != nullptr ? scriptError->CallStack() : std::string());
}

void FlushScriptErrors()
{
    std::lock_guard lock(gLogMutex);
    ProcessLog().Flush();
}

}  // namespace Orrery
