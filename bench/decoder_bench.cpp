// Decoding speed over the code sections of the sample programs: this engine
// in its three modes beside Zydis (minimal decode, full decode, decode and
// Intel formatting) and Capstone (detail off).
//
//   decoder_bench [benchmark flags]     figures and ratios
//   decoder_bench --passes NAME N       N plain passes of one decoder, for
//                                       bench/callgrind.sh
#include <Zydis/Zydis.h>
#include <benchmark/benchmark.h>
#include <capstone/capstone.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/decoder.h"
#include "tests/support/sample_code.h"

namespace {

using Code = evotest::SampleCode;

// Both samples' code back to back, at the first one's address; with
// EVO_BENCH_PE the executable sections of that PE file instead (code with SSE
// and AVX, such as the mingw runtime DLLs of scripts/fetch_test_dlls.sh).
Code LoadCode() {
    // The address comes from the first part that adds bytes. Later parts are appended without
    // gaps, so their addresses are offsets from that base, not their own addresses.
    Code code;
    std::vector<Code> parts;
    if (const char* pe = std::getenv("EVO_BENCH_PE")) {
        parts = evotest::LoadPeCode(pe);
    } else {
        for (const char* program : {"console.exe", "sample.dll"})
            parts.push_back(evotest::LoadSampleCode(program));
    }
    for (const Code& part : parts) {
        if (code.bytes.empty()) code.address = part.address;
        code.bytes.insert(code.bytes.end(), part.bytes.begin(), part.bytes.end());
    }
    return code;
}

// One pass over the code; returns the commands decoded. Each decoder steps
// by its own lengths (one byte past what it cannot decode).
using Pass = size_t (*)(const Code&);

// One decoder loop serves every mode and instruction set of this engine, each pair giving its own
// table entry.
template <x86::DecodeMode mode, x86::InstructionSet isa>
size_t OursPass(const Code& code) {
    size_t count = 0;
    x86::DecodedInstruction r;
    x86::DisplayOptions options;
    options.isa = isa;
    const uint8_t* p = code.bytes.data();
    uint32_t left = static_cast<uint32_t>(code.bytes.size());
    uint32_t address = code.address;
    // Each step moves by the returned length and counts as one command, decoded or not.
    while (left > 0) {
        uint32_t length =
            x86::DecodeInstruction(p, left, address, r, mode, x86::Dialect::Evo2, options);
        // Touching the error code keeps the compiler from removing the decode.
        benchmark::DoNotOptimize(r.errorCode);
        p += length;
        left -= length;
        address += length;
        ++count;
    }
    return count;
}

enum class ZydisWork { Minimal, Operands, Format };

template <ZydisWork work>
size_t ZydisPass(const Code& code) {
    // Set-up per pass is negligible against thousands of commands.
    ZydisDecoder decoder;
    // 32-bit legacy machine mode with a 32-bit stack matches the code being decoded.
    ZydisDecoderInit(&decoder, ZYDIS_MACHINE_MODE_LEGACY_32, ZYDIS_STACK_WIDTH_32);
    if (work == ZydisWork::Minimal)
        ZydisDecoderEnableMode(&decoder, ZYDIS_DECODER_MODE_MINIMAL, ZYAN_TRUE);
    ZydisFormatter formatter;
    ZydisFormatterInit(&formatter, ZYDIS_FORMATTER_STYLE_INTEL);
    ZydisDecodedInstruction insn;
    ZydisDecodedOperand operands[ZYDIS_MAX_OPERAND_COUNT];
    char text[256];
    size_t count = 0, offset = 0;
    const size_t size = code.bytes.size();
    while (offset < size) {
        const uint8_t* p = code.bytes.data() + offset;
        // Minimal work decodes without operands (no context); the other two also decode the
        // operands that formatting needs.
        ZyanStatus status =
            work == ZydisWork::Minimal
                ? ZydisDecoderDecodeInstruction(&decoder, nullptr, p, size - offset, &insn)
                : ZydisDecoderDecodeFull(&decoder, p, size - offset, &insn, operands);
        // Counted before the status check, so failed decodes count as commands, as in OursPass.
        ++count;
        if (!ZYAN_SUCCESS(status)) {
            // On failure the loop steps one byte ahead and tries again.
            ++offset;
            continue;
        }
        if (work == ZydisWork::Format) {
            // Formatting uses the visible operands and the runtime address code.address + offset,
            // so relative targets come out as absolute addresses.
            ZydisFormatterFormatInstruction(&formatter, &insn, operands, insn.operand_count_visible,
                                            text, sizeof text, code.address + offset, nullptr);
            benchmark::DoNotOptimize(text[0]);
        }
        benchmark::DoNotOptimize(insn.length);
        offset += insn.length;
    }
    return count;
}

size_t CapstonePass(const Code& code) {
    csh handle;
    // If Capstone cannot open, the pass counts nothing and the rate comes out as zero.
    if (cs_open(CS_ARCH_X86, CS_MODE_32, &handle) != CS_ERR_OK) return 0;
    cs_option(handle, CS_OPT_DETAIL, CS_OPT_OFF);
    // One instruction buffer is allocated and refilled by every cs_disasm_iter call, then freed
    // after the loop.
    cs_insn* insn = cs_malloc(handle);
    size_t count = 0, offset = 0;
    while (offset < code.bytes.size()) {
        const uint8_t* p = code.bytes.data() + offset;
        size_t left = code.bytes.size() - offset;
        uint64_t address = code.address + offset;
        ++count;
        // cs_disasm_iter moves p forward and shrinks left and address itself, so the new offset is
        // rebuilt from what is left.
        if (cs_disasm_iter(handle, &p, &left, &address, insn)) {
            benchmark::DoNotOptimize(insn->mnemonic[0]);
            offset = code.bytes.size() - left;
        } else {
            ++offset;
        }
    }
    cs_free(insn, 1);
    cs_close(&handle);
    return count;
}

// name is both the benchmark name and the key in the ratio table. ours decides whether an entry is
// a row (this engine) or a column (a peer).
struct Decoder {
    const char* name;
    Pass pass;
    bool ours;
};

// Table order sets the order of registration and of the ratio table's rows and columns.
const Decoder kDecoders[] = {
    {"evo/LengthOnly", OursPass<x86::LengthOnly, x86::InstructionSet::Classic>, true},
    {"evo/Analysis", OursPass<x86::Analysis, x86::InstructionSet::Classic>, true},
    {"evo/FullText", OursPass<x86::FullText, x86::InstructionSet::Classic>, true},
    {"evo-modern/LengthOnly", OursPass<x86::LengthOnly, x86::InstructionSet::Modern>, true},
    {"evo-modern/FullText", OursPass<x86::FullText, x86::InstructionSet::Modern>, true},
    {"zydis/minimal", ZydisPass<ZydisWork::Minimal>, false},
    {"zydis/decode_full", ZydisPass<ZydisWork::Operands>, false},
    {"zydis/decode_format", ZydisPass<ZydisWork::Format>, false},
    {"capstone/detail_off", CapstonePass, false},
};

// Commands are summed over all iterations. kIsRate then divides by elapsed time to give commands
// per second.
void Run(benchmark::State& state, const Decoder* decoder, const Code* code) {
    size_t commands = 0;
    for (auto _ : state) commands += decoder->pass(*code);
    state.counters["insn/s"] =
        benchmark::Counter(static_cast<double>(commands), benchmark::Counter::kIsRate);
}

// Collects commands per second for the ratio table printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    // Only plain iteration runs without an error are kept, so aggregate rows are ignored. A later
    // run with the same name replaces the earlier rate.
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
                auto it = run.counters.find("insn/s");
                if (it != run.counters.end()) rates_[run.benchmark_name()] = it->second.value;
            }
    }
    // One row for each of this engine's decoders that has a rate, and one column for each peer. A
    // cell shows "-" when the peer has no rate or a zero rate.
    void PrintRatios() const {
        std::printf("\nSpeed ratio (ours / peer, commands per second):\n%-16s", "");
        for (const Decoder& peer : kDecoders)
            if (!peer.ours) std::printf(" %20s", peer.name);
        std::printf("\n");
        for (const Decoder& ours : kDecoders) {
            if (!ours.ours || !rates_.count(ours.name)) continue;
            std::printf("%-16s", ours.name);
            for (const Decoder& peer : kDecoders)
                if (!peer.ours) {
                    auto it = rates_.find(peer.name);
                    if (it == rates_.end() || it->second == 0)
                        std::printf(" %20s", "-");
                    else
                        std::printf(" %19.2fx", rates_.at(ours.name) / it->second);
                }
            std::printf("\n");
        }
    }

  private:
    std::map<std::string, double> rates_;
};

