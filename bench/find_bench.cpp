// Find over a generated 10 MB code section (random runs between copies of the
// sample program's code), for texts that occur nowhere, so every offset is
// looked at: the search as the dialog runs it (filter built, then decoded
// where the first byte allows) beside the plain rule (a full decode at every
// offset).
//   find_bench [benchmark options]
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "evo2/editor/find.h"
#include "pe/pe_image.h"
#include "tests/support/generated_code.h"

namespace {

constexpr uint32_t kBase = 0x401000;

const std::vector<uint8_t>& Section() {
    static const std::vector<uint8_t> bytes = [] {
        PE::CPortableExecutable pe;
        std::vector<uint8_t> code;
        if (pe.Open(std::string(EVO_FIXTURE_DIR) + "/console.exe") == PE::PEStatus::None)
            if (const PE::CSection* text = pe.SectionOfVa(pe.ImageBase() + pe.EntryPoint())) {
                auto bytes = pe.BytesOfRva(text->Header().VirtualAddress);
                code.assign(bytes.begin(), bytes.end());
            }
        return evotest::GeneratedCode(10u << 20, code);
    }();
    return bytes;
}

const char* const kTexts[] = {"MOV EAX,12345678", "PUSH 12345678", "CALL 12345678",
                              "FSTP QWORD PTR [12345678]"};

void Report(benchmark::State& state, const evo2::FirstByteFilter& filter) {
    const std::vector<uint8_t>& bytes = Section();
    size_t decoded = 0;
    for (uint8_t b : bytes) decoded += filter[b];
    state.SetLabel(kTexts[state.range(0)]);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
    state.counters["decoded%"] = 100.0 * double(decoded) / double(bytes.size());
}

void BM_FindFiltered(benchmark::State& state) {
    const std::vector<uint8_t>& bytes = Section();
    const char* text = kTexts[state.range(0)];
    size_t hit = 0;
    for (auto _ : state) {
        hit = evo2::FindText(bytes, kBase, 0, text, evo2::FirstByteFilter::For(text));
        benchmark::DoNotOptimize(hit);
    }
    if (hit != evo2::kNoHit) state.SkipWithError("the text occurs");
    Report(state, evo2::FirstByteFilter::For(text));
}
BENCHMARK(BM_FindFiltered)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void BM_FindPlain(benchmark::State& state) {
    const std::vector<uint8_t>& bytes = Section();
    const char* text = kTexts[state.range(0)];
    const evo2::FirstByteFilter all = evo2::FirstByteFilter::All();
    size_t hit = 0;
    for (auto _ : state) {
        hit = evo2::FindText(bytes, kBase, 0, text, all);
        benchmark::DoNotOptimize(hit);
    }
    if (hit != evo2::kNoHit) state.SkipWithError("the text occurs");
    Report(state, all);
}
BENCHMARK(BM_FindPlain)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
