// The go-to dialog's export list on a library with 60000 named exports
// (the largest the ordinal index holds is 65536): rows per second, and the
// time for the whole list, which the dialog builds before it shows.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "evo2/tools/choose_address.h"
#include "tests/support/pe_builder.h"

namespace {

constexpr uint32_t kExports = 60000;

// One .edata section: the directory, the three tables and the names, in
// reverse alphabetical order of ordinals so the name index matters.
std::unique_ptr<PE::CPortableExecutable> LargeLibrary() {
    const uint32_t rva = 0x1000, functions = 0x40, names = functions + 4 * kExports,
                   ordinals = names + 4 * kExports, strings = ordinals + 2 * kExports;
    evotest::Bytes d(strings, 0);
    evotest::Put32(d, 0x10, 1);
    evotest::Put32(d, 0x14, kExports);
    evotest::Put32(d, 0x18, kExports);
    evotest::Put32(d, 0x1C, rva + functions);
    evotest::Put32(d, 0x20, rva + names);
    evotest::Put32(d, 0x24, rva + ordinals);
    uint32_t at = strings;
    for (uint32_t i = 0; i < kExports; ++i) {
        evotest::Put32(d, functions + 4 * i, 0x100000 + 0x10 * i);
        const uint32_t function = kExports - 1 - i;
        std::string name = "ExportedFunctionNumber" + std::to_string(function);
        evotest::Put32(d, names + 4 * i, rva + at);
        evotest::Put16(d, ordinals + 2 * i, static_cast<uint16_t>(function));
        evotest::PutText(d, at, name);
        at += static_cast<uint32_t>(name.size()) + 1;
    }
    evotest::PeBuilder b;
    b.Add(".edata", rva, static_cast<uint32_t>(d.size()), d);
    b.Directory(PE::kDirExport, rva, 0x28);
    auto pe = std::make_unique<PE::CPortableExecutable>();
    if (pe->LoadFromMemory(b.Build()) != PE::PEStatus::None) return nullptr;
    return pe;
}

void BM_ExportRows(benchmark::State& state) {
    static const auto pe = LargeLibrary();
    if (!pe) return state.SkipWithError("the library does not load");
    size_t rows = 0;
    for (auto _ : state) {
        std::vector<evo2::ExportRow> list = evo2::ExportRows(*pe);
        rows = list.size();
        benchmark::DoNotOptimize(list.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * rows));
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_ExportRows)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