// Runs the named decoder N times and prints the command count of the last pass, or 0 when N is not
// positive. An unknown name lists the valid names and returns 2.
int Passes(const Code& code, const char* name, int passes) {
    for (const Decoder& decoder : kDecoders)
        if (std::strcmp(decoder.name, name) == 0) {
            size_t commands = 0;
            for (int i = 0; i < passes; ++i) commands = decoder.pass(code);
            std::printf("%zu\n", commands);
            return 0;
        }
    std::fprintf(stderr, "unknown decoder '%s'; one of:", name);
    for (const Decoder& decoder : kDecoders) std::fprintf(stderr, " %s", decoder.name);
    std::fprintf(stderr, "\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // --list is answered before any code is loaded, so it works without fixtures.
    if (argc >= 2 && std::strcmp(argv[1], "--list") == 0) {
        for (const Decoder& decoder : kDecoders) std::printf("%s\n", decoder.name);
        return 0;
    }
    const Code code = LoadCode();
    if (code.bytes.empty()) {
        std::fprintf(stderr, "no sample code in %s (build the fixtures target)\n", EVO_FIXTURE_DIR);
        return 1;
    }
    // --passes needs exactly a name and a count, and skips the benchmark library altogether.
    if (argc == 4 && std::strcmp(argv[1], "--passes") == 0)
        return Passes(code, argv[2], std::atoi(argv[3]));
    for (const Decoder& decoder : kDecoders)
        benchmark::RegisterBenchmark(decoder.name, Run, &decoder, &code);
    benchmark::Initialize(&argc, argv);
    // Stray flags left after Initialize end the program with status 1 before anything runs.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    std::printf("%zu bytes of code\n", code.bytes.size());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The ratios are printed after all runs, once every rate has been collected.
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
