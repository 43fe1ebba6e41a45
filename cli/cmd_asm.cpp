// evo asm [--at ADDR] [--dialect evo1|evo2] [--isa classic|modern] [--raw OUT] [FILE|-]: assembles
// one source line after another at consecutive addresses with the shortest
// encoding and lists "ADDRESS - HEX" per command.

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/files.h"
#include "commands.h"
#include "engine/asm_encoder.h"
#include "engine/disasm_text.h"
#include "options.h"

namespace cli {

namespace {

int Bad(const std::string& message) {
    return BadArguments(kAsm, message);
}

// Assembles line after line and writes the listing and the code as it goes,
// so memory stays small whatever the input size.
class Assembler {
  public:
    Assembler(uint32_t address, x86::Dialect dialect, x86::InstructionSet isa,
              base::AtomicFile* raw)
        : address_(address), dialect_(dialect), raw_(raw) {
        display_.isa = isa;
        listing_.reserve(kFlushAt + 64);
    }

    // `line` is terminated by the caller.
    void Line(const char* line) {
        ++lineNumber_;
        x86::AsmResult result = x86::AssembleShortest(
            line, address_, {.rejectWildcards = true, .dialect = dialect_, .display = display_});
        if (!result.ok) {
            if (!result.error.empty()) {
                std::fprintf(stderr, "line %zu: %s (column %d)\n", lineNumber_,
                             Printable(result.error).c_str(),
                             result.status < 0 ? -result.status : 0);
                failed_ = true;
            }
            return;
        }
        char out[8 + 3 + 32 + 1];
        const uint8_t address[4] = {uint8_t(address_ >> 24), uint8_t(address_ >> 16),
                                    uint8_t(address_ >> 8), uint8_t(address_)};
        x86::FormatHexBytes(address, 4, out);
        std::memcpy(out + 8, " - ", 3);
        size_t n = 11 + x86::FormatHexBytes(result.bytes, result.length, out + 11);
        out[n++] = '\n';
        listing_.append(out, n);
        if (raw_) code_.insert(code_.end(), result.bytes, result.bytes + result.length);
        address_ += result.length;
        if (listing_.size() >= kFlushAt) Flush();
    }

    void Flush() {
        if (!listing_.empty() && !writeError_ &&
            std::fwrite(listing_.data(), 1, listing_.size(), stdout) != listing_.size())
            writeError_ = errno ? errno : EIO;
        if (raw_ && !code_.empty() && !rawError_) {
            if (base::WriteResult written = raw_->Write(code_); !written) rawError_ = written.error;
        }
        listing_.clear();
        code_.clear();
    }

    // A line too long to be an instruction ends the input: memory stays
    // bounded on a stream without line ends (/dev/zero).
    void TooLong() {
        std::fprintf(stderr, "line %zu: longer than %zu bytes; the rest is not read\n",
                     lineNumber_ + 1, kMaxLine);
        failed_ = true;
    }

    static constexpr size_t kMaxLine = 1 << 20;
    bool failed() const { return failed_; }
    // errno of the first failed write, 0 when all went well.
    int writeError() const { return writeError_; }
    int rawError() const { return rawError_; }

