// Strings of an image's sections, all of them or those its code refers to.
#include "evo2/tools/ascii_strings.h"

#include <gtest/gtest.h>

#include "pe/pe_image.h"
#include "tests/support/pe_builder.h"

namespace evo2 {
namespace {

using evotest::Bytes;

// .text refers to "Hello, world" (PUSH imm), into "xyzTail string" at
// "Tail" (MOV EAX,[mem]) and to "abc" (MOV EAX,imm). A data section holds
// the bytes of a PUSH of "unreferenced text", which is no code. "ENDS" ends
// .data with no byte after it.
PE::CPortableExecutable& Image() {
    static PE::CPortableExecutable image;
    if (image.IsLoaded()) return image;
    evotest::PeBuilder b;
    b.nt.OptionalHeader.AddressOfEntryPoint = 0x1000;
    Bytes code = {0x68, 0x00, 0x20, 0x40, 0x00,  // PUSH 402000
                  0xA1, 0x13, 0x20, 0x40, 0x00,  // MOV EAX,[402013]
                  0xB8, 0x30, 0x20, 0x40, 0x00,  // MOV EAX,402030
                  0xC3};
    code.resize(0x20);
    b.Add(".text", 0x1000, 0x20, code).characteristics = 0x60000020;
    Bytes data(0x80, 0);
    evotest::PutText(data, 0x00, "Hello, world");
    evotest::PutText(data, 0x10, "xyzTail string");
    evotest::PutText(data, 0x30, "abc");
    evotest::PutText(data, 0x40, "unreferenced text");
    data.resize(0x80);
    std::copy_n("ENDS", 4, data.begin() + 0x7C);
    b.Add(".data", 0x2000, 0x80, data).characteristics = 0xC0000040;
    b.Add(".rdata", 0x3000, 0x10, {0x68, 0x40, 0x20, 0x40, 0x00}).characteristics = 0x40000040;
    EXPECT_EQ(image.LoadFromMemory(b.Build()), PE::PEStatus::None);
    return image;
}

struct Found {
    uint32_t va;
    std::string text;
    bool operator==(const Found&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const Found& f) {
        return out << std::hex << f.va << " \"" << f.text << '"';
    }
};

std::vector<Found> Strings(uint32_t minLength, bool codeRelated) {
    const PE::CPortableExecutable& image = Image();
    std::vector<uint32_t> references = CodeReferences(image);
    std::vector<Found> found;
    for (const AsciiString& s :
         FindAsciiStrings(image, minLength, codeRelated ? &references : nullptr))
        found.push_back({s.va, std::string(AsciiText(image, s))});
    return found;
}

TEST(AsciiStrings, CodeReferencesAreTheConstantsOfCodeSectionsOnly) {
    EXPECT_EQ(CodeReferences(Image()), (std::vector<uint32_t>{0x402000, 0x402013, 0x402030}));
}

TEST(AsciiStrings, ByMinimumLengthAndReferences) {
    const Found hello{0x402000, "Hello, world"}, xyz{0x402010, "xyzTail string"},
        tail{0x402013, "Tail string"}, abc{0x402030, "abc"}, unref{0x402040, "unreferenced text"},
        ends{0x40207C, "ENDS"}, push{0x403000, "h@ @"}, code{0x40100B, "0 @"};
    const struct {
        uint32_t minLength;
        bool codeRelated;
        std::vector<Found> expected;
    } cases[] = {
        {5, false, {hello, xyz, unref}},
        {4, false, {hello, xyz, unref, ends, push}},
        {3, false, {code, hello, xyz, abc, unref, ends, push}},
        {18, false, {}},
        {17, false, {unref}},
        {5, true, {hello, tail}},
        {3, true, {hello, tail, abc}},
        {1, true, {hello, tail, abc}},
        {12, true, {hello}},
        {11, true, {hello, tail}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Strings(c.minLength, c.codeRelated), c.expected)
            << "min " << c.minLength << (c.codeRelated ? " code related" : " all");
}

TEST(AsciiStrings, EveryShortRunCountsAtLengthOne) {
    // The code's own printable bytes: 'h', " @", ...
    std::vector<Found> all = Strings(1, false);
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.front(), (Found{0x401000, "h"}));
    EXPECT_EQ(all[1], (Found{0x401002, " @"}));
}

}  // namespace
}  // namespace evo2
