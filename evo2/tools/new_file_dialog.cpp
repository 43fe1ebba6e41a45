/*
 * The new-file form: hexadecimal boxes preset to the NewFileValues defaults, a name box and fill
 * byte for the one section, and "?" buttons that open the flag dialogs and write their result
 * back. A key filter keeps the hex boxes to digits within each box's limit. OK reads every box,
 * builds the image with BuildNewImage and asks mayReplace_. Only then does it hand the image to
 * the editor; any failure leaves the dialog open with one error message.
 */
#include "evo2/tools/new_file_dialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstdio>

#include "evo2/editor/document.h"
#include "evo2/editor/editor.h"
#include "evo2/tools/header_flags_dialog.h"
#include "platform/messages.h"

namespace evo2 {

namespace {

// The digit limit of a hexadecimal box; the name box has none.
constexpr const char* kDigits = "tag";

// Gives zero-padded upper-case hex of at least `digits` characters: Hex(2, 4) is "0002". A wider
// value is not cut, so Hex(0x12345, 4) is "12345".
QString Hex(uint32_t value, int digits) {
    return QString::asprintf("%0*X", digits, value);
}

}  // namespace

Tfrmnewfile::Tfrmnewfile(QWidget* owner, const Tdocinfo&, TEditor& editor,
                         platform::Messages& messages, std::function<bool()> mayReplace)
    : QDialog(owner), editor_(editor), messages_(messages), mayReplace_(std::move(mayReplace)) {
    setObjectName("frmnewfile");
    setWindowTitle("New file");
    const QFontMetrics metrics(font());
    // Ten wide capitals plus padding, which is enough for the eight digits of an address box.
    const int boxWidth = metrics.horizontalAdvance(QString(10, QChar('D'))) + 12;

    // digits 0 installs no key filter, so only the name box takes free text. The limit rides on
    // the kDigits property for the filter to read.
    auto box = [&](QWidget* parent, const char* name, const char* start, int digits) {
        auto* edit = new QLineEdit(QString::fromLatin1(start), parent);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setFixedWidth(boxWidth);
        // The menu's paste and drag-and-drop would put text in without a key press the filter
        // sees, so both are off.
        edit->setContextMenuPolicy(Qt::NoContextMenu);
        edit->setAcceptDrops(false);
        if (digits) {
            edit->setProperty(kDigits, digits);
            edit->installEventFilter(this);
        }
        return edit;
    };
    auto question = [&](QWidget* parent, const char* name) {
        auto* button = new QPushButton("?", parent);
        button->setObjectName(QString::fromLatin1(name));
        button->setFixedWidth(metrics.horizontalAdvance("??") + 16);
        // Not auto-default, so the button never becomes the one Enter presses; OK stays the
        // default.
        button->setAutoDefault(false);
        return button;
    };
    auto row = [](QGridLayout* grid, QWidget* parent, const char* label, QWidget* edit,
                  QWidget* extra = nullptr) {
        // Each call appends a row below the last, and the optional third widget sits in column 2.
        const int at = grid->rowCount();
        grid->addWidget(new QLabel(QString::fromLatin1(label), parent), at, 0);
        grid->addWidget(edit, at, 1);
        if (extra) grid->addWidget(extra, at, 2);
    };

    auto* header = new QGroupBox("PE Header Information", this);
    auto* h = new QGridLayout(header);
    imagebaseedit = box(header, "imagebaseedit", "00400000", 8);
    baseofcodeedit = box(header, "baseofcodeedit", "00001000", 8);
    baseofdataedit = box(header, "baseofdataedit", "00001000", 8);
    entrypointedit = box(header, "entrypointedit", "00001000", 8);
    sectionalignedit = box(header, "sectionalignedit", "00001000", 8);
    filealignedit = box(header, "filealignedit", "00000200", 8);
    subsystemedit = box(header, "subsystemedit", "0002", 4);
    characteristicsedit = box(header, "characteristicsedit", "010F", 4);
    sizeofheadersedit = box(header, "sizeofheadersedit", "00000200", 8);
    optionalheadersizeedit = box(header, "optionalheadersizeedit", "00E0", 4);
    subsys_btn = question(header, "subsys_btn");
    Button1 = question(header, "Button1");
    SOHFix = new QCheckBox("SOHFix", header);
    SOHFix->setObjectName("SOHFix");
    SOHFix->setToolTip("Set automatically");
    SOHFix->setChecked(true);
    row(h, header, "ImageBase:", imagebaseedit);
    row(h, header, "Base of code:", baseofcodeedit);
    row(h, header, "Base of data:", baseofdataedit);
    row(h, header, "Entry point:", entrypointedit);
    row(h, header, "Section alignment:", sectionalignedit);
    row(h, header, "File Alignment:", filealignedit);
    row(h, header, "Subsystem:", subsystemedit, subsys_btn);
    row(h, header, "Characteristics:", characteristicsedit, Button1);
    row(h, header, "Size of headers:", sizeofheadersedit, SOHFix);
    row(h, header, "Optional header size:", optionalheadersizeedit);
    // The stretch column and the trailing stretch row keep the boxes packed top-left when the
    // group grows.
    h->setColumnStretch(3, 1);
    h->setRowStretch(h->rowCount(), 1);

    auto* section = new QGroupBox("First section details:", this);
    auto* s = new QGridLayout(section);
    sec_name_edit = box(section, "sec_name_edit", ".text", 0);
    sec_voffset_edit = box(section, "sec_voffset_edit", "00001000", 8);
    sec_vsize_edit = box(section, "sec_vsize_edit", "00001000", 8);
    sec_rawoffset_edit = box(section, "sec_rawoffset_edit", "00000200", 8);
    sec_rawsize_edit = box(section, "sec_rawsize_edit", "00001000", 8);
    sec_flags_edit = box(section, "sec_flags_edit", "E0000020", 8);
    sec_fillbyte_edit = box(section, "sec_fillbyte_edit", "90", 2);
    flags_btn = question(section, "flags_btn");
    row(s, section, "Name:", sec_name_edit);
    row(s, section, "Virtual Offset:", sec_voffset_edit);
    row(s, section, "Virtual Size:", sec_vsize_edit);
    row(s, section, "Raw Offset:", sec_rawoffset_edit);
    row(s, section, "Raw Size:", sec_rawsize_edit);
    row(s, section, "Flags:", sec_flags_edit, flags_btn);
    row(s, section, "Fill byte:", sec_fillbyte_edit);
    s->setColumnStretch(3, 1);
    s->setRowStretch(s->rowCount(), 1);

    okbtn = new QPushButton("OK", this);
    okbtn->setObjectName("okbtn");
    okbtn->setDefault(true);
    cancelbtn = new QPushButton("Cancel", this);
    cancelbtn->setObjectName("cancelbtn");
    cancelbtn->setAutoDefault(false);

    auto* right = new QVBoxLayout;
    right->addWidget(section, 1);
    right->addWidget(new QLabel("Note: It is up to you to ensure the above values are", this));
    right->addWidget(new QLabel("valid and correct. ", this));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(okbtn);
    buttons->addWidget(cancelbtn);
    right->addLayout(buttons);
    auto* columns = new QHBoxLayout(this);
    columns->addWidget(header);
    columns->addLayout(right);

    // Called once so the initially ticked SOHFix greys the box before any click.
    SOHFixClick();
    connect(SOHFix, &QCheckBox::clicked, this, [this] { SOHFixClick(); });
    connect(subsys_btn, &QPushButton::clicked, this, [this] { subsys_btnClick(); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(flags_btn, &QPushButton::clicked, this, [this] { flags_btnClick(); });
    connect(okbtn, &QPushButton::clicked, this, [this] { okbtnClick(); });
    connect(cancelbtn, &QPushButton::clicked, this, &QDialog::reject);
}

// imagebaseeditKeyPress: only hexadecimal digits up to the box's limit.
// Keys that type no character (arrows, Delete) and dialog keys pass.
bool Tfrmnewfile::eventFilter(QObject* watched, QEvent* event) {
    auto* edit = qobject_cast<QLineEdit*>(watched);
    // Only key presses are filtered, and returning true swallows the key.
    if (!edit || event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const QString text = key->text();
    switch (key->key()) {
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
        case Qt::Key_Delete:
            return false;
        default:
            break;
    }
    // Keys with no text, such as arrows and Home, pass untouched.
    if (text.isEmpty()) return false;
    const int length = static_cast<int>(edit->text().size());
    const int selected = static_cast<int>(edit->selectedText().size());
    // Backspace passes whatever the length. Typing "5" into "0002" with nothing selected is
    // refused, since 4 - 0 reaches the 4-digit limit. Text of more than one character is refused
    // outright.
    const bool accepted =
        HexBoxAccepts(text.at(0).unicode(), length, selected, edit->property(kDigits).toInt()) &&
        text.size() == 1;
    return !accepted;
}

// While fixed, the box is read-only and painted in the dialog's button colour. Its text is still
// read, but BuildNewImage then calls UpdateHeaderSize.
void Tfrmnewfile::SOHFixClick() {
    const bool fixed = SOHFix->isChecked();
    sizeofheadersedit->setReadOnly(fixed);
    QPalette colours = sizeofheadersedit->palette();
    colours.setColor(QPalette::Base, palette().color(fixed ? QPalette::Button : QPalette::Base));
    sizeofheadersedit->setPalette(colours);
}

// Unreadable text opens the chooser at 0. A result of -1 (kNoChoice) leaves the box as it was; any
// other result is written back padded to `digits`.
void Tfrmnewfile::ChooseInto(QLineEdit* box, int (*choose)(QWidget*, int), int digits) {
    const int value = static_cast<int>(ReadHexBox(box->text().toStdString()).value_or(0));
    const int result = choose(this, value);
    if (result != -1) box->setText(Hex(static_cast<uint32_t>(result), digits));
}

void Tfrmnewfile::subsys_btnClick() {
    ChooseInto(subsystemedit, &Tfrmpesubsys::Choose, 4);
}

void Tfrmnewfile::Button1Click() {
    ChooseInto(characteristicsedit, &Tfrmcharacteristics::Choose, 4);
}

void Tfrmnewfile::flags_btnClick() {
    ChooseInto(sec_flags_edit, &Tfrmpesecflags::Choose, 8);
}

// Every box is read even after one fails, and ok collects the outcome, so any unreadable box gives
// nullopt. The narrowed fields keep only the low bits.
std::optional<NewFileValues> Tfrmnewfile::ReadBoxes() const {
    bool ok = true;
    auto hex = [&ok](const QLineEdit* box) {
        std::optional<uint32_t> value = ReadHexBox(box->text().toStdString());
        ok = ok && value.has_value();
        return value.value_or(0);
    };
    NewFileValues v;
    v.ImageBase = hex(imagebaseedit);
    v.BaseOfCode = hex(baseofcodeedit);
    v.BaseOfData = hex(baseofdataedit);
    v.EntryPoint = hex(entrypointedit);
    v.SectionAlignment = hex(sectionalignedit);
    v.FileAlignment = hex(filealignedit);
    v.Subsystem = static_cast<uint16_t>(hex(subsystemedit));
    v.Characteristics = static_cast<uint16_t>(hex(characteristicsedit));
    v.SizeOfHeaders = hex(sizeofheadersedit);
    v.OptionalHeaderSize = static_cast<uint16_t>(hex(optionalheadersizeedit));
    // Latin-1 bytes; BuildNewImage copies at most the first eight.
    v.SectionName = sec_name_edit->text().toLatin1().toStdString();
    v.VirtualOffset = hex(sec_voffset_edit);
    v.VirtualSize = hex(sec_vsize_edit);
    v.RawOffset = hex(sec_rawoffset_edit);
    v.RawSize = hex(sec_rawsize_edit);
    v.SectionFlags = hex(sec_flags_edit);
    v.FillByte = static_cast<uint8_t>(hex(sec_fillbyte_edit));
    v.FixHeaderSize = SOHFix->isChecked();
    if (!ok) return std::nullopt;
    return v;
}

void Tfrmnewfile::okbtnClick() {
    std::optional<NewFileValues> values = ReadBoxes();
    // Built before the old image is touched: a refused size loses nothing.
    std::unique_ptr<PE::CPortableExecutable> image = values ? BuildNewImage(*values) : nullptr;
    // Unreadable boxes and a refused build share one message, and the dialog stays open for
    // correction.
    if (!image) {
        messages_.Show(platform::MessageIcon::Error, kInvalidNewFileData);
        return;
    }
    // An empty mayReplace_ replaces without asking. A false answer leaves both the dialog and the
    // current image as they were.
    if (mayReplace_ && !mayReplace_()) return;
    editor_.ReplaceImage(std::move(image));
    accept();
}

}  // namespace evo2
