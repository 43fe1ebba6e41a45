// The patcher's one dialog: opcode generator, file editor with its inner
// tabs, and About. Widgets only forward events to the logic objects and show
// their state.
#pragma once

#include <QDialog>
#include <functional>

#include "evo1/file_editor.h"
#include "evo1/opcode_generator.h"
#include "evo1/script_list.h"
#include "evo1/scripts.h"
#include "platform/clipboard.h"
#include "platform/key_value_store.h"
#include "platform/messages.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QTabWidget;
class QTimer;
class QTreeWidget;

namespace evo1 {

struct Services {
    platform::Messages& messages;
    platform::Dialogs& dialogs;
    platform::Clipboard& clipboard;
    platform::KeyValueStore& registry;
    // Empty when the editor started, else the text of the message to show.
    std::function<QString(const QString&)> startEditor;
};

class TForm1 : public QDialog, private ScriptHost {
    Q_OBJECT

  public:
    explicit TForm1(Services services, QWidget* parent = nullptr);
    ~TForm1() override;

    OpcodeGenerator& Generator() { return generator_; }
    FileEditor& Editor() { return editor_; }
    // Fixed at the content's size when that fits `room`; else as large as
    // `room` allows, with the content scrolling.
    void FitInto(QSize room);
    // `evo1 FILE`: the file open in the editor tab from the start.
    void OpenAtStart(const std::string& path);

    // Opcode generator
    void Edit1KeyPress();
    void Button1Click();
    void Button2Click();
    void Button4Click();
    void Button5Click();
    void Button6Click();
    void Button3Click();
    // Editor
    void Button8Click();
    void vaboxExit();
    void rvaboxExit();
    void Edit6KeyPress();
    void undobuttonClick();
    void ListView1ColumnClick(int column);
    // Scripts
    void TabSheet2Show();
    void scriptslistviewSelectItem();
    void addscriptClick();
    void removescriptClick();
    void executescriptClick();
    void editscriptClick();
    // String search
    void TabSheet3Show();
    void stringsearchChange();
    void stringsearchviewColumnClick(int column);
    void stringsearchtimerTimer();
    // Imports and header
    void TabSheet4Show();
    void mergesamenameClick();
    void TabSheet5Show();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void ShowEditorTab() override;
    void SetOtherTabsEnabled(bool enabled) override;
    void ShowScriptsTab() override;
    void Refresh() override;

    QWidget* BuildOpcodeSheet();
    QWidget* BuildEditorSheet();
    QWidget* BuildScriptsSheet();
    QWidget* BuildStringsSheet();
    QWidget* BuildImportsSheet();
    QWidget* BuildHeaderSheet();
    QWidget* BuildAboutSheet();
    void InnerTabShown(int index);
    void PullEditor();
    void SyncEditor();
    void SyncOpcode();
    // Enter moves on to the assemble box; leaving by click or Tab does not.
    void AddressBoxExit(void (FileEditor::*exit)(), bool enter);
    QString SelectedScript() const;

    // The editor's messages; while a file named at start is opened they name
    // it, as no window has shown it yet.
    class NamingMessages : public platform::Messages {
      public:
        explicit NamingMessages(platform::Messages& to) : to_(to) {}
        std::string name;
        void Show(platform::MessageIcon icon, const std::string& text) override {
            to_.Show(icon, name.empty() ? text : name + "\n\n" + text);
        }
        bool AskYesNo(const std::string& text) override { return to_.AskYesNo(text); }
        std::optional<bool> AskYesNoCancel(const std::string& text) override {
            return to_.AskYesNoCancel(text);
        }

      private:
        platform::Messages& to_;
    };

    Services services_;
    NamingMessages editorMessages_;
    OpcodeGenerator generator_;
    FileEditor editor_;
    ScriptList scripts_;
    int stringColumnTag_ = 2;
    bool inAddressExit_ = false;
    int disassemblyWidth_ = 0;

  public:
    // Controls, named as on the form.
    QScrollArea* Scroller = nullptr;  // holds PageControl1 on a small screen
    QTabWidget* PageControl1 = nullptr;
    QTabWidget* PageControl2 = nullptr;
    QPushButton* Button3 = nullptr;
    QLineEdit *Edit1 = nullptr, *Edit2 = nullptr, *Edit3 = nullptr;
    QPlainTextEdit *Memo1 = nullptr, *Memo2 = nullptr;
    QPushButton *Button1 = nullptr, *Button2 = nullptr, *Button4 = nullptr, *Button5 = nullptr,
                *Button6 = nullptr, *Button7 = nullptr;
    QWidget *TabSheet1 = nullptr, *TabSheet2 = nullptr, *TabSheet3 = nullptr, *TabSheet4 = nullptr,
            *TabSheet5 = nullptr, *AboutSheet = nullptr;
    QLineEdit *Edit4 = nullptr, *vabox = nullptr, *rvabox = nullptr, *segmentbox = nullptr,
              *sizebox = nullptr, *Edit6 = nullptr, *Edit7 = nullptr;
    QPushButton *Button8 = nullptr, *undobutton = nullptr;
    QLabel* Label14 = nullptr;
    QTreeWidget* ListView1 = nullptr;
    QTreeWidget* scriptslistview = nullptr;
    QPushButton *addscript = nullptr, *removescript = nullptr, *executescript = nullptr,
                *editscript = nullptr;
    QTreeWidget* stringsearchview = nullptr;
    QLineEdit* Edit5 = nullptr;
    QSpinBox* stringsearchspin = nullptr;
    QLabel* Label28 = nullptr;
    QTimer* stringsearchtimer = nullptr;
    QTreeWidget* importsview = nullptr;
    QLabel* importtext = nullptr;
    QCheckBox *mergesamename = nullptr, *useorigthunk = nullptr, *showthunkaddrs = nullptr;
    QLineEdit* headerBoxes[12] = {};  // Edit8 .. Edit19
    QLabel* Label27 = nullptr;
};

}  // namespace evo1
