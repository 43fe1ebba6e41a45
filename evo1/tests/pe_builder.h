// Tiny PE images built in memory, each field settable so a test can break
// exactly one thing.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace evo1::testing {

// One section header plus its raw bytes. The defaults describe a 0x200-byte code section at RVA
// 0x1000, stored at file offset 0x200.
struct TestSection {
    std::string name = ".text";
    uint32_t virtualAddress = 0x1000;
    uint32_t virtualSize = 0x200;
    uint32_t pointerToRawData = 0x200;
    uint32_t sizeOfRawData = 0x200;
    uint32_t characteristics = 0x60000020;
    std::vector<uint8_t> data;  // placed at pointerToRawData, padded with 0x90
};

// Field values for a minimal 32-bit PE image. Build writes each one at its PE offset, so a test
// can change one field and leave the rest valid.
struct TestPe {
    static constexpr uint32_t kPeOffset = 0x40;
    uint32_t peOffset = kPeOffset;
    uint16_t machine = 0x14C;
    uint16_t characteristics = 0x0102;
    uint16_t magic = 0x10B;
    uint16_t sizeOfOptionalHeader = 224;
    std::optional<uint16_t> numberOfSections;  // default: sections.size()
    uint32_t imageBase = 0x400000;
    uint32_t entryPoint = 0x1000;
    uint32_t importRva = 0, importSize = 0;
    std::vector<TestSection> sections{TestSection{}};
    std::optional<size_t> fileSize;  // default: end of the last raw data

    // Writes value little-endian over size bytes starting at at. out is grown first, so writes
    // past its end are allowed.
    static void Put(std::vector<uint8_t>& out, size_t at, uint32_t value, int size) {
        if (out.size() < at + size) out.resize(at + size);
        for (int i = 0; i < size; ++i) out[at + i] = static_cast<uint8_t>(value >> (8 * i));
    }

    std::vector<uint8_t> Build() const {
        // 0x200 zero bytes cover the headers, matching the SizeOfHeaders written below.
        std::vector<uint8_t> out(0x200, 0);
        Put(out, 0, 0x5A4D, 2);
        Put(out, 0x3C, peOffset, 4);
        Put(out, peOffset, 0x4550, 4);
        // The file header follows the 4-byte signature at peOffset, and the optional header
        // follows the 20-byte file header. With the default 0x40 they sit at 0x44 and 0x58.
        size_t file = peOffset + 4, optional = file + 20;
        Put(out, file, machine, 2);
        Put(out, file + 2, numberOfSections.value_or(static_cast<uint16_t>(sections.size())), 2);
        Put(out, file + 16, sizeOfOptionalHeader, 2);
        Put(out, file + 18, characteristics, 2);
        Put(out, optional, magic, 2);
        Put(out, optional + 4, 0x200, 4);  // SizeOfCode
        Put(out, optional + 8, 0x400, 4);  // SizeOfInitializedData
        Put(out, optional + 12, 0x10, 4);  // SizeOfUninitializedData
        Put(out, optional + 16, entryPoint, 4);
        Put(out, optional + 20, 0x1000, 4);  // BaseOfCode
        Put(out, optional + 24, 0x2000, 4);  // BaseOfData
        Put(out, optional + 28, imageBase, 4);
        Put(out, optional + 32, 0x1000, 4);  // SectionAlignment
        Put(out, optional + 36, 0x200, 4);   // FileAlignment
        Put(out, optional + 56, 0x5000, 4);  // SizeOfImage
        Put(out, optional + 60, 0x200, 4);   // SizeOfHeaders
        // Declares 16 data directory entries. The import entry is the second one, at optional +
        // 104.
        Put(out, optional + 92, 16, 4);
        Put(out, optional + 104, importRva, 4);
        Put(out, optional + 108, importSize, 4);
        // The section table starts where sizeOfOptionalHeader says, so changing that field moves
        // it; by default it is at 0x58 + 224 = 0x138.
        size_t header = optional + sizeOfOptionalHeader;
        for (const auto& section : sections) {
            for (size_t i = 0; i < 8; ++i)
                Put(out, header + i, i < section.name.size() ? uint8_t(section.name[i]) : 0, 1);
            Put(out, header + 8, section.virtualSize, 4);
            Put(out, header + 12, section.virtualAddress, 4);
            Put(out, header + 16, section.sizeOfRawData, 4);
            Put(out, header + 20, section.pointerToRawData, 4);
            Put(out, header + 36, section.characteristics, 4);
            header += 40;
            size_t end = size_t{section.pointerToRawData} + section.sizeOfRawData;
            if (out.size() < end) out.resize(end, 0);
            // Raw data is filled with 0x90 first, so bytes beyond data keep that filler. The
            // default section makes the file 0x200 + 0x200 = 0x400 bytes long.
            std::fill(out.begin() + section.pointerToRawData, out.begin() + end, 0x90);
            std::copy(section.data.begin(), section.data.end(),
                      out.begin() + section.pointerToRawData);
        }
        // Applied last, so a smaller fileSize truncates raw data and a larger one appends zeros.
        if (fileSize) out.resize(*fileSize, 0);
        return out;
    }
};

using evotest::ReadFile;
using evotest::TempDir;

}  // namespace evo1::testing
