#pragma once

#include <chrono>
#include <exception>
#include <string>

namespace Orrery {

// Script errors for the game's developer, on standard error. Reporting changes nothing else:
// the caller goes on with the failure result it had before.
//
// An error text equal to the one reported just before is counted instead of printed (an update
// function failing every tick would otherwise print 60 times a second): the count is printed
// once a second while the error repeats, when another error comes and at Flush.
//
// Threads: any; one lock around the whole log.

// "vireo: <where> failed: <message>", then the call stack when the error carries one (a
// Sqrat::Exception of a failed script call).
void ReportScriptError(const std::string& where, const std::exception& error);
void ReportScriptError(const std::string& where, const std::string& message, const std::string& detail = "");

// Prints the count of repeats not yet printed.
void FlushScriptErrors();

// The log itself, with its clock given, for tests.
class ScriptErrorLog {
public:
    using Clock = std::chrono::steady_clock;
    using Writer = void (*)(const std::string& text);

    explicit ScriptErrorLog(Writer writer) : writer_(writer) {}

    void Report(const std::string& text, Clock::time_point now);
    void Flush();

private:
    void WriteRepeats();

    Writer writer_;
    std::string last_;       // the text last reported
    std::string lastFirstLine_;
    long long repeats_ = 0;  // reports of last_ since it was last printed
    Clock::time_point lastPrinted_{};
};

}  // namespace Orrery
