// Lines per second of AssembleShortest over the decoded text of the sample
// programs, beside the plain protocol of 64 AssembleInstruction calls a line.
#include <benchmark/benchmark.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/asm_encoder.h"
#include "engine/decoder.h"
#include "engine/tests/asm_plain_search.h"
#include "tests/support/sample_code.h"

namespace {

using Lines = std::vector<std::pair<std::string, uint32_t>>;

// The static lambda decodes both samples on the first call. It returns their lines in program
// order, each as text with its address.
const Lines& SampleText() {
    static const Lines lines = [] {
        Lines out;
        for (const char* name : {"console.exe", "sample.dll"}) {
            Lines part = evotest::DecodedLines(evotest::LoadSampleCode(name));
            out.insert(out.end(), part.begin(), part.end());
        }
        return out;
    }();
    return lines;
}

void BM_AssembleShortest(benchmark::State& state) {
    const Lines& lines = SampleText();
    x86::EncodedInstruction e;
    char error[x86::kAsmErrorTextSize];
    for (auto _ : state) {
        for (const auto& [text, address] : lines) {
            // The same encoding buffer and error text are reused for every line. DoNotOptimize
            // keeps each call's result from being discarded.
            benchmark::DoNotOptimize(x86::AssembleShortest(text.c_str(), address, true, e, error));
        }
    }
    // With kIsRate the total line count over all iterations is divided by the elapsed time, giving
    // lines per second.
    state.counters["lines/s"] =
        benchmark::Counter(double(state.iterations() * lines.size()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AssembleShortest)->Unit(benchmark::kMillisecond);

// The protocol as written: every attempt and selector one call.
void BM_PlainSearch(benchmark::State& state) {
    const Lines& lines = SampleText();
    x86::EncodedInstruction e;
    char error[x86::kAsmErrorTextSize];
    for (auto _ : state) {
        for (const auto& [text, address] : lines) {
            // The test helper from asm_plain_search.h runs the search as separate calls, as a
            // baseline for AssembleShortest.
            benchmark::DoNotOptimize(x86::testing::PlainShortest(text.c_str(), address, e, error));
        }
    }
    state.counters["lines/s"] =
        benchmark::Counter(double(state.iterations() * lines.size()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlainSearch)->Unit(benchmark::kMillisecond);

// One call, attempt 0 and selector 3: the cost of a single assembly.
void BM_AssembleInstruction(benchmark::State& state) {
    const Lines& lines = SampleText();
    x86::EncodedInstruction e;
    char error[x86::kAsmErrorTextSize];
    for (auto _ : state) {
        // Each line is assembled once with fixed arguments, so this is the floor that the two
        // searches build on.
        for (const auto& [text, address] : lines)
            benchmark::DoNotOptimize(
                x86::AssembleInstruction(text.c_str(), address, &e, 0, 3, error));
    }
    state.counters["lines/s"] =
        benchmark::Counter(double(state.iterations() * lines.size()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AssembleInstruction)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
