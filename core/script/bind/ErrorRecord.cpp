/*
 * Records where script errors came from: an error handler walks the unwinding call stack into a
 * text report, and a compile-error handler formats the source place, both storing their text in
 * the machine's MachineData. InstallErrorRecorders must run before the errors it is to catch. The
 * Take functions hand out the last record and clear it, answering empty when v has no MachineData.
 */
#include "core/script/bind/ErrorRecord.h"

#include "core/script/bind/MachineData.h"

#include <cstdio>

namespace Sqrat {
namespace {

// Runaway recursion unwinds thousands of frames; the innermost ones tell what went wrong.
constexpr SQInteger kMaxReportedFrames = 20;
constexpr const char* kRule = "================\n";

// Runs as the machine's error handler while the error unwinds; the error value is at stack index
// 2.
SQInteger RecordCallStack(HSQUIRRELVM v)
{
    std::string report = kRule;
    report += "CallStack\n";
    // Level 0 is this handler.
    SQInteger level = 1;
    SQStackInfos frame;
    char line[1024];
    // The loop keeps walking past the limit only to count frames, so the tail note can tell how
    // many were left out.
    for (; SQ_SUCCEEDED(sq_stackinfos(v, level, &frame)); ++level) {
        if (level > kMaxReportedFrames)
            continue;
        std::snprintf(line, sizeof line, "Func=%s : Line=%d : File=%s\n", frame.funcname ? frame.funcname : "null",
                      static_cast<int>(frame.line), frame.source ? frame.source : "NATIVE");
        report += line;
    }
    // The loop ends one past the last frame: with 25 frames level stops at 26, and 26 - 1 - 20
    // gives "(5 more frames)".
    if (level - 1 > kMaxReportedFrames) {
        std::snprintf(line, sizeof line, "(%lld more frames)\n",
                      static_cast<long long>(level - 1 - kMaxReportedFrames));
        report += line;
    }
    report += kRule;
    std::string message = "unknown error";  // as LastErrorText reads a value that is no text
    const SQChar* text = nullptr;
    if (sq_gettype(v, 2) == OT_STRING && SQ_SUCCEEDED(sq_getstring(v, 2, &text)) && text != nullptr)
        message = text;
    // The message is stored with the report so TakeErrorCallStack can match the report to the
    // error it belongs to.
    detail::MachineData::Get(v).SetErrorCallStack(std::move(message), std::move(report));
    return 0;
}

void RecordCompileError(HSQUIRRELVM v, const SQChar* message, const SQChar* source, SQInteger line, SQInteger column)
{
    char place[4096];
    // A missing source shows as "?" and a missing message as empty, for example "main.nut:12:5:
    // expression expected".
    std::snprintf(place, sizeof place, "%s:%lld:%lld: %s", source ? source : "?", static_cast<long long>(line),
                  static_cast<long long>(column), message ? message : "");
    detail::MachineData::Get(v).SetCompileErrorPlace(place);
}

}  // namespace

void InstallErrorRecorders(HSQUIRRELVM v)
{
    // sq_seterrorhandler takes the closure from the stack top and pops it, so the stack ends as it
    // began.
    sq_newclosure(v, &RecordCallStack, 0);
    sq_seterrorhandler(v);
    sq_setcompilererrorhandler(v, &RecordCompileError);
}

std::string TakeErrorCallStack(HSQUIRRELVM v, const std::string& message)
{
    detail::MachineData* data = detail::MachineData::Find(v);
    return data != nullptr ? data->TakeErrorCallStack(message) : std::string();
}

std::string TakeCompileErrorPlace(HSQUIRRELVM v)
{
    detail::MachineData* data = detail::MachineData::Find(v);
    return data != nullptr ? data->TakeCompileErrorPlace() : std::string();
}

}  // namespace Sqrat
