/*
 * Tests the integer parsers, the upper-case hex formatters and the little-endian load and store
 * helpers against tables of texts and byte arrays with their expected results. The parser cases
 * show where each parser stops: ParseInteger takes decimal, 0x, 0X or $ hex, a sign and
 * surrounding spaces, and keeps the result in 32 bits. ParseHexDigits takes bare digits only. The
 * little-endian cases cover unsigned and signed widths, and a static_assert shows that loading
 * works in a constant expression.
 */
#include "base/hex.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "base/bytes.h"

namespace base {
namespace {

// One parse case: the input text and the value expected from it, where std::nullopt means the
// parse must fail.
struct AddressCase {
    const char* text;
    std::optional<uint32_t> value;
};

TEST(ParseInteger, AcceptsTheToolkitsSpellings) {
    // Negative texts wrap to two's complement ("-1" gives 0xFFFFFFFF), but only down to
    // -2147483648. Unsigned values stop at 4294967295. A bare prefix, a suffix such as "h", an
    // inner space or a doubled sign must all fail.
    const AddressCase cases[] = {
        {"0x400000", 0x400000},
        {"400000", 400000},
        {"$401000", 0x401000},
        {"0X1f", 0x1F},
        {" 12 ", 12},
        {"+7", 7},
        {"-1", 0xFFFFFFFF},
        {"0xFFFFFFFF", 0xFFFFFFFF},
        {"4294967295", 0xFFFFFFFF},
        {"-2147483648", 0x80000000},
        {"0x100000000", std::nullopt},
        {"4294967296", std::nullopt},
        {"", std::nullopt},
        {"0x", std::nullopt},
        {"$", std::nullopt},
        {"12h", std::nullopt},
        {"0x40 00", std::nullopt},
        {"abc", std::nullopt},
        {"--1", std::nullopt},
        {"-2147483649", std::nullopt},
    };
    // Streaming the text into the expectation names the failing input in the test output.
    for (const auto& c : cases) EXPECT_EQ(ParseInteger(c.text), c.value) << c.text;
}

TEST(ParseHexDigits, DigitsOnlyUpTo32Bits) {
    // "000000001" is nine digits yet accepted while "100000000" is rejected, so the limit is on
    // the value, not on the digit count.
    const AddressCase cases[] = {
        {"0", 0},
        {"00401000", 0x401000},
        {"ffffFFFF", 0xFFFFFFFF},
        {"000000001", 1},
        {"100000000", std::nullopt},
        {"", std::nullopt},
        {"0x1", std::nullopt},
        {"12h", std::nullopt},
        {" 1", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseHexDigits(c.text), c.value) << c.text;
}

TEST(Hex, UpperCaseWithAndWithoutPadding) {
    EXPECT_EQ(Hex(0), "0");
    EXPECT_EQ(Hex(0x4010A0), "4010A0");
    EXPECT_EQ(Hex(0xFFFFFFFF), "FFFFFFFF");
    EXPECT_EQ(Hex8(0), "00000000");
    EXPECT_EQ(Hex8(0x4010A0), "004010A0");
    EXPECT_EQ(Prefixed(0xabc), "0xABC");
    // Each byte becomes two upper-case digits with no separator, and a zero length gives an empty
    // string.
    const uint8_t code[] = {0xB8, 0x01, 0x00, 0x00, 0x0F, 0xFF};
    EXPECT_EQ(HexBytes(code, sizeof code), "B80100000FFF");
    EXPECT_EQ(HexBytes(code, 0), "");
    // The digit writers: fixed width, high digits cut, only the low nibble of a digit.
    std::string text = "at ";
    AppendHex(text, 0x4010A0, 8);
    // A width of 2 keeps only the low digits of 0x1FF, so "FF" is appended and the high 1 is
    // dropped.
    AppendHex(text, 0x1FF, 2);
    EXPECT_EQ(text, "at 004010A0FF");
    char digits[4];
    WriteHex(digits, 0xBEEF, 4);
    EXPECT_EQ(std::string(digits, 4), "BEEF");
    // Only the low nibble 0xA of 0x1A is used, giving 'A'.
    EXPECT_EQ(HexDigitChar(0x1A), 'A');
}

TEST(LittleEndian, LoadsAndStoresLowByteFirst) {
    uint8_t bytes[6] = {0x78, 0x56, 0x34, 0x12, 0xFE, 0xFF};
    EXPECT_EQ(LoadLe16(bytes), 0x5678);
    EXPECT_EQ(LoadLe32(bytes), 0x12345678u);
    // From offset 2 the bytes are 34 12 FE FF, read low byte first as 0xFFFE1234.
    EXPECT_EQ(LoadLe32(bytes + 2), 0xFFFE1234u);
    // FE FF read as a signed 16-bit value is 0xFFFE, which is -2.
    EXPECT_EQ(LoadLe<int16_t>(bytes + 4), -2);
    EXPECT_EQ(LoadLe<int32_t>(bytes + 2), static_cast<int32_t>(0xFFFE1234u));

    uint8_t out[6] = {};
    StoreLe32(out, 0xA1B2C3D4);
    StoreLe16(out + 4, 0xE5F6);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 6),
              (std::vector<uint8_t>{0xD4, 0xC3, 0xB2, 0xA1, 0xF6, 0xE5}));
    StoreLe<int32_t>(out, -2);
    EXPECT_EQ(LoadLe32(out), 0xFFFFFFFEu);
    // Compiling this static_assert proves LoadLe32 can run at compile time.
    static_assert(LoadLe32(std::array<uint8_t, 4>{1, 2, 3, 4}.data()) == 0x04030201);
}

}  // namespace
}  // namespace base
