// The libzan table's hot paths against plain baselines in the same run:
// - CSV Load of 10,000 rows of 10 cells (from memory through the library's file access) against
//   a plain loop splitting the same bytes into rows of strings: at most 3 times the plain loop.
// - 100,000 script calls of libzan.StrLen against the same loop calling a trivial native
//   function bound in the root table: at most 1.5 times.

#include "core/script/bind/MachineData.h"
#include "zan/core/io/FileIO.h"
#include "zan/core/io/MemoryFileIO.h"
#include "zan/core/libzan/ScriptAPI.h"
#include "zan/core/libzan/StringArray2D.h"

#include <benchmark/benchmark.h>
#include <squirrel.h>

#include <string>
#include <vector>

namespace {

std::vector<std::uint8_t>& CsvBytes()
{
    static std::vector<std::uint8_t> bytes = [] {
        std::string text;
        for (int row = 0; row < 10000; ++row) {
            for (int column = 0; column < 10; ++column) {
                if (column > 0)
                    text += ',';
                text += "cell" + std::to_string(row * 10 + column);
            }
            text += "\r\n";
        }
        return std::vector<std::uint8_t>(text.begin(), text.end());
    }();
    return bytes;
}

void BM_CsvLoad(benchmark::State& state)
{
    Zan::SetFileIOFactories([](const char*) -> Zan::IFileIO* { return new Zan::MemoryFileIO(CsvBytes()); }, {});
    Zan::ScriptAPI::StringArray2D table;
    for (auto _ : state) {
        table.Load("bench.csv");
        benchmark::DoNotOptimize(table.GetRowCount());
    }
    Zan::SetFileIOFactories({}, {});
}
BENCHMARK(BM_CsvLoad)->Unit(benchmark::kMillisecond);

// The baseline reads the same bytes out of the same kind of stream, then splits them.
void BM_PlainSplit(benchmark::State& state)
{
    for (auto _ : state) {
        Zan::MemoryFileIO file(CsvBytes());
        std::string text(static_cast<std::size_t>(file.GetSize()), '\0');
        file.Read(text.data(), static_cast<int>(text.size()));
        std::vector<std::vector<std::string>> rows(1);
        std::string cell;
        for (std::size_t at = 0; at < text.size(); ++at) {
            const char c = text[at];
            if (c == ',') {
                rows.back().push_back(std::move(cell));
                cell.clear();
            } else if (c == '\r' || c == '\n') {
                rows.back().push_back(std::move(cell));
                cell.clear();
                if (c == '\r' && at + 1 < text.size() && text[at + 1] == '\n')
                    ++at;
                if (at + 1 < text.size())
                    rows.emplace_back();
            } else {
                cell += c;
            }
        }
        benchmark::DoNotOptimize(rows.size());
    }
}
BENCHMARK(BM_PlainSplit)->Unit(benchmark::kMillisecond);

SQInteger Trivial(HSQUIRRELVM v)
{
    sq_pushinteger(v, 1);
    return 1;
}

struct Machine {
    Machine() : vm(sq_open(1024))
    {
        Sqrat::detail::MachineData::Get(vm);
        host.InitializeByName(vm, "libzan");
        sq_pushroottable(vm);
        sq_pushstring(vm, "Trivial", -1);
        sq_newclosure(vm, &Trivial, 0);
        sq_newslot(vm, -3, SQFalse);
        sq_pop(vm, 1);
    }
    ~Machine()
    {
        host.Clear();
        sq_close(vm);
        host.Finalize();
    }
    void Compile(const char* source)
    {
        sq_compilebuffer(vm, source, static_cast<SQInteger>(std::char_traits<char>::length(source)), "bench", SQTrue);
        sq_getstackobj(vm, -1, &closure);
        sq_addref(vm, &closure);
        sq_pop(vm, 1);
    }
    void Run()
    {
        sq_pushobject(vm, closure);
        sq_pushroottable(vm);
        sq_call(vm, 1, SQFalse, SQTrue);
        sq_pop(vm, 1);
    }
    HSQUIRRELVM vm;
    Zan::ScriptAPI host;
    HSQOBJECT closure;
};

void RunScript(benchmark::State& state, const char* source)
{
    Machine machine;
    machine.Compile(source);
    for (auto _ : state)
        machine.Run();
    sq_release(machine.vm, &machine.closure);
}

void BM_ScriptStrLen(benchmark::State& state)
{
    RunScript(state, "local n = 0; local s = \"\\x95\\x5c\\x83\\x5cabc\"; "
                     "for (local i = 0; i < 100000; i++) n += libzan.StrLen(s);");
}
BENCHMARK(BM_ScriptStrLen)->Unit(benchmark::kMillisecond);

void BM_ScriptTrivialNative(benchmark::State& state)
{
    RunScript(state, "local n = 0; local s = \"\\x95\\x5c\\x83\\x5cabc\"; "
                     "for (local i = 0; i < 100000; i++) n += ::Trivial(s);");
}
BENCHMARK(BM_ScriptTrivialNative)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
