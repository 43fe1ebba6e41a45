// Editor response: a keystroke in the instruction text (re-assembly, write,
// refresh of 126 rows through a recording window) and opening a large DLL to
// its first composed page.
//   editor_bench [benchmark options] [--dll PATH]
//   editor_bench --keystrokes N     N keystrokes and nothing else (for callgrind)
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "evo2/editor/editor.h"

namespace {

std::string g_dll = "/usr/lib/gcc/i686-w64-mingw32/12-win32/libstdc++-6.dll";

struct Session {
    Session() : doc(std::make_unique<PE::CPortableExecutable>()), editor(doc, window) {
        doc.VisibleRows = evo2::kMaxVisibleRows;
        editor.LoadFile(std::string(EVO_FIXTURE_DIR) + "/console.exe");
        editor.GotoAddress(0x401279, true);  // MOV ECX,1
        doc.CursorColumn = 44 + 9;           // after the last character
    }
    // Two keystrokes: "MOV ECX,12", then back to "MOV ECX,1".
    void TypeAndErase() {
        editor.TypeKey('2');
        editor.TypeKey(evo2::EF_DEL_CHAR_BACK);
    }
    evo2::RecordingWindow window;
    evo2::Tdocinfo doc;
    evo2::TEditor editor;
};

void BM_Keystroke(benchmark::State& state) {
    Session s;
    for (auto _ : state) s.TypeAndErase();
    if (s.doc.AsmOk != 1) state.SkipWithError("the line did not assemble");
    state.counters["keystrokes/s"] =
        benchmark::Counter(2.0 * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["us/keystroke"] = benchmark::Counter(
        2.0 * double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
        benchmark::Counter::kIs1000);
}
BENCHMARK(BM_Keystroke)->Unit(benchmark::kMicrosecond);

void BM_OpenToFirstPage(benchmark::State& state) {
    if (!std::filesystem::exists(g_dll)) {
        state.SkipWithError(("no DLL at " + g_dll).c_str());
        return;
    }
    for (auto _ : state) {
        evo2::RecordingWindow window;
        evo2::Tdocinfo doc(std::make_unique<PE::CPortableExecutable>());
        evo2::TEditor editor(doc, window);
        editor.LoadFile(g_dll);
        benchmark::DoNotOptimize(window.rows.data());
    }
    state.counters["MB"] = double(std::filesystem::file_size(g_dll)) / 1e6;
}
BENCHMARK(BM_OpenToFirstPage)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--keystrokes") == 0) {
            Session s;
            for (long n = std::atol(argv[i + 1]); n > 0; n -= 2) s.TypeAndErase();
            return 0;
        }
        if (std::strcmp(argv[i], "--dll") == 0) {
            g_dll = argv[i + 1];
            for (int j = i; j + 2 <= argc; ++j) argv[j] = argv[j + 2];
            argc -= 2;
            break;
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
