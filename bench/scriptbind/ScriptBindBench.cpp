// Costs of the binding layer seen from scripts: a bound method call, a property read through
// `_get`, and object creation with the default and the pooled shared allocator; and of plain
// script calls, against the same loop without them. Built twice: scriptbind_limit_bench has the
// script stack limit in front of every frame entry, scriptbind_bench has not.
#include "core/script/bind/Sqrat.h"
#ifdef VIREO_BENCH_STACK_LIMIT
#include "core/script/ScriptStackLimit.h"
#endif

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

struct Point {
    float x = 0;
    float y = 0;
    float Sum() const { return x + y; }
};

struct PooledPoint : Point, std::enable_shared_from_this<PooledPoint> {};

class Machine {
public:
    Machine() : vm_(sq_open(1024))
    {
#ifdef VIREO_BENCH_STACK_LIMIT
        if (!Orrery::ScriptStackLimitActive())
            std::abort();
#endif
        Sqrat::Class<Point> point(vm_, "Point");
        point.Var("x", &Point::x).Var("y", &Point::y).Func("Sum", &Point::Sum);
        Sqrat::Class<PooledPoint, Sqrat::SharedPoolAllocator<PooledPoint>> pooled(vm_, "PooledPoint");
        Sqrat::RootTable(vm_).Bind("Point", point).Bind("PooledPoint", pooled);
    }
    ~Machine() { sq_close(vm_); }

    // Compiles body into a function and answers it.
    Sqrat::Function Compile(const std::string& body)
    {
        const std::string source = "return function() { " + body + " }";
        sq_compilebuffer(vm_, source.c_str(), static_cast<SQInteger>(source.size()), "bench", SQTrue);
        sq_pushroottable(vm_);
        sq_call(vm_, 1, SQTrue, SQTrue);
        Sqrat::Object closure = Sqrat::Object::FromStack(vm_, -1);
        sq_pop(vm_, 2);
        return Sqrat::Function(Sqrat::RootTable(vm_), closure);
    }

private:
    HSQUIRRELVM vm_;
};

constexpr int kLoop = 1000;

void Run(benchmark::State& state, const std::string& body)
{
    Machine machine;
    Sqrat::Function function = machine.Compile(body);
    for (auto _ : state)
        function.Execute();
    state.SetItemsProcessed(state.iterations() * kLoop);
}

void MethodCall(benchmark::State& state)
{
    Run(state, "local p = Point(); local s = 0; for (local i = 0; i < 1000; ++i) s += p.Sum();");
}

void PropertyRead(benchmark::State& state)
{
    Run(state, "local p = Point(); local s = 0; for (local i = 0; i < 1000; ++i) s += p.x;");
}

void CreateDefault(benchmark::State& state)
{
    Run(state, "for (local i = 0; i < 1000; ++i) { local p = Point(); }");
}

void CreatePooled(benchmark::State& state)
{
    Run(state, "for (local i = 0; i < 1000; ++i) { local p = PooledPoint(); }");
}

void LoopOnly(benchmark::State& state)
{
    Run(state, "local s = 0; for (local i = 0; i < 1000; ++i) s = s + 1;");
}

void ScriptCall(benchmark::State& state)
{
    Run(state, "local f = function(a) { return a + 1; }; local s = 0; for (local i = 0; i < 1000; ++i) s = f(s);");
}

BENCHMARK(MethodCall);
BENCHMARK(PropertyRead);
BENCHMARK(CreateDefault);
BENCHMARK(CreatePooled);
BENCHMARK(LoopOnly);
BENCHMARK(ScriptCall);

}  // namespace

BENCHMARK_MAIN();
