/*
 * Converts each PE record between its little-endian file bytes and a host-order struct, and words
 * the refusal for images the model cannot read. Every record's Fields overload visits its members
 * in file order. Walker feeds that one list to Sizer, Reader or Writer, so size, decoding and
 * encoding cannot drift apart. Decode and Encode are defined here and instantiated explicitly for
 * each listed record type. Decode checks at compile time that the walked size equals kDiskSize.
 */
#include "pe/pe_format.h"

#include <cstdio>
#include <cstring>
#include <type_traits>

#include "base/bytes.h"

namespace PE {
namespace {

// Each record lists its fields once, in file order; decoding, encoding and
// the size check all walk the same list.
template <class V>
constexpr void Fields(V& v, ImageDosHeader& h) {
    v(h.e_magic), v(h.e_cblp), v(h.e_cp), v(h.e_crlc), v(h.e_cparhdr), v(h.e_minalloc);
    v(h.e_maxalloc), v(h.e_ss), v(h.e_sp), v(h.e_csum), v(h.e_ip), v(h.e_cs), v(h.e_lfarlc);
    v(h.e_ovno), v(h.e_res), v(h.e_oemid), v(h.e_oeminfo), v(h.e_res2), v(h.e_lfanew);
}
template <class V>
constexpr void Fields(V& v, ImageFileHeader& h) {
    v(h.Machine), v(h.NumberOfSections), v(h.TimeDateStamp), v(h.PointerToSymbolTable);
    v(h.NumberOfSymbols), v(h.SizeOfOptionalHeader), v(h.Characteristics);
}
template <class V>
constexpr void Fields(V& v, ImageDataDirectory& d) {
    v(d.VirtualAddress), v(d.Size);
}
template <class V>
constexpr void Fields(V& v, ImageOptionalHeader32& h) {
    v(h.Magic), v(h.MajorLinkerVersion), v(h.MinorLinkerVersion), v(h.SizeOfCode);
    v(h.SizeOfInitializedData), v(h.SizeOfUninitializedData), v(h.AddressOfEntryPoint);
    v(h.BaseOfCode), v(h.BaseOfData), v(h.ImageBase), v(h.SectionAlignment), v(h.FileAlignment);
    v(h.MajorOperatingSystemVersion), v(h.MinorOperatingSystemVersion), v(h.MajorImageVersion);
    v(h.MinorImageVersion), v(h.MajorSubsystemVersion), v(h.MinorSubsystemVersion);
    v(h.Win32VersionValue), v(h.SizeOfImage), v(h.SizeOfHeaders), v(h.CheckSum), v(h.Subsystem);
    v(h.DllCharacteristics), v(h.SizeOfStackReserve), v(h.SizeOfStackCommit);
    v(h.SizeOfHeapReserve), v(h.SizeOfHeapCommit), v(h.LoaderFlags), v(h.NumberOfRvaAndSizes);
    v(h.DataDirectory);
}
template <class V>
constexpr void Fields(V& v, ImageNtHeaders32& h) {
    v(h.Signature), v(h.FileHeader), v(h.OptionalHeader);
}
template <class V>
constexpr void Fields(V& v, ImageSectionHeader& h) {
    v(h.Name), v(h.VirtualSize), v(h.VirtualAddress), v(h.SizeOfRawData), v(h.PointerToRawData);
    v(h.PointerToRelocations), v(h.PointerToLinenumbers), v(h.NumberOfRelocations);
    v(h.NumberOfLinenumbers), v(h.Characteristics);
}
template <class V>
constexpr void Fields(V& v, ImageExportDirectory& d) {
    v(d.Characteristics), v(d.TimeDateStamp), v(d.MajorVersion), v(d.MinorVersion), v(d.Name);
    v(d.Base), v(d.NumberOfFunctions), v(d.NumberOfNames), v(d.AddressOfFunctions);
    v(d.AddressOfNames), v(d.AddressOfNameOrdinals);
}
template <class V>
constexpr void Fields(V& v, ImageImportDescriptor& d) {
    v(d.OriginalFirstThunk), v(d.TimeDateStamp), v(d.ForwarderChain), v(d.Name), v(d.FirstThunk);
}
template <class V>
constexpr void Fields(V& v, ImageDebugDirectory& d) {
    v(d.Characteristics), v(d.TimeDateStamp), v(d.MajorVersion), v(d.MinorVersion), v(d.Type);
    v(d.SizeOfData), v(d.AddressOfRawData), v(d.PointerToRawData);
}
template <class V>
constexpr void Fields(V& v, ImageResourceDirectory& d) {
    v(d.Characteristics), v(d.TimeDateStamp), v(d.MajorVersion), v(d.MinorVersion);
    v(d.NumberOfNamedEntries), v(d.NumberOfIdEntries);
}
template <class V>
constexpr void Fields(V& v, ImageResourceDirectoryEntry& e) {
    v(e.Name), v(e.OffsetToData);
}
template <class V>
constexpr void Fields(V& v, ImageResourceDataEntry& e) {
    v(e.OffsetToData), v(e.Size), v(e.CodePage), v(e.Reserved);
}

// Walks fields, handing integers to Scalar and recursing into arrays and records.
template <class Derived>
struct Walker {
    template <class F>
    constexpr void operator()(F& field) {
        // Integers are tested first, so a std::array of uint8_t goes to the array branch and then
        // element by element to Scalar.
        if constexpr (std::is_integral_v<F>) {
            static_cast<Derived*>(this)->Scalar(field);
        } else if constexpr (requires {
                                 field.size();
                                 field[0];
                             }) {
            // Arrays of records recurse per element. For example, the optional header's 16 data
            // directories each walk as two uint32 fields, 128 bytes in all.
            for (auto& element : field) (*this)(element);
        } else {
            // Anything else must have a Fields overload declared above, or the instantiation fails
            // to compile.
            Fields(*this, field);
        }
    }
};

// Counts only field bytes, so struct padding, which sizeof(T) would include, never enters the
// check. Example: ImageFileHeader walks 2+2+4+4+4+2+2 = 20, matching kDiskSize.
struct Sizer : Walker<Sizer> {
    size_t size = 0;
    template <class I>
    constexpr void Scalar(I&) {
        size += sizeof(I);
    }
};

template <class T>
constexpr size_t WalkedSize() {
    // The instance exists only to give the walker lvalues; the result depends on the field types
    // alone, so it is a compile-time constant.
    T value{};
    Sizer sizer;
    sizer(value);
    return sizer.size;
}

struct Reader : Walker<Reader> {
    // Advances past each field it reads; it does no bounds checks, so the caller must supply
    // kDiskSize<T> bytes.
    const uint8_t* p;
    template <class I>
    void Scalar(I& field) {
        field = base::LoadLe<I>(p);
        p += sizeof(I);
    }
};

struct Writer : Walker<Writer> {
    uint8_t* p;
    template <class I>
    void Scalar(I& field) {
        base::StoreLe(p, field);
        p += sizeof(I);
    }
};

}  // namespace

template <class T>
T Decode(std::span<const uint8_t> bytes) {
    // A Fields list that misses, duplicates or mistypes a member changes the walked size and stops
    // the build here.
    static_assert(WalkedSize<T>() == kDiskSize<T>, "field list does not match the record size");
    T value{};
    // Input that is too short yields a value-initialised record instead of reading past the span.
    if (bytes.size() < kDiskSize<T>) return value;
    Reader reader;
    reader.p = bytes.data();
    reader(value);
    return value;
}

template <class T>
void Encode(const T& value, std::span<uint8_t> out) {
    // A buffer that is too small is left untouched and no error is reported.
    if (out.size() < kDiskSize<T>) return;
    // The walker takes fields by non-const reference, so it runs over a copy; Writer only reads
    // the copy's fields.
    T copy = value;
    Writer writer;
    writer.p = out.data();
    writer(copy);
}

// The explicit instantiations let the templates stay in this file; Decode or Encode for a record
// type not listed here fails at link time.
#define EVO_PE_RECORD(T)                                  \
    template T Decode<T>(std::span<const uint8_t> bytes); \
    template void Encode<T>(const T& value, std::span<uint8_t> out);
EVO_PE_RECORD(ImageDosHeader)
EVO_PE_RECORD(ImageFileHeader)
EVO_PE_RECORD(ImageDataDirectory)
EVO_PE_RECORD(ImageOptionalHeader32)
EVO_PE_RECORD(ImageNtHeaders32)
EVO_PE_RECORD(ImageSectionHeader)
EVO_PE_RECORD(ImageExportDirectory)
EVO_PE_RECORD(ImageImportDescriptor)
EVO_PE_RECORD(ImageDebugDirectory)
EVO_PE_RECORD(ImageResourceDirectory)
EVO_PE_RECORD(ImageResourceDirectoryEntry)
EVO_PE_RECORD(ImageResourceDataEntry)
#undef EVO_PE_RECORD

namespace {

struct MachineName {
    uint16_t machine;
    const char* name;
};

// Searched linearly, first match wins; a machine value absent from the table is printed in hex
// instead.
constexpr MachineName kMachineNames[] = {
    {0x014C, "i386"},         {0x8664, "x64"},       {0xAA64, "ARM64"},
    {0xA641, "ARM64EC"},      {0x01C0, "ARM"},       {0x01C2, "ARM Thumb"},
    {0x01C4, "ARM Thumb-2"},  {0x0200, "IA-64"},     {0x0EBC, "EFI byte code"},
    {0x5032, "RISC-V 32"},    {0x5064, "RISC-V 64"}, {0x6232, "LoongArch 32"},
    {0x6264, "LoongArch 64"}, {0x0166, "MIPS"},      {0x01F0, "PowerPC"},
    {0x0000, "unknown"},
};

}  // namespace

std::string UnsupportedImage(uint16_t machine, uint16_t magic) {
    // Only i386 passes, with any magic except PE32+ (an unrecognised magic included); every other
    // machine gets a description.
    if (machine == kMachineI386 && magic != kOptionalHeaderMagic64) return {};
    // The longest text the table can produce is about 45 characters, and snprintf truncates
    // anything longer.
    char text[96];
    const char* kind = magic == kOptionalHeaderMagic64   ? "64-bit (PE32+) image"
                       : magic == kOptionalHeaderMagic32 ? "32-bit (PE32) image"
                                                         : "image";
    for (const MachineName& m : kMachineNames)
        if (m.machine == machine) {
            std::snprintf(text, sizeof text, "%s, machine %s", kind, m.name);
            return text;
        }
    // Example: machine 0x1234 with the PE32 magic gives "32-bit (PE32) image, machine 1234".
    std::snprintf(text, sizeof text, "%s, machine %04X", kind, machine);
    return text;
}

}  // namespace PE
