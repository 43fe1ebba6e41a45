// evo new -o OUT [values]: the one-section image of evo2's new-file dialog,
// with the dialog's start values for everything not given, aligned and
// written like every saved image.
#include <cstdio>
#include <string>

#include "base/files.h"
#include "commands.h"
#include "evo2/tools/new_file.h"
#include "options.h"
#include "pe/pe_image.h"

namespace cli {

namespace {

// A hexadecimal option into its field; the message when it does not fit.
template <class T>
std::optional<std::string> HexOption(const ParsedArgs& parsed, std::string_view name, T& field) {
    // An absent option returns no message and leaves the field at its dialog default. Success also
    // returns no message, so only a parse or range failure produces text.
    auto it = parsed.values.find(name);
    if (it == parsed.values.end()) return std::nullopt;
    std::optional<uint32_t> value = ParseHexAddress(it->second);
    // ~T{0} converted back to T is T's all-ones maximum: FF for a one-byte field and FFFF for a
    // two-byte one. For example, "--fill 100" is rejected as wider than two digits.
    if (!value || *value > static_cast<T>(~T{0}))
        return std::string(name) + " takes a hexadecimal number of at most " +
               std::to_string(sizeof(T) * 2) + " digits, not '" + std::string(it->second) + "'";
    field = static_cast<T>(*value);
    return std::nullopt;
}

int RunNew(Args args) {
    ParsedArgs parsed;
    if (auto error = SplitArgs(
            args,
            {"-o", "--image-base", "--base-of-code", "--base-of-data", "--entry", "--section-align",
             "--file-align", "--subsystem", "--characteristics", "--optional-header-size", "--name",
             "--voffset", "--vsize", "--raw-size", "--flags", "--fill"},
            0, parsed, {"--force"}))
        return BadArguments(kNew, *error);
    auto out = parsed.values.find("-o");
    if (out == parsed.values.end()) return BadArguments(kNew, "needs -o OUT");

    evo2::NewFileValues v;
    // All HexOption calls run while the initializer list is built, in left-to-right order, so
    // every valid field is already set before the loop. The loop then reports the first failing
    // option in list order.
    for (auto error :
         {HexOption(parsed, "--image-base", v.ImageBase),
          HexOption(parsed, "--base-of-code", v.BaseOfCode),
          HexOption(parsed, "--base-of-data", v.BaseOfData),
          HexOption(parsed, "--entry", v.EntryPoint),
          HexOption(parsed, "--section-align", v.SectionAlignment),
          HexOption(parsed, "--file-align", v.FileAlignment),
          HexOption(parsed, "--subsystem", v.Subsystem),
          HexOption(parsed, "--characteristics", v.Characteristics),
          HexOption(parsed, "--optional-header-size", v.OptionalHeaderSize),
          HexOption(parsed, "--voffset", v.VirtualOffset),
          HexOption(parsed, "--vsize", v.VirtualSize), HexOption(parsed, "--raw-size", v.RawSize),
          HexOption(parsed, "--flags", v.SectionFlags), HexOption(parsed, "--fill", v.FillByte)})
        if (error) return BadArguments(kNew, *error);
    // The section name is copied as given; nothing here checks its length.
    if (auto name = parsed.values.find("--name"); name != parsed.values.end())
        v.SectionName = std::string(name->second);

    // RawOffset is not set by any option here. The sum is taken in 64 bits so that offset plus
    // size cannot wrap before the comparison. For example, RawOffset 400 with RawSize FFFFFF00
    // exceeds UINT32_MAX and is rejected.
    if (v.RawSize > evo2::kMaxNewSectionData || uint64_t{v.RawOffset} + v.RawSize > UINT32_MAX)
        return BadArguments(kNew, "--raw-size: the section data does not fit a 32-bit image");

    std::string path(out->second);
    // Whether OUT may be replaced is decided before any image is built, so a refusal costs no
    // allocation.
    if (!MayReplace(kNew, path, parsed)) return kExitFailure;
    auto image = evo2::BuildNewImage(v);
    if (!image) return Failure(kNew, "not enough memory for the section data");
    // The freshly built image is aligned the same way as a loaded one before it is saved.
    PE::PEStatus status = image->AlignSections();
    // Only the values can make the layout unusable.
    if (status == PE::PEStatus::NullPointer)
        return BadArguments(kNew,
                            "the values give no usable layout: --section-align and --file-align "
                            "must be powers of two, the file alignment at most the section "
                            "alignment");
    if (status != PE::PEStatus::None) return PeFailure(kNew, path, status);
    base::FileResult failure;
    status = image->Save(path, &failure);
    if (status != PE::PEStatus::None) {
        // When the file layer recorded its own reason, that reason is printed instead of the
        // generic status text.
        if (!failure.ok()) return Failure(kNew, "%s", failure.message.c_str());
        return PeFailure(kNew, path, status);
    }
    return kExitOk;
}

}  // namespace

const Command kNew{"new", "-o OUT [--force] [--image-base HEX] [--entry HEX] [other values]",
                   "Values (hexadecimal; evo2's new-file dialog starts with the defaults):\n"
                   "  --image-base 400000     --base-of-code 1000   --base-of-data 1000\n"
                   "  --entry 1000            --section-align 1000  --file-align 200\n"
                   "  --subsystem 2           --characteristics 10F --optional-header-size E0\n"
                   "  --name .text            --voffset 1000        --vsize 1000\n"
                   "  --raw-size 1000         --flags E0000020      --fill 90\n"
                   "The section's data lies right behind the headers, whose size follows from\n"
                   "their layout: the saved file is aligned like every image evo2 saves.\n"
                   "--force replaces a read-only OUT.\n",
                   RunNew};

}  // namespace cli
