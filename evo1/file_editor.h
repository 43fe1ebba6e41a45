// The "Editor" tab of the file editor: opens a PE file, lists ten commands
// from a typed VA or RVA, assembles replacements into a change cache, undoes
// them, and writes the cache into the file or a copy on close.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "evo1/pe_file.h"
#include "platform/messages.h"

namespace evo1 {

class OpcodeGenerator;

struct ListingRow {
    std::string va;  // eight hex digits
    std::string text;
    std::string info;
    bool operator==(const ListingRow&) const = default;
};

// Texts and states of the tab's controls; the widgets mirror them, and the
// script runner types into them as a user would.
struct EditorControls {
    std::string fileName;                 // Edit4
    std::string openCaption = "Open...";  // Button8
    int openTag = 0;
    std::string va, rva;  // vabox, rvabox
    bool addressReadOnly = true;
    std::string segment, size;  // segmentbox, sizebox
    std::string assemble;       // Edit6
    bool assembleReadOnly = true;
    bool undoEnabled = false;
    std::string status = "Ok.";               // Edit7
    std::string changes = "Code changes: 0";  // Label14
    std::vector<ListingRow> rows;             // ListView1
    std::string infoCaption = "Info/Ascii";   // third column
    int infoTag = 3;
    enum class Focus { None, VaBox, Assemble } focus = Focus::None;  // focus and select all
};

class FileEditor {
  public:
    static constexpr const char* kOpenFilter = "PE Executables|*.exe|PE Libraries|*.dll";
    static constexpr const char* kSaveFilter =
        "Executable Files|*.exe|Libraries|*.dll|All Files|*.*";

    // `hexMemo` receives the line for files that are no executable image.
    FileEditor(platform::Messages& messages, platform::Dialogs& dialogs,
               OpcodeGenerator* hexMemo = nullptr);

    EditorControls controls;

    void Button8Click();  // open or close
    void VaBoxExit();
    void RvaBoxExit();
    void Edit6Enter();
    void UndoButtonClick();
    void ListView1ColumnClick(int tag);
    void FormClose();
    // Closing the window: with unsaved changes the questions of Close, and
    // false (the window stays) when they end with the work still open.
    bool CanClose();

    // Opening without the chooser; true when the file is open afterwards.
    bool Open(const std::string& path);
    // Opening bytes already read. The file's stamp, when known, marks it as
    // the same file for saving and tells whether it changed since; `mode`
    // is given to copies.
    bool OpenBytes(const std::string& path, std::vector<uint8_t> bytes,
                   std::optional<base::FileStamp> stamp = std::nullopt, mode_t mode = 0666);
    // Closing with the questions of Button8Click.
    void Close();
    // Writes the cache into `path` (the open file itself, or a copy of it),
    // then resets. On failure shows the error and keeps file and cache. The
    // open file is patched in place only while it is still the file that
    // was opened; a copy is made from the bytes in memory.
    bool SaveTo(const std::string& path);

    static constexpr const char* kChangedOnDisk =
        "The file was changed on disk since it was opened.\n"
        "Save the patched file under another name.";

    bool IsOpen() const { return open_; }
    const PeFile& File() const { return file_; }
    const std::string& Path() const { return path_; }
    int ChangeCount() const { return changeCount_; }
    const std::vector<uint8_t>& Cache() const { return cache_; }
    uint32_t CurrentVa() const { return currentVa_; }
    // 1 "Info/Ascii", 2 "Hex Code", 3 "Info/Hex": follows the column tag 3..5.
    int InfoMode() const { return controls.infoTag - 2; }

  private:
    void Reset();
    bool GoTo(std::optional<uint32_t> va, const char* failure);
    void SelectSection(const Section& section);
    void List(bool intoAssembleBox);
    void Fail(const std::string& text);  // error box
    bool ApplyRecords(int fd);
    // Declined: the user would not replace a read-only file.
    enum class Saved { Ok, Failed, ChangedOnDisk, Declined };
    Saved Save(const std::string& path);
    Saved SaveInPlace(const std::string& path);
    Saved SaveCopy(const std::string& path);
    bool StillAsOpened(int fd) const;

    platform::Messages& messages_;
    platform::Dialogs& dialogs_;
    OpcodeGenerator* hexMemo_;
    PeFile file_;
    bool open_ = false;
    std::string path_;
    std::optional<base::FileStamp> stamp_;
    mode_t mode_ = 0666;
    uint32_t currentVa_ = 0;
    uint32_t currentOffset_ = 0;
    uint64_t sectionEnd_ = 0;  // wide, so a section near 4 GB cannot wrap
    bool listed_ = false;      // an address was accepted since opening
    int changeCount_ = 0;
    std::vector<uint8_t> cache_;
};

}  // namespace evo1