  private:
    static constexpr size_t kFlushAt = 1 << 16;
    uint32_t address_;
    x86::Dialect dialect_;
    x86::DisplayOptions display_;
    base::AtomicFile* raw_;
    size_t lineNumber_ = 0;
    bool failed_ = false;
    int writeError_ = 0, rawError_ = 0;
    std::string listing_;
    std::vector<uint8_t> code_;
};

// Feeds every line of `in` to the assembler; a line may be any length.
bool ReadLines(std::FILE* in, Assembler& assembler) {
    std::vector<char> buffer(1 << 16);
    size_t kept = 0;  // start of an unfinished line at the front
    for (;;) {
        size_t n = std::fread(buffer.data() + kept, 1, buffer.size() - kept - 1, in);
        if (n == 0) break;
        size_t filled = kept + n;
        char* line = buffer.data();
        char* const limit = buffer.data() + filled;
        for (;;) {
            char* newline = static_cast<char*>(std::memchr(line, '\n', size_t(limit - line)));
            if (!newline) break;
            char* end = newline;
            if (end > line && end[-1] == '\r') --end;
            *end = '\0';
            assembler.Line(line);
            line = newline + 1;
        }
        kept = size_t(limit - line);
        std::memmove(buffer.data(), line, kept);
        if (kept >= Assembler::kMaxLine) {
            assembler.TooLong();
            return true;
        }
        if (kept + 1 >= buffer.size()) buffer.resize(buffer.size() * 2);
    }
    if (std::ferror(in)) return false;
    if (kept > 0) {
        if (buffer[kept - 1] == '\r') --kept;
        buffer[kept] = '\0';
        assembler.Line(buffer.data());
    }
    return true;
}

int RunAsm(Args args) {
    ParsedArgs parsed;
    if (auto error =
            SplitArgs(args, {"--at", "--dialect", "--isa", "--raw"}, 1, parsed, {"--force"}))
        return Bad(*error);
    uint32_t address = 0x401000;
    if (auto it = parsed.values.find("--at"); it != parsed.values.end()) {
        auto at = ParseHexAddress(it->second);
        if (!at)
            return Bad("invalid address '" + std::string(it->second) +
                       "' (hexadecimal, up to 8 digits)");
        address = *at;
    }
    x86::Dialect dialect;
    if (auto error = DialectOption(parsed, dialect)) return Bad(*error);
    x86::InstructionSet isa;
    if (auto error = IsaOption(parsed, isa)) return Bad(*error);
    std::optional<std::string_view> file, raw;
    if (!parsed.positional.empty()) file = parsed.positional[0];
    if (auto it = parsed.values.find("--raw"); it != parsed.values.end()) raw = it->second;

    if (raw && !MayReplace(kAsm, std::string(*raw), parsed)) return kExitFailure;
    std::FILE* in = stdin;
    std::string inPath = file && *file != "-" ? std::string(*file) : std::string();
    if (!inPath.empty()) {
        // A regular file only: a FIFO or device must not block or never end.
        base::OpenedFile opened = base::OpenRegularFile(inPath);
        if (!opened.status)
            return Failure(kAsm, "cannot read '%s': %s", inPath.c_str(),
                           opened.status.reason.c_str());
        if (!(in = ::fdopen(opened.fd.get(), "rb")))
            return Failure(kAsm, "cannot read '%s': %s", inPath.c_str(), std::strerror(errno));
        opened.fd.release();
    }
    // The code goes to a temporary file beside OUT and replaces it only when
    // complete, so a failure never costs an existing OUT. A new OUT is made
    // as a plain create would make it.
    std::optional<base::AtomicFile> rawFile;
    if (raw) {
        rawFile.emplace(std::string(*raw), 0666);
        if (base::WriteResult created = rawFile->Create(); !created) {
            Failure(kAsm, "cannot write '%s': %s", rawFile->Destination().c_str(),
                    created.reason.c_str());
            if (in != stdin) std::fclose(in);
            return kExitFailure;
        }
    }
    Assembler assembler(address, dialect, isa, rawFile ? &*rawFile : nullptr);
    bool readOk = ReadLines(in, assembler);
    int readError = errno;
    if (in != stdin) std::fclose(in);
    assembler.Flush();
    int status = assembler.failed() ? kExitFailure : kExitOk;
    if (!readOk) {
        status =
            Failure(kAsm, "cannot read '%s': %s",
                    inPath.empty() ? "standard input" : inPath.c_str(), std::strerror(readError));
    }
    int listingError = assembler.writeError();
    if (!listingError && std::fflush(stdout) != 0) listingError = errno;
    if (listingError) {
        status = Failure(kAsm, "cannot write the listing: %s", std::strerror(listingError));
    }
    if (rawFile) {
        int rawError = assembler.rawError();
        if (!rawError && readOk) {
            if (base::WriteResult placed = rawFile->Commit(); !placed) rawError = placed.error;
        }
        if (rawError || !readOk) {
            rawFile->Abandon();
            if (rawError)
                Failure(kAsm, "cannot write '%s': %s", rawFile->Destination().c_str(),
                        std::strerror(rawError));
            status = kExitFailure;
        }
    }
    return status;
}

}  // namespace

const Command kAsm{
    "asm",
    "[--at ADDR] [--dialect evo1|evo2] [--isa classic|modern] [--raw OUT [--force]] [FILE|-]",
    "  ADDR is hexadecimal (default 401000); 0 means unknown, which leaves relative jump\n"
    "  fields 0. Without FILE, or with -, lines come from standard input.\n"
    "  --raw OUT writes the code bytes to OUT; --force replaces a read-only OUT.\n",
    RunAsm};

}  // namespace cli
