// The "Opcode Generator" tab: assembles one line at a time from a start
// address, keeps the lines and up to 4095 bytes for the clipboard and files.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clipboard.h"
#include "platform/messages.h"

namespace evo1 {

class OpcodeGenerator {
  public:
    static constexpr uint32_t kBufferSize = 4095;
    static constexpr uint32_t kWarnAbove = 4000;

    OpcodeGenerator(platform::Messages& messages, platform::Dialogs& dialogs,
                    platform::Clipboard& clipboard);

    // Texts of the tab's controls; the widgets mirror them.
    std::string address = "0x400000";   // Edit3
    std::string line;                   // Edit1
    std::string status = "Ok.";         // Edit2
    std::vector<std::string> hexLines;  // Memo1
    std::vector<std::string> asmLines;  // Memo2
    bool selectLine = false;            // Edit1's text is to be selected

    void Edit1Enter();
    void ClearClick();  // Button1 and Button7
    void CopyHexClick();
    void CopyAsmClick();
    void SaveBinClick();
    void SaveTxtClick();

    // The writing halves of the save buttons, after the file was chosen.
    void SaveBin(const std::string& path);
    void SaveTxt(const std::string& path);

    // Memo2's text as the memo holds it: lines separated by CR LF.
    // The source lines joined by `lineBreak` (CR LF in the saved file).
    std::string AsmText(std::string_view lineBreak = "\r\n") const;

    std::span<const uint8_t> Buffer() const { return {buffer_.data(), count_}; }

  private:
    void WriteBlock(const std::string& path, const char* data, size_t size);

    platform::Messages& messages_;
    platform::Dialogs& dialogs_;
    platform::Clipboard& clipboard_;
    std::array<uint8_t, kBufferSize> buffer_{};
    uint32_t count_ = 0;
    bool warned_ = false;
};

}  // namespace evo1
