// "View ascii strings": the strings of the image's sections with their
// addresses, all of them or those the code refers to; a double-click moves
// the editor to one.
#pragma once

#include <QAbstractTableModel>
#include <QDialog>
#include <optional>
#include <vector>

#include "evo2/tools/ascii_strings.h"

class QLineEdit;
class QRadioButton;
class QTableView;

namespace evo2 {

class TEditor;

// The list's rows, read from the image as they are shown.
class AsciiStringModel : public QAbstractTableModel {
  public:
    AsciiStringModel(const PE::CPortableExecutable& image, QObject* parent)
        : QAbstractTableModel(parent), image_(image) {}
    void SetStrings(std::vector<AsciiString> strings);
    const AsciiString& At(int row) const { return strings_[static_cast<size_t>(row)]; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  private:
    const PE::CPortableExecutable& image_;
    std::vector<AsciiString> strings_;
};

class TfrmViewAsciiStrings : public QDialog {
    Q_OBJECT

  public:
    TfrmViewAsciiStrings(const PE::CPortableExecutable& image, TEditor& editor, QWidget* parent);

    // Lists the strings for the controls' settings.
    void UpdateList();
    void ListView1DblClick(const QModelIndex& index);

    QTableView* ListView1 = nullptr;
    QRadioButton* FindAllRadio = nullptr;
    QRadioButton* CodeRelatedRadio = nullptr;
    QLineEdit* Edit1 = nullptr;
    AsciiStringModel* Strings = nullptr;

  private:
    const PE::CPortableExecutable& image_;
    TEditor& editor_;
    // Decoding the code is the slow part: done once, when first asked for.
    std::optional<std::vector<uint32_t>> references_;
};

// FUNC_VIEW_ASCII_STRINGS.
void ViewAsciiStrings(QWidget* parent, const PE::CPortableExecutable& image, TEditor& editor);

}  // namespace evo2
