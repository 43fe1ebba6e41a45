/*
 * Single-line text panels that paint their text directly. TTextPanel remembers the widest text it
 * has shown and asks the layout again only when a new text exceeds it; TAsmStatusPanel keeps that
 * text handling but sizes itself for the assembler verdict and paints it in a box that turns black
 * on an error.
 */
#include "evo2/window/status_panels.h"

#include <QPainter>
#include <algorithm>

namespace evo2 {

TTextPanel::TTextPanel(QWidget* parent, int minimumWidth)
    : QWidget(parent), minimumWidth_(minimumWidth) {}

void TTextPanel::SetText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    const int width = fontMetrics().horizontalAdvance(text_);
    // widest_ only grows, so the hint never shrinks when a shorter text follows.
    if (width > widest_) {
        widest_ = width;
        updateGeometry();
    }
    update();
}

QSize TTextPanel::sizeHint() const {
    return QSize(std::max(minimumWidth_, widest_ + 1), fontMetrics().height());
}

// Only minimumWidth_, so a layout may squeeze the panel below its widest text.
QSize TTextPanel::minimumSizeHint() const {
    return QSize(minimumWidth_, sizeHint().height());
}

void TTextPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text_);
}

TAsmStatusPanel::TAsmStatusPanel(QWidget* parent) : TTextPanel(parent, 0) {}

// Wide enough for a whole sniffer verdict, and a line taller than the other
// panels for the black box round the text.
QSize TAsmStatusPanel::sizeHint() const {
    const QString verdict = QStringLiteral("No ASM Error - PE Sniff Result = ") + QString(49, 'n');
    return QSize(std::max(400, fontMetrics().horizontalAdvance(verdict) + 8),
                 fontMetrics().height() + 2);
}

QSize TAsmStatusPanel::minimumSizeHint() const {
    return QSize(fontMetrics().horizontalAdvance(QStringLiteral("No ASM Error")) + 8,
                 sizeHint().height());
}

void TAsmStatusPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QFontMetrics metrics(font());
    const bool fine = text_.startsWith(QLatin1String("No ASM Error"));
    // Any text not starting with "No ASM Error" counts as an error: white on a black box exactly
    // as wide as the text, one pixel from the left and centred vertically.
    const QColor background = fine ? palette().color(QPalette::Window) : QColor(Qt::black);
    const QColor foreground = fine ? palette().color(QPalette::WindowText) : QColor(Qt::white);
    const int top = std::max(0, (height() - metrics.height()) / 2);
    const QRect text(1, top, metrics.horizontalAdvance(text_), metrics.height());
    painter.fillRect(text, background);
    painter.setPen(foreground);
    painter.drawText(text.left(), top + metrics.ascent(), text_);
}

}  // namespace evo2
