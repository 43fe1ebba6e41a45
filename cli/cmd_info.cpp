// evo info FILE: headers, sections, data directories, imports, exports and
// the resource tree of a PE image.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "commands.h"
#include "options.h"
#include "pe/pe_image.h"

namespace cli {
namespace {

// Prints a read-only report of one PE image to standard output. RunInfo opens FILE once, then
// hands the same loaded image to the print functions in a fixed order: headers, sections, data
// directories, imports, exports and, when the image has one, the resource tree. Names read from
// the image pass through Printable before printing. The exit status covers bad arguments,
// unreadable or unopenable input, and finally whether standard output could be flushed. The labels
// here are indexed by directory number, so their order has to match the indices that Directory()
// takes.
const char* const kDirectoryNames[PE::kNumberOfDirectories] = {"Export",
                                                               "Import",
                                                               "Resource",
                                                               "Exception",
                                                               "Security",
                                                               "Base relocation",
                                                               "Debug",
                                                               "Copyright",
                                                               "Global pointer",
                                                               "TLS",
                                                               "Load configuration",
                                                               "Bound import",
                                                               "Import address table",
                                                               "Delay import",
                                                               "COM descriptor",
                                                               "Reserved"};

void PrintHeaders(const PE::CPortableExecutable& pe) {
    const auto& nt = pe.Headers().Nt();
    const auto& opt = nt.OptionalHeader;
    std::printf("Headers\n");
    std::printf("  Machine             %04X\n", nt.FileHeader.Machine);
    std::printf("  NumberOfSections    %u\n", nt.FileHeader.NumberOfSections);
    std::printf("  Characteristics     %04X\n", nt.FileHeader.Characteristics);
    std::printf("  AddressOfEntryPoint %08X\n", opt.AddressOfEntryPoint);
    std::printf("  ImageBase           %08X\n", opt.ImageBase);
    std::printf("  SectionAlignment    %X\n", opt.SectionAlignment);
    std::printf("  FileAlignment       %X\n", opt.FileAlignment);
    std::printf("  SizeOfImage         %X\n", opt.SizeOfImage);
    std::printf("  SizeOfHeaders       %X\n", opt.SizeOfHeaders);
    std::printf("  CheckSum            %08X\n", opt.CheckSum);
    std::printf("  Subsystem           %u\n", opt.Subsystem);
    std::printf("  DllCharacteristics  %04X\n", opt.DllCharacteristics);
    // GetStub is called without a buffer, and its return value is printed as the stub's byte
    // count.
    std::printf("  DOS stub            %u bytes\n", pe.DosStub().GetStub(nullptr));
    if (!pe.Overlay().empty())
        std::printf("  Overlay             %zu bytes at %llX\n", pe.Overlay().size(),
                    static_cast<unsigned long long>(pe.OverlayOffset()));
    // Only the security directory's address and size are shown; the certificate bytes themselves
    // are not read here.
    if (pe.HasCertificate()) {
        const auto& dir = pe.Directory(PE::kDirSecurity);
        std::printf("  Certificate         %X bytes at %X (a save leaves it unverifiable)\n",
                    dir.Size, dir.VirtualAddress);
    }
}

void PrintSections(const PE::CPortableExecutable& pe) {
    std::printf("Sections\n");
    std::printf("  %-8s  %-17s  %-17s  %s\n", "Name", "Raw", "Virtual", "Flags");
    // Each row shows the raw range as pointer to pointer plus SizeOfRawData, and the virtual range
    // as address to address plus VirtualSize. For example, a raw pointer of 400 and size 200 print
    // as 00000400-00000600, with the end exclusive.
    for (size_t i = 0; i < pe.SectionCount(); ++i) {
        const PE::CSection& s = *pe.SectionAt(i);
        const auto& h = s.Header();
        std::printf("  %-8s  %08X-%08X  %08X-%08X  %08X%s\n", Printable(s.Name()).c_str(),
                    h.PointerToRawData, h.PointerToRawData + h.SizeOfRawData, h.VirtualAddress,
                    h.VirtualAddress + h.VirtualSize, h.Characteristics,
                    s.HasData() ? "" : "  (no raw data)");
        // The loader rounds some pointers down; the row shows where it reads.
        if (s.StoredRawPointer() != 0 && s.StoredRawPointer() != h.PointerToRawData)
            std::printf("            raw pointer stored as %08X, used as %08X\n",
                        s.StoredRawPointer(), h.PointerToRawData);
    }
}

void PrintDirectories(const PE::CPortableExecutable& pe) {
    std::printf("Data directories\n");
    // Only directories with a non-zero address or size get a row, so an image without exports
    // prints no Export line.
    for (int i = 0; i < PE::kNumberOfDirectories; ++i)
        if (const auto& dir = pe.Directory(i); dir.VirtualAddress || dir.Size)
            std::printf("  %-20s %08X %X\n", kDirectoryNames[i], dir.VirtualAddress, dir.Size);
}

void PrintImports(const PE::CPortableExecutable& pe) {
    const PE::CDD_Import& imports = pe.Import();
    // Images without import descriptors print no Imports heading at all.
    if (imports.Descriptors().empty()) return;
    std::printf("Imports\n");
    for (const auto& descriptor : imports.Descriptors()) {
        std::printf("  %s\n", Printable(imports.DllName(descriptor)).c_str());
        for (const auto& f : imports.Functions(descriptor)) {
            // Entries imported by ordinal have no name, so they print as #N.
            if (f.byOrdinal)
                std::printf("    #%u\n", f.ordinal);
            else
                std::printf("    %s\n", Printable(f.name).c_str());
        }
    }
}

void PrintExports(const PE::CPortableExecutable& pe) {
    const PE::CDD_Export& exports = pe.Export();
    // An invalid export directory suppresses the whole Exports block, heading included.
    if (!exports.IsValid()) return;
    PE::ImageExportDirectory dir;
    exports.GetExportDirectory(dir);
    const auto& entry = pe.Directory(PE::kDirExport);
    std::printf("Exports (%s)\n", Printable(PE::CStringAt(pe.BytesOfRva(dir.Name))).c_str());
    // Forwarders may overlap and lack their terminator: together they print
    // no more than the sections' data holds.
    uint64_t budget = 0;
    // The budget starts as the sum of every section's data size. It is shared by all forwarder
    // strings, so overlapping or unterminated forwarders cannot make the output grow past what the
    // image holds.
    for (size_t i = 0; i < pe.SectionCount(); ++i) budget += pe.SectionAt(i)->DataSize();
    for (uint32_t i = 0; i < exports.FunctionCount(); ++i) {
        uint32_t rva = exports.FunctionAddress(i);
        // Function slots whose address is zero are skipped, although the ordinal numbering still
        // counts them.
        if (rva == 0) continue;
        // A negative index means no name points at this function, and the empty name then prints
        // as by ordinal only.
        int32_t named = exports.NameIndexOfFunction(i);
        std::string name = named < 0 ? std::string() : exports.NameByIndex(uint32_t(named));
        // The printed ordinal is the directory's Base plus the slot index. With Base 1, slot 0
        // prints as 1.
        std::printf("  %5u  %08X  %s", dir.Base + i, rva,
                    name.empty() ? "(by ordinal only)" : Printable(name).c_str());
        // The subtraction is unsigned, so one comparison checks both bounds. With the directory at
        // 2000 and size 100, an RVA of 2050 gives 50, which is a forwarder. An RVA of 1F00 wraps
        // to FFFFFF00, which is not.
        if (rva - entry.VirtualAddress < entry.Size) {  // points into the directory: a forwarder
            auto bytes = pe.BytesOfRva(rva);
            // The string is cut off at the remaining budget even if no terminator comes first.
            std::string target = PE::CStringAt(bytes.first(std::min<size_t>(bytes.size(), budget)));
            // Each forwarder uses its length plus one for the terminator, clamped so the budget
            // stops at zero instead of wrapping. A budget of 10 with a target of length 3 leaves
            // 6.
            budget -= std::min<uint64_t>(budget, target.size() + 1);
            std::printf(" -> %s", Printable(target).c_str());
        }
        std::printf("\n");
    }
}

// Subdirectories print before the leaf entries of the same node, each indented by two spaces per
// depth level. The "%*s" with an empty string produces that padding. Recursion depth follows the
// depth of the tree.
void PrintResources(const PE::CResourceDirectory& node, int depth) {
    for (const auto& sub : node.Subdirectories()) {
        std::printf("%*s%s\n", 2 * depth, "", Printable(sub.Name()).c_str());
        PrintResources(sub, depth + 1);
    }
    for (const auto& leaf : node.Entries()) {
        // Leaves print their numeric entry name, the data offset and the data size.
        std::printf("%*s#%u: %08X %u bytes\n", 2 * depth, "", leaf.Entry().Name,
                    leaf.DataEntry().OffsetToData, leaf.DataEntry().Size);
    }
}

int RunInfo(Args args) {
    ParsedArgs parsed;
    if (auto error = SplitArgs(args, {}, 1, parsed)) return BadArguments(kInfo, *error);
    if (parsed.positional.empty()) return BadArguments(kInfo, "missing FILE");
    std::string file(parsed.positional[0]);
    if (!Readable(kInfo, file)) return kExitFailure;
    PE::CPortableExecutable pe;
    PE::PEStatus status = pe.Open(file);
    // On an open failure, OpenFailure gets the image as well as the status, and nothing else is
    // printed.
    if (status != PE::PEStatus::None) return OpenFailure(kInfo, file, pe, status);
    PrintHeaders(pe);
    PrintSections(pe);
    PrintDirectories(pe);
    PrintImports(pe);
    PrintExports(pe);
    // The resource tree starts at depth 1, so its top level lines up with the two-space indent of
    // the other blocks.
    if (pe.Resource().IsValid()) {
        std::printf("Resources\n");
        PrintResources(pe.Resource().Root(), 1);
    }
    // Output is buffered, so a failed write (a closed pipe, a full disk) often surfaces only here.
    // Flushing turns it into a failing exit status with errno's text.
    return std::fflush(stdout) == 0 ? kExitOk
                                    : Failure(kInfo, "cannot write: %s", std::strerror(errno));
}

}  // namespace

const Command kInfo{"info", "FILE", "", RunInfo};

}  // namespace cli
