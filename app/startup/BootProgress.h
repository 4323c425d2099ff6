#pragma once

#include <squirrel.h>

#include <set>
#include <utility>

// While the boot script runs, tells the termination watchdog of each line of script the machine
// reaches for the first time since a request to quit. A boot that keeps getting to new lines is
// given the time to finish; one going round lines it has run already since the request (a loop,
// waiting or not) is taken for a script that never returns once the grace passes.
//
// Compiles what runs meanwhile with line information (the machine reports lines only then) and
// takes it away again at the end.
//
// Threads: the thread that runs the machine; one at a time in the process.
class BootProgress {
public:
    explicit BootProgress(HSQUIRRELVM vm);
    ~BootProgress();
    BootProgress(const BootProgress&) = delete;
    BootProgress& operator=(const BootProgress&) = delete;

private:
    static void OnDebugEvent(HSQUIRRELVM vm, SQInteger type, const SQChar* source, SQInteger line,
                             const SQChar* function);

    HSQUIRRELVM vm_;
    // Source names are interned strings: their address names the file.
    std::set<std::pair<const SQChar*, SQInteger>> reached_;
};
