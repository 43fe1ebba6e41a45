#include "evo2/window/row_view.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QtMath>
#include <algorithm>
#include <cstring>

#include "evo2/config/actions.h"
#include "evo2/editor/document.h"
#include "platform/virtual_keys.h"

namespace evo2 {

namespace {

QColor FromColorRef(uint32_t color) {
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

// The view font: the system's fixed-pitch font at the designed 13 pixels.
QFont RowFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(13);
    font.setStyleHint(QFont::TypeWriter);
    // Rows are plain Latin-1: no shaping, which makes drawing several times faster.
    font.setStyleStrategy(QFont::PreferNoShaping);
    return font;
}

}  // namespace

TEditorBox::TEditorBox(RowViewHandler& form, QWidget* parent) : QWidget(parent), form_(form) {
    setFont(RowFont());
    QFontMetrics metrics(font());
    rowHeight_ = metrics.height() + 3;
    ascent_ = metrics.ascent();
    cellWidth_ = std::max(1, qRound(QFontMetricsF(font()).horizontalAdvance(QChar('X'))));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setCursor(Qt::IBeamCursor);
    SetColours(_EVOCONFIG{});
    rows_.assign(35, ".");
}

void TEditorBox::SetColours(const _EVOCONFIG& config) {
    colours_[ColourAddress] = FromColorRef(config.AddressColor);
    colours_[ColourHex] = FromColorRef(config.HexColor);
    colours_[ColourAsm] = FromColorRef(config.AsmColor);
    colours_[ColourJumpRef] = FromColorRef(config.JumpRefColor);
    colours_[ColourCursor] = FromColorRef(config.CursorColor);
    colours_[ColourBackground] = FromColorRef(config.BackgroundColor);
    colours_[ColourMarked] = FromColorRef(config.MarkedColor);
    strips_.clear();
    update();
}

QRect TEditorBox::RowRect(int row) const {
    return QRect(0, row * rowHeight_, width(), rowHeight_);
}

void TEditorBox::SetRow(int row, std::string_view text) {
    if (row < 0) return;
    if (row >= Count()) rows_.resize(row + 1);
    if (rows_[row] == text) return;
    rows_[row].assign(text);
    update(RowRect(row));
}

void TEditorBox::Truncate(int count) {
    if (count >= Count()) return;
    rows_.resize(std::max(count, 0));
    update(QRect(0, Count() * rowHeight_, width(), height()));
}

void TEditorBox::SelectOnly(int row) {
    if (row == selected_) return;
    update(RowRect(selected_));
    selected_ = row;
    update(RowRect(row));
}

long TEditorBox::TakePaintedRows() {
    long n = paintedRows_;
    paintedRows_ = 0;
    return n;
}

const QImage& TEditorBox::Strip(QRgb text, QRgb background) {
    for (const CellStrip& strip : strips_)
        if (strip.text == text && strip.background == background) return strip.cells;
    const qreal ratio = devicePixelRatioF();
    const int cell = qRound(cellWidth_ * ratio);
    QImage cells(256 * cell, qRound(rowHeight_ * ratio), QImage::Format_RGB32);
    cells.setDevicePixelRatio(ratio);
    cells.fill(colours_[ColourBackground]);
    QPainter painter(&cells);
    painter.setFont(font());
    const qreal logicalCell = cell / ratio;
    // The box of a coloured background leaves a line above and two below,
    // so the cursor and marked runs do not touch the next row.
    if (background != colours_[ColourBackground].rgb())
        painter.fillRect(QRectF(0, 1, 256 * logicalCell, rowHeight_ - 3), QColor(background));
    painter.setPen(QColor(text));
    for (int c = 32; c < 256; ++c) {
        const QRectF box(c * logicalCell, 0, logicalCell, rowHeight_);
        painter.setClipRect(box);
        painter.drawText(QPointF(box.left(), 1 + ascent_), QString(QChar(c)));
    }
    painter.end();
    strips_.push_back({text, background, std::move(cells)});
    return strips_.back().cells;
}

namespace {

// Width 0: the width is only known at run time.
template <int Width>
void CopyCell(uchar* target, qsizetype targetLine, const uchar* source, qsizetype sourceLine,
              int height, int width) {
    const size_t bytes = (Width ? Width : width) * sizeof(QRgb);
    for (int y = 0; y < height; ++y, source += sourceLine, target += targetLine)
        std::memcpy(target, source, bytes);
}

}  // namespace

// Copies the cells of one row's characters into rowImage_, changing strips
// at the colour codes.
void TEditorBox::ComposeRow(int row) {
    const int cell = qRound(cellWidth_ * stripRatio_);
    const int height = rowImage_.height();
    const int width = rowImage_.width();
    uchar* const out = rowImage_.bits();
    const qsizetype outLine = rowImage_.bytesPerLine();
    // Fills columns [from, to) of every line with the row background; the
    // cells cover the rest, so each pixel is written once.
    const QRgb fillColour = colours_[ColourBackground].rgb();
    auto clear = [&](int from, int to) {
        for (int y = 0; y < height; ++y)
            std::fill(reinterpret_cast<QRgb*>(out + y * outLine) + from,
                      reinterpret_cast<QRgb*>(out + y * outLine) + to, fillColour);
    };
    QRgb text = row == selected_ ? palette().color(QPalette::HighlightedText).rgb()
                                 : QColor(Qt::yellow).rgb();
    QRgb background = colours_[ColourBackground].rgb();
    const QImage* strip = nullptr;
    int x = qRound(stripRatio_);  // one pixel of margin
    clear(0, x);
    for (const char k : rows_[row]) {
        const auto c = static_cast<uint8_t>(k);
        if (c == 0) break;
        if (c < 8) {
            if (c == ColourCursor || c == ColourBackground)
                background = colours_[c].rgb();
            else
                text = colours_[c].rgb();
            strip = nullptr;
            continue;
        }
        if (x + cell > width) break;
        if (!strip) strip = &Strip(text, background);
        const int from = (c < 32 ? ' ' : c) * cell;
        const uchar* source = strip->constBits() + from * sizeof(QRgb);
        const qsizetype sourceLine = strip->bytesPerLine();
        uchar* target = out + x * sizeof(QRgb);
        // The usual cell widths get copies of a fixed size, which the
        // compiler turns into a few vector moves instead of calls.
        switch (cell) {
            case 8:
                CopyCell<8>(target, outLine, source, sourceLine, height, cell);
                break;
            case 16:
                CopyCell<16>(target, outLine, source, sourceLine, height, cell);
                break;
            default:
                CopyCell<0>(target, outLine, source, sourceLine, height, cell);
        }
        x += cell;
    }
    clear(std::min(x, width), width);
}

void TEditorBox::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QRect area = event->rect();
    const qreal ratio = devicePixelRatioF();
    if (ratio != stripRatio_) {
        strips_.clear();
        stripRatio_ = ratio;
    }
    const QSize rowSize(qCeil(width() * ratio), qRound(rowHeight_ * ratio));
    if (rowImage_.size() != rowSize) {
        rowImage_ = QImage(rowSize, QImage::Format_RGB32);
        rowImage_.setDevicePixelRatio(ratio);
    }
    const int first = std::max(0, area.top() / rowHeight_);
    const int last = std::min(Count() - 1, area.bottom() / rowHeight_);
    for (int row = first; row <= last; ++row) {
        ComposeRow(row);
        painter.drawImage(QPointF(0, row * rowHeight_), rowImage_);
        ++paintedRows_;
    }
    // Only the space below the rows is cleared here: no pixel is written twice.
    const int below = (last + 1) * rowHeight_;
    if (area.bottom() >= below)
        painter.fillRect(QRect(area.left(), below, area.width(), area.bottom() - below + 1),
                         colours_[ColourBackground]);
}

