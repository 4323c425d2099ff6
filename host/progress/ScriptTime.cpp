/*
 * Counts the threads inside a script with a per-thread flag and one shared atomic count.
 * ScriptRuns and EngineWork change the flag only when it differs, and their destructors restore
 * it.
 */
#include "host/progress/ScriptTime.h"

#include <atomic>

namespace Host {
namespace {

std::atomic<int> gScriptThreads{0};
thread_local bool tInScript = false;

void EnterScript()
{
    tInScript = true;
    gScriptThreads.fetch_add(1);
}

void LeaveScript()
{
    tInScript = false;
    gScriptThreads.fetch_sub(1);
}

}  // namespace

// Made while already in a script, it does nothing, so nested calls never count a thread twice.
ScriptRuns::ScriptRuns() : wasScript_(tInScript)
{
    if (!wasScript_)
        EnterScript();
}

ScriptRuns::~ScriptRuns()
{
    if (!wasScript_)
        LeaveScript();
}

// Made outside a script, it does nothing.
EngineWork::EngineWork() : wasScript_(tInScript)
{
    if (wasScript_)
        LeaveScript();
}

EngineWork::~EngineWork()
{
    if (wasScript_)
        EnterScript();
}

int ThreadsRunningScripts()
{
    return gScriptThreads.load();
}

}  // namespace Host
