/*
 * Drives the opcode generator without a window. Each test sets the input line and calls the same
 * Edit1Enter handler that the Return key uses. It then reads the public fields that handler fills
 * (status, address, hexLines, asmLines, selectLine) and the byte buffer. A ScriptedUi records each
 * message box instead of showing it, and a MemoryClipboard holds copied text, so a test can check
 * what the user would have seen.
 */
#include "evo1/opcode_generator.h"

#include <gtest/gtest.h>

#include "evo1/common.h"
#include "platform/scripted_ui.h"
#include "tests/support/temp_dir.h"

namespace evo1 {
namespace {

using platform::MessageIcon;

class OpcodeGeneratorTest : public ::testing::Test {
  protected:
    // Stands in for typing a line and pressing Return. The line is assembled at the current
    // address field, which then moves on by the instruction's length.
    void Enter(const std::string& line) {
        generator.line = line;
        generator.Edit1Enter();
    }
    platform::ScriptedUi ui;
    platform::MemoryClipboard clipboard;
    // One ScriptedUi fills both of the first two service slots, so messages from either land in
    // ui.shown.
    OpcodeGenerator generator{ui, ui, clipboard};
};

TEST_F(OpcodeGeneratorTest, AssemblesLinesOneAfterAnother) {
    Enter("mov eax,1");
    EXPECT_EQ(generator.status, "Ok.");
    // mov eax,1 is B8 plus a four-byte immediate, five bytes in all, so 0x400000 + 5 = 0x400005.
    EXPECT_EQ(generator.address, "0x400005");
    Enter("jmp 400000");
    // The jump from 0x400005 back to 0x400000 takes the two-byte short form: 0x400000 - 0x400007 =
    // -7, written as F9.
    EXPECT_EQ(generator.hexLines,
              (std::vector<std::string>{"00400000 - B801000000", "00400005 - EBF9"}));
    EXPECT_EQ(generator.asmLines,
              (std::vector<std::string>{"00400000 - mov eax,1", "00400005 - jmp 400000"}));
    EXPECT_EQ(generator.address, "0x400007");
    EXPECT_TRUE(generator.selectLine);
    EXPECT_TRUE(ui.shown.empty());
}

TEST_F(OpcodeGeneratorTest, RefusalsLeaveEverythingAsItWas) {
    Enter("mov r32,1");
    EXPECT_EQ(generator.status, "Command does not support given operands");
    Enter("mov eax");
    EXPECT_EQ(generator.status, "Too few operands");
    EXPECT_EQ(generator.address, "0x400000");
    EXPECT_TRUE(generator.hexLines.empty());
    EXPECT_TRUE(generator.Buffer().empty());

    // An address that is not a number is reported in an error box rather than in the status field,
    // and nothing is assembled.
    generator.address = "0x40000g";
    Enter("nop");
    EXPECT_EQ(ui.shown, (std::vector<platform::ScriptedUi::Shown>{
                            {MessageIcon::Error, "Unable to parse address."}}));
    EXPECT_TRUE(generator.hexLines.empty());
}

TEST_F(OpcodeGeneratorTest, DecimalAddressWithoutPrefix) {
    generator.address = "400000";
    Enter("nop");
    // Without 0x the address is read as decimal: 400000 = 0x61A80.
    EXPECT_EQ(generator.hexLines.at(0), "00061A80 - 90");
    EXPECT_EQ(generator.address, "0x61A81");
}

TEST_F(OpcodeGeneratorTest, BufferWarnsOnceAboveItsLimitAndDropsTheExcess) {
    const std::string warning =
        "Clipboard buffer is about to overflow. I'd save it now whilst you still can !";
    for (int i = 0; i < 800; ++i) Enter("mov eax,1");  // 4000 bytes: no warning yet
    Enter("nop");
    EXPECT_TRUE(ui.shown.empty());
    Enter("mov eax,1");  // 4001 held before this line
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0], (platform::ScriptedUi::Shown{MessageIcon::Information, warning}));
    // Thirty more lines give no second warning. Bytes beyond kBufferSize are dropped, while 800 +
    // 1 + 1 + 30 = 832 memo lines remain.
    for (int i = 0; i < 30; ++i) Enter("mov eax,1");
    EXPECT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(generator.Buffer().size(), OpcodeGenerator::kBufferSize);
    EXPECT_EQ(generator.hexLines.size(), 832u);  // the memo keeps every line

    generator.ClearClick();
    EXPECT_TRUE(generator.hexLines.empty() && generator.asmLines.empty());
    EXPECT_NE(generator.address, "0x400000");  // Clear keeps the address
    // 801 lines make 4005 bytes, so the nop after them finds more than 4000 held and warns again;
    // Clear re-arms the warning.
    for (int i = 0; i < 801; ++i) Enter("mov eax,1");
    Enter("nop");
    EXPECT_EQ(ui.shown.size(), 2u);
}

TEST_F(OpcodeGeneratorTest, CopyReportsTheTextLength) {
    generator.CopyHexClick();
    EXPECT_EQ(ui.LastText(), "0 bytes placed into the clipboard.");
    Enter("push 5");
    Enter("nop");
    generator.CopyHexClick();
    // push 5 is 6A 05 and nop is 90. The count reported is of hex characters (six), not of the
    // three code bytes.
    EXPECT_EQ(clipboard.Text(), "6A0590");
    EXPECT_EQ(ui.LastText(), "6 bytes placed into the clipboard.");
    generator.CopyAsmClick();
    EXPECT_EQ(clipboard.Text(), "00400000 - push 5\n00400002 - nop");
    EXPECT_EQ(ui.LastText(), "Ok!");
}

TEST_F(OpcodeGeneratorTest, SavesBinaryAndText) {
    evotest::TempDir dir;
    generator.SaveBin(dir / "empty.bin");
    EXPECT_EQ(ui.LastText(), "Write error !");  // an empty block is no complete block
    Enter("push 5");
    Enter("nop");
    generator.SaveBin(dir / "code.bin");
    EXPECT_EQ(ui.LastText(), "Ok !");
    // SaveBin writes the raw code bytes, not their hex text.
    EXPECT_EQ(evotest::ReadFile(dir / "code.bin"), (std::vector<uint8_t>{0x6A, 0x05, 0x90}));
    // The queued path answers the save chooser that SaveTxtClick opens.
    ui.files.push_back(dir / "code.txt");
    generator.SaveTxtClick();
    EXPECT_EQ(ui.titles.back(), "Save text file...");
    // Lines are joined with CRLF, and no line end follows the last one.
    std::string text = "00400000 - push 5\r\n00400002 - nop";
    EXPECT_EQ(evotest::ReadFile(dir / "code.txt"), std::vector<uint8_t>(text.begin(), text.end()));
    generator.SaveBin(dir / "missing/code.bin");
    EXPECT_EQ(ui.LastText(), "Can not open file for writing !");
}

}  // namespace
}  // namespace evo1
