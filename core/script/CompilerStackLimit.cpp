#include "core/script/CompilerStackLimit.h"

#include "host/os/NextDefinition.h"
#include "host/os/StackRoom.h"

#include <squirrel.h>

// The script library's compiler enters every expression, statement and prefixed term through
// exported member functions it calls through its procedure linkage table, and ends a compile
// with an error through SQCompiler::Error(format, ...), which jumps back to the start of the
// compile. This program's own definitions of the three entries, exported from the executable
// (see CMakeLists.txt), stand in front of the library's: short of stack they raise the error,
// otherwise they call the library's. Member functions take the object as their first argument,
// which is how they are declared here; no frame between here and the jump holds anything to
// destroy.
extern "C" {
void VireoCompilerExpression(void* compiler) __asm__("_ZN10SQCompiler10ExpressionEv");
void VireoCompilerStatement(void* compiler, bool closeFrame) __asm__("_ZN10SQCompiler9StatementEb");
void VireoCompilerPrefixedExpr(void* compiler) __asm__("_ZN10SQCompiler12PrefixedExprEv");
[[noreturn]] void SquirrelCompilerError(void* compiler, const SQChar* format, ...) __asm__("_ZN10SQCompiler5ErrorEPKcz");
}

namespace {

using Entry = void (*)(void*);
using StatementEntry = void (*)(void*, bool);

const Entry gLibraryExpression = reinterpret_cast<Entry>(Host::FindNextDefinition("_ZN10SQCompiler10ExpressionEv"));
const StatementEntry gLibraryStatement =
    reinterpret_cast<StatementEntry>(Host::FindNextDefinition("_ZN10SQCompiler9StatementEb"));
const Entry gLibraryPrefixedExpr =
    reinterpret_cast<Entry>(Host::FindNextDefinition("_ZN10SQCompiler12PrefixedExprEv"));

void RefuseWhenShort(void* compiler)
{
    if (Host::StackRoomLeft() < Orrery::kCompilerStackReserve)
        SquirrelCompilerError(compiler, "source nested too deep");
}

}  // namespace

void VireoCompilerExpression(void* compiler)
{
    RefuseWhenShort(compiler);
    gLibraryExpression(compiler);
}

void VireoCompilerStatement(void* compiler, bool closeFrame)
{
    RefuseWhenShort(compiler);
    gLibraryStatement(compiler, closeFrame);
}

void VireoCompilerPrefixedExpr(void* compiler)
{
    RefuseWhenShort(compiler);
    gLibraryPrefixedExpr(compiler);
}

namespace Orrery {

bool CompilerStackLimitActive()
{
    return gLibraryExpression != nullptr && gLibraryStatement != nullptr && gLibraryPrefixedExpr != nullptr;
}

}  // namespace Orrery
