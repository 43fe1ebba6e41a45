#include "evo2/editor/paste.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <span>

#include "base/hex.h"
#include "engine/asm_encoder.h"
#include "engine/decoder.h"

namespace evo2 {

namespace {

// "0x" + text as the integer conversion reads it: hexadecimal digits of
// either case, 32 bits at most.
std::optional<uint32_t> HexField(std::string_view text) {
    return base::ParseHexDigits(text);
}

// Digits of the data field: upper case only.
int DataDigit(char c) {
    return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

// Reads the fields one after another: each runs to the next "-" (consumed)
// or to the end of the text.
class FieldReader {
  public:
    explicit FieldReader(std::string_view text) : text_(text) {}
    std::string_view Next() {
        size_t dash = text_.find('-', pos_);
        std::string_view field =
            text_.substr(pos_, dash == std::string_view::npos ? dash : dash - pos_);
        pos_ = dash == std::string_view::npos ? text_.size() : dash + 1;
        ended_ = dash == std::string_view::npos;
        return field;
    }
    bool MoreText() const { return pos_ < text_.size(); }
    bool EndedText() const { return ended_; }

  private:
    std::string_view text_;
    size_t pos_ = 0;
    bool ended_ = false;
};

// The engine's way of writing a number: hexadecimal, a leading 0 when the
// first digit is a letter, so the assembler never reads it as a name.
std::string NumberText(uint32_t value) {
    char text[12];
    std::snprintf(text, sizeof text, "%X", value);
    return text[0] >= 'A' ? std::string("0") + text : std::string(text);
}

// The decoded text with the number `from` replaced by `to`; empty when the
// text does not show `from`. A jump loses its SHORT, so a new distance may
// take the longer form.
std::string ReplaceNumber(const char* text, uint32_t from, uint32_t to, bool dropShort) {
    char hex[12];
    std::snprintf(hex, sizeof hex, "%X", from);
    std::string_view source(text);
    size_t at = source.find(hex);
    if (at == std::string_view::npos) return {};
    std::string before(source.substr(0, at));
    if (dropShort) {
        size_t word = before.find(" SHORT ");
        if (word != std::string::npos) before.replace(word + 1, 5, "     ");
    }
    return before + NumberText(to) + std::string(source.substr(at + std::strlen(hex)));
}

// The source to assemble in place of `d` at its new address; empty when its
// bytes are copied unchanged.
std::string RelocatedSource(const x86::DecodedInstruction& d, uint32_t origin, uint32_t size,
                            uint32_t delta, const PasteOptions& options) {
    auto inside = [&](uint32_t e) { return e >= origin && uint64_t{e} - origin < size; };
    const uint32_t type = d.commandType;
    const bool transfer =
        type == x86::ClassJump || type == x86::ClassCondJump || type == x86::ClassCall;
    if (transfer) {
        if (!options.code) return {};
        const uint32_t e = d.jumpTarget        ? d.jumpTarget
                           : d.addressConstant ? d.addressConstant
                                               : d.immediateConstant;
        if (inside(e)) return ReplaceNumber(d.text, e, e + delta, true);
        // A relative jump or call out of the block keeps its target: its
        // displacement has to change with the place it now starts from.
        // Far pointers and memory operands are absolute and stay.
        const bool relative = d.jumpTarget != 0 && (d.warningFlags & x86::WarnFarTransfer) == 0;
        if (relative && delta != 0) return ReplaceNumber(d.text, e, e, true);
        return {};
    }
    if (!options.data) return {};
    const uint32_t e = d.addressConstant ? d.addressConstant : d.immediateConstant;
    if (inside(e)) return ReplaceNumber(d.text, e, e + delta, false);
    return {};
}

}  // namespace

const char* ParseClipboard(std::string_view text, ClipBlock& block, bool* recognised) {
    if (recognised) *recognised = false;
    if (text.substr(0, 7) != "EVOClip") return kClipTypeNotSupported;
    std::string_view version = text.substr(7, 2);
    if (version.empty()) return kClipTypeNotSupported;
    for (char c : version)
        if (c < '0' || c > '9') return kClipTypeNotSupported;
    if (version != "10") return kClipVersionNotSupported;
    if (recognised) *recognised = true;

    FieldReader fields(text);
    fields.Next();  // magic and version
    if (!fields.MoreText()) return kClipParseError;
    if (fields.Next().substr(0, 10) != "FFAH" || !fields.MoreText()) return kClipParseError;
    std::optional<uint32_t> origin = HexField(fields.Next().substr(0, 10));
    if (!origin || !fields.MoreText()) return kClipParseError;
    std::optional<uint32_t> size = HexField(fields.Next().substr(0, 10));
    if (!size || !fields.MoreText()) return kClipParseError;
    std::string_view data = fields.Next();
    if (!fields.MoreText()) return kClipParseError;
    // The length is checked before anything is allocated for it.
    if (data.size() / 2 < *size) return kClipParseError;
    std::vector<uint8_t> bytes(*size);
    for (size_t i = 0; i < bytes.size(); ++i) {
        int high = DataDigit(data[2 * i]), low = DataDigit(data[2 * i + 1]);
        if (high < 0 || low < 0) return kClipParseError;
        bytes[i] = static_cast<uint8_t>(high << 4 | low);
    }
    // The check value must be a number and the last field; it is not verified.
    if (!HexField(fields.Next().substr(0, 10)) || !fields.EndedText()) return kClipParseError;

    block.origin = *origin;
    block.size = *size;
    block.data = std::move(bytes);
    return nullptr;
}

PasteResult PasteBlock(Tdocinfo& doc, uint32_t at, const ClipBlock& block,
                       const PasteOptions& options) {
    const uint32_t size = static_cast<uint32_t>(std::min<size_t>(block.size, block.data.size()));
    const size_t room = std::as_const(doc).Pe().BytesOfVa(at).size();
    if (room < size) return {PasteStatus::Refused, kPasteBoundary, 0};
    if (options.raw) {
        if (size == 0) return {};
        WriteImage(doc, ChangeKind::Paste, at, {block.data.data(), size});
        return {PasteStatus::Done, nullptr, size};
    }
    if (size == 0) return {PasteStatus::Stopped, kPasteSizeZero, 0};

    const uint32_t origin = block.origin;
    const uint32_t delta = at - origin;
    // The instructions are gathered and written at once, as one change; an
    // error part way writes those before it.
    std::vector<uint8_t> out;
    out.reserve(size);
    auto finish = [&](PasteStatus status, const char* message) {
        if (!out.empty()) WriteImage(doc, ChangeKind::Paste, at, out);
        return PasteResult{status, message, static_cast<uint32_t>(out.size())};
    };
    uint32_t in = 0;
    x86::AsmOptions assemble;
    assemble.rejectWildcards = true;
    while (in < size) {
        x86::DecodedInstruction d;
        const uint32_t length = x86::DecodeInstruction(block.data.data() + in, size - in,
                                                       origin + in, d, x86::FullText);
        if (length == 0) return finish(PasteStatus::Stopped, kPasteUndecodable);
        const std::string source = RelocatedSource(d, origin, size, delta, options);
        const uint8_t* bytes = block.data.data() + in;
        uint32_t count = length;
        x86::AsmResult encoded;
        if (!source.empty()) {
            encoded =
                x86::AssembleShortest(source, at + static_cast<uint32_t>(out.size()), assemble);
            if (!encoded.ok) return finish(PasteStatus::Stopped, kPasteReassembly);
            bytes = encoded.bytes;
            count = encoded.length;
        }
        // A relocated command may be longer than the old one: it must still
        // end inside the section's raw data.
        if (room - out.size() < count) return finish(PasteStatus::Stopped, kPasteBoundary);
        out.insert(out.end(), bytes, bytes + count);
        in += length;
    }
    return finish(PasteStatus::Done, nullptr);
}

std::string PasteSpanText(uint32_t at, uint32_t size) {
    char text[32];
    std::snprintf(text, sizeof text, "%08X-%08X (inc)", at, at + size - 1);
    return text;
}

std::string PasteOriginText(uint32_t origin) {
    if (origin == 0) return "<Not Available>";
    char text[12];
    std::snprintf(text, sizeof text, "%08X", origin);
    return text;
}

}  // namespace evo2
