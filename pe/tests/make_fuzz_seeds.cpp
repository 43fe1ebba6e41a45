// Writes the seed corpus of the PE fuzz target: small images, each with one
// directory or oddity for the fuzzer to start mutating from.
//   pe_fuzz_seeds DIR
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/support/pe_builder.h"

namespace {

using namespace evotest;

// Exits with a message when the seed cannot be written.
void Write(const std::string& dir, const char* name, const Bytes& bytes) {
    std::string path = dir + "/" + name;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "pe_fuzz_seeds: cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

// Export, import, debug and resource directories in one data section at 0x2000.
Bytes Directories(PeBuilder& b) {
    Bytes d(0x400, 0);
    const uint32_t va = 0x2000;
    // Exports: Base 1, three functions, names for 1 and 3.
    Put32(d, 0x0C, va + 0x70), Put32(d, 0x10, 1), Put32(d, 0x14, 3), Put32(d, 0x18, 2);
    Put32(d, 0x1C, va + 0x40), Put32(d, 0x20, va + 0x50), Put32(d, 0x24, va + 0x58);
    Put32(d, 0x40, 0x1000), Put32(d, 0x44, 0x1010), Put32(d, 0x48, va + 0x7C);  // third forwarded
    Put32(d, 0x50, va + 0x60), Put32(d, 0x54, va + 0x68), Put16(d, 0x5A, 2);
    PutText(d, 0x60, "alpha"), PutText(d, 0x68, "gamma"), PutText(d, 0x70, "seed.dll");
    PutText(d, 0x7C, "K.Other");
    b.Directory(PE::kDirExport, va, 0x90);
    // Imports: one DLL, a named and an ordinal import.
    Put32(d, 0x100, va + 0x140), Put32(d, 0x10C, va + 0x130), Put32(d, 0x110, va + 0x150);
    PutText(d, 0x130, "KERNEL32.dll");
    Put32(d, 0x140, va + 0x160), Put32(d, 0x144, 0x80000010);
    Put32(d, 0x150, va + 0x160), Put32(d, 0x154, 0x80000010);
    Put16(d, 0x160, 1), PutText(d, 0x162, "ExitProcess");
    b.Directory(PE::kDirImport, va + 0x100, 40);
    // Debug: two entries.
    Put32(d, 0x180 + 12, 2), Put32(d, 0x180 + 28 + 12, 16);
    b.Directory(PE::kDirDebug, va + 0x180, 56);
    // Resources at 0x200: a type by name and by ID, a language leaf, a loop.
    const uint32_t r = 0x200;
    Put16(d, r + 12, 1), Put16(d, r + 14, 1);
    Put32(d, r + 16, 0x80000000u | 0xE0), Put32(d, r + 20, 0x80000000u | 0x30);
    Put32(d, r + 24, 16), Put32(d, r + 28, 0x80000000u | 0x50);
    Put16(d, r + 0x30 + 14, 1), Put32(d, r + 0x40, 1), Put32(d, r + 0x44, 0xC0);
    Put16(d, r + 0x50 + 14, 2), Put32(d, r + 0x60, 1), Put32(d, r + 0x64, 0x80000000u | 0x80);
    Put32(d, r + 0x68, 2), Put32(d, r + 0x6C, 0x80000000u);
    Put16(d, r + 0x80 + 14, 1), Put32(d, r + 0x90, 0x409), Put32(d, r + 0x94, 0xC0);
    Put32(d, r + 0xC0, va + 0x300), Put32(d, r + 0xC4, 8), Put32(d, r + 0xC8, 1252);
    Put16(d, r + 0xE0, 3), Put16(d, r + 0xE2, 'A'), Put16(d, r + 0xE4, 'B'),
        Put16(d, r + 0xE6, 'C');
    b.Directory(PE::kDirResource, va + r, 0x100);
    return d;
}

PeBuilder Base() {
    PeBuilder b;
    Bytes code = Pattern(0x180, 0x55);
    b.Add(".text", 0x1000, 0x180, code);
    b.Add(".data", 0x2000, 0x400, Directories(b));
    b.Add(".bss", 0x3000, 0x800, {});
    return b;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: pe_fuzz_seeds DIR\n", stderr);
        return 2;
    }
    std::string dir = argv[1];
    Write(dir, "directories.bin", Base().Build());

    PeBuilder gaps = Base();  // raw data out of order with a gap
    gaps.sections[0].rawPointer = 0xA00;
    gaps.sections[1].rawPointer = 0x400;
    Write(dir, "unordered.bin", gaps.Build());

    PeBuilder odd = Base();
    odd.dos.e_lfanew = 0x83;
    odd.dos.e_ip = 0x10;
    odd.nt.OptionalHeader.ImageBase = 0;
    odd.sections[1].rawSize = 0x3000;  // runs past the end of the file
    Write(dir, "oddities.bin", odd.Build());

    PeBuilder dos = Base();  // standard DOS header with a 528-byte stub
    dos.dos.e_cp = 2, dos.dos.e_cblp = 80, dos.dos.e_lfanew = 0x260;
    dos.stub = Pattern(528, 0x21);
    Bytes withOverlay = dos.Build();
    withOverlay.resize(withOverlay.size() + 0x100, 0xCC);
    Write(dir, "stub_overlay.bin", withOverlay);
    return 0;
}