void TEditorBox::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    form_.FormResize();
}

void TEditorBox::keyPressEvent(QKeyEvent* event) {
    const uint8_t modifiers = platform::KeyModifierBits(event->modifiers());
    form_.editorboxKeyDown(platform::VirtualKeyFromEvent(*event), modifiers);
    // Ctrl and Alt combinations are commands, never typed characters.
    if (!(modifiers & (ModCtrl | ModAlt))) {
        for (QChar c : event->text()) {
            const char16_t code = c.unicode();
            if (code >= 32 && code < 256 && code != 127) form_.editorboxKeyPress(code);
        }
    }
    event->accept();
}

void TEditorBox::mousePressEvent(QMouseEvent* event) {
    form_.editorboxMouseDown(event->button(), false, event->position().toPoint());
}

void TEditorBox::mouseDoubleClickEvent(QMouseEvent* event) {
    form_.editorboxMouseDown(event->button(), true, event->position().toPoint());
}

void TEditorBox::mouseMoveEvent(QMouseEvent* event) {
    form_.editorboxMouseMove(event->buttons(), static_cast<int>(event->position().y()));
}

void TEditorBox::mouseReleaseEvent(QMouseEvent* event) {
    form_.editorboxMouseUp(event->buttons());
}

// --- The scroll bar ----------------------------------------------------

TRowScrollBar::TRowScrollBar(QWidget* parent) : QScrollBar(Qt::Vertical, parent) {
    // The cached groove covers every pixel, so the parent need not paint first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TRowScrollBar::paintEvent(QPaintEvent* event) {
    QStyleOptionSlider option;
    initStyleOption(&option);
    // Only QScrollBar knows which part is hovered or pressed, so it draws
    // those states itself, and a bar that fades in and out.
    if (underMouse() || isSliderDown() || QGuiApplication::mouseButtons() != Qt::NoButton ||
        style()->styleHint(QStyle::SH_ScrollBar_Transient, &option, this)) {
        QScrollBar::paintEvent(event);
        return;
    }
    const qreal ratio = devicePixelRatioF();
    const GrooveKey key{size(), ratio, static_cast<int>(option.state), option.palette.cacheKey(),
                        style()};
    // The parts drawn after the groove: in the style's order they overlap
    // as they do in one whole drawing.
    const QStyle::SubControls onTop =
        QStyle::SC_ScrollBarSlider | QStyle::SC_ScrollBarSubLine | QStyle::SC_ScrollBarAddLine;
    if (!(key == grooveKey_)) {
        groove_ = QPixmap(size() * ratio);
        groove_.setDevicePixelRatio(ratio);
        groove_.fill(palette().color(backgroundRole()));
        QPainter painter(&groove_);
        QStyleOptionSlider groove = option;
        groove.subControls = QStyle::SC_All & ~onTop;
        style()->drawComplexControl(QStyle::CC_ScrollBar, &groove, &painter, this);
        grooveKey_ = key;
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, groove_);
    option.subControls = onTop;
    style()->drawComplexControl(QStyle::CC_ScrollBar, &option, &painter, this);
}

}  // namespace evo2
