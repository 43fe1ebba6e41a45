// Opening a generated 256 MB image with many sections: throughput and the
// peak memory the load adds, against the file size.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "pe/pe_image.h"

namespace {

constexpr uint32_t kSections = 1024;
constexpr uint32_t kSectionSize = 256 * 1024;  // 1024 x 256 KiB = 256 MiB of raw data

// The file name carries the process id, so concurrent runs get separate files, and main rebuilds
// the same name to remove the file when the benchmarks end.
std::string ImagePath() {
    return "/tmp/evo-pe-bench-" + std::to_string(getpid()) + ".exe";
}

// Writes the image piece by piece so generating it costs no memory; empty
// when it cannot be written.
std::string GenerateImage() {
    std::string path = ImagePath();
    PE::ImageDosHeader dos{};
    dos.e_magic = PE::kDosSignature;
    // The DOS header size is counted in 16-byte paragraphs: 4 × 16 = 0x40, matching e_lfanew
    // below.
    dos.e_cparhdr = 4;
    dos.e_lfanew = 0x40;
    PE::ImageNtHeaders32 nt{};
    nt.Signature = PE::kNtSignature;
    nt.FileHeader.Machine = 0x14C;
    nt.FileHeader.NumberOfSections = kSections;
    nt.FileHeader.SizeOfOptionalHeader = 224;
    nt.OptionalHeader.Magic = 0x10B;
    nt.OptionalHeader.ImageBase = 0x400000;
    nt.OptionalHeader.SectionAlignment = 0x1000;
    nt.OptionalHeader.FileAlignment = 0x200;
    // All headers together are rounded up to the 0x200 file alignment. For example, a total of
    // 0x1234 becomes 0x1400.
    const uint32_t headers = (0x40 + PE::kDiskSize<PE::ImageNtHeaders32> +
                              PE::kDiskSize<PE::ImageSectionHeader> * kSections + 0x1FF) &
                             ~0x1FFu;
    nt.OptionalHeader.SizeOfHeaders = headers;

    // Padding between and after the headers stays zero because the buffer is zero-filled.
    std::vector<uint8_t> block(headers, 0);
    PE::Encode(dos, block);
    PE::Encode(nt, std::span(block).subspan(0x40));
    for (uint32_t i = 0; i < kSections; ++i) {
        PE::ImageSectionHeader h{};
        // The 8-byte limit keeps the NUL inside Name; the longest name, ".s1023", takes 7 bytes.
        std::snprintf(reinterpret_cast<char*>(h.Name.data()), 8, ".s%u", i);
        // Sections sit back to back both in memory and in the file. Since 256 KiB is a multiple of
        // 0x1000 and of 0x200, every section stays aligned. For example, section 2 starts at RVA
        // 0x81000.
        h.VirtualAddress = 0x1000 + i * kSectionSize;
        h.VirtualSize = kSectionSize;
        h.SizeOfRawData = kSectionSize;
        h.PointerToRawData = headers + i * kSectionSize;
        PE::Encode(h, std::span(block).subspan(0x40 + PE::kDiskSize<PE::ImageNtHeaders32> +
                                               PE::kDiskSize<PE::ImageSectionHeader> * i));
    }
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(block.data()),
              static_cast<std::streamsize>(block.size()));
    // The same buffer is reused for each section, so only 256 KiB is held at a time.
    block.assign(kSectionSize, 0);
    for (uint32_t i = 0; i < kSections; ++i) {
        // Every 64th byte gets a value from i and j, so the sections' contents differ.
        for (uint32_t j = 0; j < kSectionSize; j += 64) block[j] = static_cast<uint8_t>(i + j);
        out.write(reinterpret_cast<const char*>(block.data()), kSectionSize);
    }
    out.close();
    // Checking after close catches a failure in any earlier write as well as in the final flush.
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return {};
    }
    return path;
}

// Resident-set figures of this process in KiB ("VmHWM", "VmRSS").
long StatusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::atol(line.c_str() + std::string(field).size() + 1);
    return 0;
}

void ResetPeak() {
    // On Linux, writing 5 to clear_refs resets the peak resident size (VmHWM) to the current one.
    std::ofstream("/proc/self/clear_refs") << "5";
}

void BM_OpenLargeImage(benchmark::State& state) {
    // Static, so the image is generated once, not for every run.
    static const std::string path = GenerateImage();
    if (path.empty()) return state.SkipWithError("no image to load");
    // Counts only the section data; the headers are left out.
    const double fileBytes = 1.0 * kSections * kSectionSize;
    long before = 0, peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        before = StatusKiB("VmRSS");
        ResetPeak();
        state.ResumeTiming();
        // The object is built inside the timed region, so its construction is measured along with
        // Open.
        PE::CPortableExecutable pe;
        if (pe.Open(path) != PE::PEStatus::None) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(pe.SectionAt(kSections - 1));
        state.PauseTiming();
        // peak is the maximum over all iterations, while before keeps only the last iteration's
        // value.
        peak = std::max(peak, StatusKiB("VmHWM"));
        pe.Close();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fileBytes));
    state.counters["file_MB"] = fileBytes / (1 << 20);
    state.counters["peak_MB"] = peak / 1024.0;
    state.counters["added_peak_MB"] = (peak - before) / 1024.0;
    // The peak is converted from KiB to bytes and divided by the file size. A value of 1.0 means
    // the load held as much memory as the file's section data.
    state.counters["peak_over_file"] = peak * 1024.0 / fileBytes;
    state.counters["added_over_file"] = (peak - before) * 1024.0 / fileBytes;
}
BENCHMARK(BM_OpenLargeImage)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::remove(ImagePath().c_str());
    return 0;
}
