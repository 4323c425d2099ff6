// What the shader preprocessor's bounds cost, each against a plain 1 MiB source preprocessed in
// the same iteration (Bench::MeasureRatio's "ratio" is the hostile source's time over the plain
// one's): a bound met where it lies keeps the ratio near or below 1.
// - NestedArguments: `#define F(x) x` and F(F(F(...))) nested 25,000 / 50,000 / 100,000 deep,
//   refused at the 64th level;
// - ManyParameters: a #define of 60,000 / 100,000 / 140,000 parameters (under 1 MiB), and
//   ManyArguments: one of 100,000 invoked with as many arguments;
// - IfParentheses: a #if of 256 nested parentheses, and 300 nested #if groups (refused at 65).

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "bench/support/MeasureRatio.h"
#include "host/d3d9/ShaderPreprocessor.h"

namespace {

std::string Plain()
{
    std::string text;
    while (text.size() + 16 < Host::ShaderPreprocessor::kMostSourceBytes) {
        text += " mov oC0, c0\n";
    }
    return text;
}

void Preprocess(const std::string& source, bool taken)
{
    std::vector<Host::ShaderPreprocessor::Line> lines;
    std::string error;
    if (Host::ShaderPreprocessor::Preprocess(source, lines, error) != taken) {
        std::abort();
    }
    benchmark::DoNotOptimize(lines.data());
}

void Measure(benchmark::State& state, const std::string& hostile, bool taken)
{
    const std::string plain = Plain();
    Bench::MeasureRatio(state, [&] { Preprocess(plain, true); }, [&] { Preprocess(hostile, taken); });
}

void NestedArguments(benchmark::State& state)
{
    const auto depth = static_cast<std::size_t>(state.range(0));
    std::string source = "#define F(x) x\n";
    for (std::size_t i = 0; i < depth; ++i) {
        source += "F(";
    }
    source += "1" + std::string(depth, ')') + "\n";
    Measure(state, source, false);
}

// A #define of count parameters whose body names the first 50; invoked when asked.
std::string Parameters(int count, bool invoked)
{
    std::string source = "#define F(";
    for (int i = 0; i < count; ++i) {
        source += (i ? ",p" : "p") + std::to_string(i);
    }
    source += ")";
    for (int i = 0; i < 50; ++i) {
        source += " p" + std::to_string(i);
    }
    source += "\n";
    if (invoked) {
        source += " F(" + std::string(static_cast<std::size_t>(count - 1), ',') + ")\n";
    }
    return source;
}

void ManyParameters(benchmark::State& state)
{
    Measure(state, Parameters(static_cast<int>(state.range(0)), false), true);
}

void ManyArguments(benchmark::State& state)
{
    Measure(state, Parameters(static_cast<int>(state.range(0)), true), true);
}

void IfNesting(benchmark::State& state)
{
    std::string source = "#if " + std::string(256, '(') + "1" + std::string(256, ')') + "\n kept\n#endif\n";
    for (int i = 0; i < 300; ++i) {
        source += "#if 1\n";
    }
    Measure(state, source, false);
}

}  // namespace

BENCHMARK(NestedArguments)->Arg(25000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(ManyParameters)->Arg(60000)->Arg(100000)->Arg(140000)->Unit(benchmark::kMillisecond);
BENCHMARK(ManyArguments)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(IfNesting)->Unit(benchmark::kMillisecond);
