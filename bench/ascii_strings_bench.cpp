// The string list on a 20 MB image made of the sample program's code and
// data, each tiled to 10 MB: every string of at least 5 characters, the
// addresses the code refers to (a decode of all 10 MB of code), and the
// strings the code refers to.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "evo2/tools/ascii_strings.h"
#include "pe/pe_image.h"
#include "tests/support/pe_builder.h"

namespace {

// 10 << 20 is 10,485,760 bytes, the size of each of the two built sections, so the image holds 2 *
// kHalf bytes.
constexpr uint32_t kHalf = 10 << 20;

// The piece is repeated until kHalf bytes are filled, and the last copy is cut to fit. The empty
// check keeps an empty piece from looping forever, and then the result is empty.
evotest::Bytes Tiled(const evotest::Bytes& piece) {
    evotest::Bytes out;
    out.reserve(kHalf);
    while (!piece.empty() && out.size() < kHalf)
        out.insert(out.end(), piece.begin(),
                   piece.begin() + std::min<size_t>(piece.size(), kHalf - out.size()));
    return out;
}

// The image is built only once and kept in the static. If the sample fails to open, the unloaded
// image is returned and the next call tries again.
const PE::CPortableExecutable& Image() {
    static PE::CPortableExecutable image;
    if (image.IsLoaded()) return image;
    PE::CPortableExecutable sample;
    if (sample.Open(std::string(EVO_FIXTURE_DIR) + "/console.exe") != PE::PEStatus::None)
        return image;
    evotest::Bytes code, data;
    for (size_t i = 0; i < sample.SectionCount(); ++i) {
        const PE::CSection& s = *sample.SectionAt(i);
        // Sections marked as code are joined into one buffer and all others into the data buffer,
        // each in section order.
        evotest::Bytes& into = s.Header().Characteristics & PE::kSectionCode ? code : data;
        into.insert(into.end(), s.Data().begin(), s.Data().end());
    }
    evotest::PeBuilder b;
    // The data section starts right after the code section at 0x1000 + kHalf, so the two tiled
    // halves are adjacent in the image.
    b.Add(".text", 0x1000, kHalf, Tiled(code)).characteristics = 0x60000020;
    b.Add(".data", 0x1000 + kHalf, kHalf, Tiled(data)).characteristics = 0xC0000040;
    image.LoadFromMemory(b.Build());
    return image;
}

// Throughput is bytes per iteration times iterations. "found" is the result size of the last
// iteration, which is the same each time.
void Report(benchmark::State& state, size_t bytes, size_t found) {
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
    state.counters["found"] = double(found);
}

void BM_AllStrings(benchmark::State& state) {
    const PE::CPortableExecutable& image = Image();
    if (!image.IsLoaded()) return state.SkipWithError("no sample program");
    size_t found = 0;
    for (auto _ : state) found = evo2::FindAsciiStrings(image, 5).size();
    // Both halves are scanned for strings, so the byte figure is 2 * kHalf. Code references decode
    // only the code half, hence kHalf in the next benchmark.
    Report(state, 2 * size_t(kHalf), found);
}
BENCHMARK(BM_AllStrings)->Unit(benchmark::kMillisecond);

void BM_CodeReferences(benchmark::State& state) {
    const PE::CPortableExecutable& image = Image();
    if (!image.IsLoaded()) return state.SkipWithError("no sample program");
    size_t found = 0;
    for (auto _ : state) found = evo2::CodeReferences(image).size();
    Report(state, kHalf, found);
}
BENCHMARK(BM_CodeReferences)->Unit(benchmark::kMillisecond);

// What "Find code related" costs when first chosen.
void BM_CodeRelatedStrings(benchmark::State& state) {
    const PE::CPortableExecutable& image = Image();
    if (!image.IsLoaded()) return state.SkipWithError("no sample program");
    size_t found = 0;
    for (auto _ : state) {
        // The references are recomputed inside the loop, so each iteration also pays for a full
        // decode of the code section.
        std::vector<uint32_t> references = evo2::CodeReferences(image);
        found = evo2::FindAsciiStrings(image, 5, &references).size();
    }
    Report(state, 2 * size_t(kHalf), found);
}
BENCHMARK(BM_CodeRelatedStrings)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
