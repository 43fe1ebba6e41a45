// What `evo sniff FILE...` does for each file of a folder — open the image,
// the signature pass with the shipped sigs.dat, the second stage, the text —
// as files per second: over every PE file of the folder, over the typical
// ones (at most 1 MiB) and, for comparison, the signature pass alone on
// images already loaded. The folder is EVO_SNIFF_DIR or the test fixtures
// (with the sniffer's samples once its tests have fetched them).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "evo2/tools/sniffer.h"
#include "pe/pe_image.h"

namespace {

constexpr uintmax_t kTypicalSize = 1024 * 1024;

struct Folder {
    std::vector<std::string> all, typical;
};

const Folder& Files() {
    static const Folder folder = [] {
        Folder f;
        const char* dir = std::getenv("EVO_SNIFF_DIR");
        std::filesystem::path root = dir ? dir : EVO_FIXTURE_DIR;
        std::error_code error;
        for (auto it = std::filesystem::recursive_directory_iterator(root, error);
             it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
            if (error || !it->is_regular_file()) continue;
            PE::CPortableExecutable pe;
            if (pe.Open(it->path().string()) != PE::PEStatus::None) continue;
            f.all.push_back(it->path().string());
            if (it->file_size() <= kTypicalSize) f.typical.push_back(it->path().string());
        }
        std::printf("%s: %zu PE files, %zu of them at most 1 MiB\n", root.c_str(), f.all.size(),
                    f.typical.size());
        return f;
    }();
    return folder;
}

const evo2::SignatureFile& Shipped() {
    static const evo2::SignatureFile sigs =
        *evo2::LoadSignatureFile(std::string(EVO2_DATA_DIR) + "/sigs.dat");
    return sigs;
}

void SniffFiles(benchmark::State& state, const std::vector<std::string>& files) {
    if (files.empty()) {
        state.SkipWithError("no PE files in the folder");
        return;
    }
    size_t named = 0;
    for (auto _ : state) {
        for (const std::string& path : files) {
            PE::CPortableExecutable pe;
            if (pe.Open(path) != PE::PEStatus::None) continue;
            evo2::SniffReport report = evo2::SniffImage(Shipped(), pe);
            named += report.Named();
            benchmark::DoNotOptimize(report.Text());
        }
    }
    state.counters["files/s"] = benchmark::Counter(static_cast<double>(files.size()),
                                                   benchmark::Counter::kIsIterationInvariantRate);
    state.counters["named"] = static_cast<double>(named / state.iterations());
}

void BM_SniffEveryFile(benchmark::State& state) {
    SniffFiles(state, Files().all);
}
void BM_SniffTypicalFiles(benchmark::State& state) {
    SniffFiles(state, Files().typical);
}

// The signature pass alone, on images loaded beforehand.
void BM_SignaturePassOnly(benchmark::State& state) {
    std::vector<std::unique_ptr<PE::CPortableExecutable>> images;
    for (const std::string& path : Files().typical) {
        auto pe = std::make_unique<PE::CPortableExecutable>();
        if (pe->Open(path) == PE::PEStatus::None) images.push_back(std::move(pe));
    }
    if (images.empty()) {
        state.SkipWithError("no PE files in the folder");
        return;
    }
    for (auto _ : state)
        for (const auto& pe : images)
            benchmark::DoNotOptimize(evo2::Sniff(Shipped().text, pe->BytesOfRva(pe->EntryPoint())));
    state.counters["files/s"] = benchmark::Counter(static_cast<double>(images.size()),
                                                   benchmark::Counter::kIsIterationInvariantRate);
}

// Wall-clock time, as a user waits for it (reading the files included).
BENCHMARK(BM_SniffEveryFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SniffTypicalFiles)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SignaturePassOnly)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
