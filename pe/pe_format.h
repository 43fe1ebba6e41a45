// On-disk PE/COFF records (32-bit layout). Fields are held in host order; the
// only conversion to and from the little-endian file bytes is Decode/Encode.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace PE {

struct ImageDosHeader {
    uint16_t e_magic, e_cblp, e_cp, e_crlc, e_cparhdr, e_minalloc, e_maxalloc, e_ss, e_sp;
    uint16_t e_csum, e_ip, e_cs, e_lfarlc, e_ovno;
    std::array<uint16_t, 4> e_res;
    uint16_t e_oemid, e_oeminfo;
    std::array<uint16_t, 10> e_res2;
    int32_t e_lfanew;
};

struct ImageFileHeader {
    uint16_t Machine, NumberOfSections;
    uint32_t TimeDateStamp, PointerToSymbolTable, NumberOfSymbols;
    uint16_t SizeOfOptionalHeader, Characteristics;
};

struct ImageDataDirectory {
    uint32_t VirtualAddress, Size;
};

inline constexpr int kNumberOfDirectories = 16;

struct ImageOptionalHeader32 {
    uint16_t Magic;
    uint8_t MajorLinkerVersion, MinorLinkerVersion;
    uint32_t SizeOfCode, SizeOfInitializedData, SizeOfUninitializedData, AddressOfEntryPoint;
    uint32_t BaseOfCode, BaseOfData, ImageBase, SectionAlignment, FileAlignment;
    uint16_t MajorOperatingSystemVersion, MinorOperatingSystemVersion;
    uint16_t MajorImageVersion, MinorImageVersion, MajorSubsystemVersion, MinorSubsystemVersion;
    uint32_t Win32VersionValue, SizeOfImage, SizeOfHeaders, CheckSum;
    uint16_t Subsystem, DllCharacteristics;
    uint32_t SizeOfStackReserve, SizeOfStackCommit, SizeOfHeapReserve, SizeOfHeapCommit;
    uint32_t LoaderFlags, NumberOfRvaAndSizes;
    std::array<ImageDataDirectory, kNumberOfDirectories> DataDirectory;
};

struct ImageNtHeaders32 {
    uint32_t Signature;
    ImageFileHeader FileHeader;
    ImageOptionalHeader32 OptionalHeader;
};

struct ImageSectionHeader {
    std::array<uint8_t, 8> Name;
    uint32_t VirtualSize, VirtualAddress, SizeOfRawData, PointerToRawData;
    uint32_t PointerToRelocations, PointerToLinenumbers;
    uint16_t NumberOfRelocations, NumberOfLinenumbers;
    uint32_t Characteristics;
};

struct ImageExportDirectory {
    uint32_t Characteristics, TimeDateStamp;
    uint16_t MajorVersion, MinorVersion;
    uint32_t Name, Base, NumberOfFunctions, NumberOfNames;
    uint32_t AddressOfFunctions, AddressOfNames, AddressOfNameOrdinals;
};

struct ImageImportDescriptor {
    uint32_t OriginalFirstThunk, TimeDateStamp, ForwarderChain, Name, FirstThunk;
};

struct ImageDebugDirectory {
    uint32_t Characteristics, TimeDateStamp;
    uint16_t MajorVersion, MinorVersion;
    uint32_t Type, SizeOfData, AddressOfRawData, PointerToRawData;
};

struct ImageResourceDirectory {
    uint32_t Characteristics, TimeDateStamp;
    uint16_t MajorVersion, MinorVersion, NumberOfNamedEntries, NumberOfIdEntries;
};

struct ImageResourceDirectoryEntry {
    uint32_t Name, OffsetToData;
};

struct ImageResourceDataEntry {
    uint32_t OffsetToData, Size, CodePage, Reserved;
};

// Size of each record in the file.
template <class T>
inline constexpr size_t kDiskSize = 0;
// clang-format off
template <> inline constexpr size_t kDiskSize<ImageDosHeader> = 64;
template <> inline constexpr size_t kDiskSize<ImageFileHeader> = 20;
template <> inline constexpr size_t kDiskSize<ImageDataDirectory> = 8;
template <> inline constexpr size_t kDiskSize<ImageOptionalHeader32> = 224;
template <> inline constexpr size_t kDiskSize<ImageNtHeaders32> = 248;
template <> inline constexpr size_t kDiskSize<ImageSectionHeader> = 40;
template <> inline constexpr size_t kDiskSize<ImageExportDirectory> = 40;
template <> inline constexpr size_t kDiskSize<ImageImportDescriptor> = 20;
template <> inline constexpr size_t kDiskSize<ImageDebugDirectory> = 28;
template <> inline constexpr size_t kDiskSize<ImageResourceDirectory> = 16;
template <> inline constexpr size_t kDiskSize<ImageResourceDirectoryEntry> = 8;
template <> inline constexpr size_t kDiskSize<ImageResourceDataEntry> = 16;
// clang-format on

// `bytes` must hold at least kDiskSize<T> bytes (callers take them from a
// bounds-checked reader); `out` likewise.
template <class T>
T Decode(std::span<const uint8_t> bytes);
template <class T>
void Encode(const T& value, std::span<uint8_t> out);

inline constexpr uint16_t kDosSignature = 0x5A4D;     // "MZ"
inline constexpr uint32_t kNtSignature = 0x00004550;  // "PE\0\0"
inline constexpr uint16_t kMachineI386 = 0x14C;
inline constexpr uint16_t kOptionalHeaderMagic32 = 0x10B;
inline constexpr uint16_t kOptionalHeaderMagic64 = 0x20B;
// File header characteristics.
inline constexpr uint16_t kFileExecutableImage = 0x0002;
inline constexpr uint16_t kFile32BitMachine = 0x0100;
// Section characteristics.
inline constexpr uint32_t kSectionCode = 0x00000020;
inline constexpr uint32_t kSectionInitializedData = 0x00000040;
inline constexpr uint32_t kSectionUninitializedData = 0x00000080;
inline constexpr uint32_t kSectionExecute = 0x20000000;
inline constexpr uint32_t kSectionRead = 0x40000000;
inline constexpr uint32_t kSectionWrite = 0x80000000;

// What an image is, for a file the model cannot read: "64-bit (PE32+)
// image, machine x64". Empty for a 32-bit i386 image (any magic but PE32+).
std::string UnsupportedImage(uint16_t machine, uint16_t magic);

// The file offset the loader reads a section's raw data from: below a file
// alignment of 0x200 the pointer as stored, else rounded down to a multiple
// of 0x200 (Windows and python3-pefile alike).
constexpr uint32_t LoaderRawOffset(uint32_t pointer, uint32_t fileAlignment) {
    return fileAlignment < 0x200 ? pointer : pointer & ~uint32_t{0x1FF};
}

// Data directory indices the model reads.
enum DirectoryIndex : int {
    kDirExport = 0,
    kDirImport = 1,
    kDirResource = 2,
    kDirSecurity = 4,
    kDirBaseReloc = 5,
    kDirDebug = 6,
    kDirCopyright = 7,
};

}  // namespace PE
