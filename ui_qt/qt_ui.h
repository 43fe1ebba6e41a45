// The user questions answered with Qt dialogs.
#pragma once

#include <QString>

#include "platform/key_value_store.h"
#include "platform/messages.h"

class QWidget;

namespace ui_qt {

class QtUi : public platform::Messages, public platform::Dialogs {
  public:
    explicit QtUi(QString title) : title_(std::move(title)) {}
    void SetParent(QWidget* parent) { parent_ = parent; }
    // File choosers start in the folder last chosen, kept in `store`.
    void RememberFolders(platform::KeyValueStore* store) { store_ = store; }

    void Show(platform::MessageIcon icon, const std::string& text) override;
    bool AskYesNo(const std::string& text) override;
    std::optional<bool> AskYesNoCancel(const std::string& text) override;
    std::optional<std::string> OpenFile(const std::string& title,
                                        const std::string& filter) override;
    std::optional<std::string> SaveFile(const std::string& title, const std::string& filter,
                                        const std::string& initialPath) override;
    std::optional<std::string> InputText(const std::string& title, const std::string& prompt,
                                         const std::string& initial) override;

  private:
    QString StartFolder() const;
    void NoteFolder(const QString& file);

    QString title_;
    platform::KeyValueStore* store_ = nullptr;
    QWidget* parent_ = nullptr;
};

// "Label|*.a;*.b|Label|*.c" as a Qt name filter list ("Label (*.a *.b);;...").
QString QtFilter(const std::string& filter);

}  // namespace ui_qt
