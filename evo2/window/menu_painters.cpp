/*
 * Paints the configured menus in one fixed look. DrawMenuItem draws an entry from a MenuItemLook:
 * background, icon gutter, highlight, icon, then either a separator line or a caption with a
 * right-aligned shortcut. MenuStyle converts each menu item's style option into a MenuItemLook for
 * DrawMenuItem, and sizes entries to match its margins. ShadedMenuAction puts a Banner into a
 * menu, and the Banner paints through ShadeMenuItem.
 */
#include "evo2/window/menu_painters.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QPalette>
#include <QStyleOptionMenuItem>
#include <algorithm>

namespace evo2 {

namespace {

const QColor kSilver(0xC0, 0xC0, 0xC0);
const QColor kSkyBlue(0xA6, 0xCA, 0xF0);
const QColor kNavy(0x00, 0x00, 0x80);

class Banner : public QWidget {
  public:
    Banner(const QString& caption, QWidget* parent) : QWidget(parent), caption_(caption) {
        // The minimum width is the caption's width without its '&' marks plus 24 pixels, and the
        // height one font line plus 4.
        QFontMetrics metrics(font());
        setMinimumSize(metrics.horizontalAdvance(QString(caption_).remove(QChar('&'))) + 24,
                       metrics.height() + 4);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        ShadeMenuItem(painter, rect(), caption_);
    }

  private:
    QString caption_;
};

}  // namespace

void DrawMenuItem(QPainter& painter, const QRect& rect, const MenuItemLook& item) {
    const QPalette palette = QApplication::palette();
    QRect text = rect;
    // Top-level entries fill the whole rectangle with the button colour; other entries get the
    // base colour, an 18-pixel silver gutter for the icon, and text from kMenuTextLeft (20) on.
    if (item.topLevel) {
        painter.fillRect(rect, palette.color(QPalette::Button));
    } else {
        text.setLeft(rect.left() + kMenuTextLeft);
        painter.fillRect(rect, palette.color(QPalette::Base));
        painter.fillRect(QRect(rect.left(), rect.top(), kMenuGutter, rect.height()), kSilver);
    }
    // Selected entries are lit sky blue and hot-only ones silver; below the top level the gutter
    // is lit in the same colour too.
    if (item.selected || item.hot) {
        QRect lit = item.topLevel ? rect : text;
        painter.fillRect(item.topLevel ? rect : lit, item.selected ? kSkyBlue : kSilver);
        if (!item.topLevel)
            painter.fillRect(QRect(rect.left(), rect.top(), kMenuGutter, rect.height()),
                             item.selected ? kSkyBlue : kSilver);
        painter.setPen(kNavy);
        painter.drawRect(lit.adjusted(0, 0, -1, -1));
    }
    if (!item.topLevel && !item.icon.isNull()) {
        // The 16-pixel icon is centred vertically one pixel from the left; the max keeps it at the
        // top of a row shorter than 16.
        int top = rect.top() + std::max(0, (rect.height() - 16) / 2);
        item.icon.paint(&painter, QRect(rect.left() + 1, top, 16, 16), Qt::AlignCenter,
                        item.greyed ? QIcon::Disabled : QIcon::Normal);
    }
    // A caption of exactly "-" is a separator: one line through the middle of the text area, inset
    // 2 pixels, and no text.
    if (item.caption == QLatin1String("-")) {
        painter.setPen(palette.color(QPalette::Disabled, QPalette::WindowText));
        int y = text.top() + text.height() / 2;
        painter.drawLine(text.left() + 2, y, text.right() - 2, y);
        return;
    }
    painter.setPen(item.greyed ? palette.color(QPalette::Disabled, QPalette::WindowText)
                               : palette.color(QPalette::WindowText));
    QString caption = item.caption;
    QString shortcut;
    // Everything after the first tab is the shortcut: "&Open\tCtrl+O" draws "&Open" on the left
    // with its access-key underline and "Ctrl+O" right-aligned.
    if (qsizetype tab = caption.indexOf(QChar('\t')); tab >= 0) {
        shortcut = caption.mid(tab + 1);
        caption.truncate(tab);
    }
    QRect area = text.adjusted(2, 0, -6, 0);
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic, caption);
    if (!shortcut.isEmpty()) painter.drawText(area, Qt::AlignRight | Qt::AlignVCenter, shortcut);
}

void ShadeMenuItem(QPainter& painter, const QRect& rect, const QString& caption) {
    const int w = rect.width();
    if (w <= 0) return;
    // The shade rises by 200/w per column, from white at the left towards about 55 grey: w = 100
    // gives step 2, column 50 at 155 and column 99 at 57.
    const double step = 200.0 / w;
    double shade = 0;
    for (int i = 0; i < w; ++i) {
        int v = static_cast<int>(shade);
        shade = std::min(255.0, shade + step);
        painter.setPen(QColor(255 - v, 255 - v, 255 - v));
        painter.drawLine(rect.left() + i, rect.top(), rect.left() + i, rect.bottom());
    }
    painter.setPen(Qt::blue);
    painter.drawText(rect.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                     QString(caption).remove(QChar('&')));
}

MenuStyle* MenuStyle::Instance() {
    static MenuStyle* style = new MenuStyle;
    return style;
}

void MenuStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                            const QWidget* widget) const {
    const auto* menuItem = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (element != CE_MenuItem || !menuItem) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    MenuItemLook look;
    // Separators become the "-" caption DrawMenuItem draws as a line; topLevel and hot stay false,
    // so entries take the gutter layout, and a disabled entry is never drawn selected.
    look.caption = menuItem->menuItemType == QStyleOptionMenuItem::Separator ? QStringLiteral("-")
                                                                             : menuItem->text;
    look.icon = menuItem->icon;
    look.selected = (menuItem->state & State_Selected) && (menuItem->state & State_Enabled);
    look.greyed = !(menuItem->state & State_Enabled);
    DrawMenuItem(*painter, menuItem->rect, look);
    // The arrow sits in a square of half the row height, 2 pixels from the right and centred: an
    // 18-pixel row gets a 9-pixel arrow 4 pixels down.
    if (menuItem->menuItemType == QStyleOptionMenuItem::SubMenu) {
        QStyleOption arrow = *option;
        int size = menuItem->rect.height() / 2;
        arrow.rect = QRect(menuItem->rect.right() - size - 2,
                           menuItem->rect.top() + (menuItem->rect.height() - size) / 2, size, size);
        QProxyStyle::drawPrimitive(PE_IndicatorArrowRight, &arrow, painter, widget);
    }
}

QSize MenuStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                  const QWidget* widget) const {
    const auto* menuItem = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (type != CT_MenuItem || !menuItem)
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    QFontMetrics metrics(menuItem->font);
    if (menuItem->menuItemType == QStyleOptionMenuItem::Separator)
        return QSize(kMenuTextLeft + 20, std::max(8, metrics.height() / 2));
    QString text = menuItem->text;
    text.remove(QChar('&'));
    text.replace(QChar('\t'), QStringLiteral("      "));
    // The width adds the 2 and 6 pixel text margins of DrawMenuItem and one font line at the
    // right; the tab was measured as six spaces to keep caption and shortcut apart.
    int width = kMenuTextLeft + 2 + metrics.horizontalAdvance(text) + 6 + metrics.height();
    return QSize(width, std::max(18, metrics.height() + 6));
}

ShadedMenuAction::ShadedMenuAction(const QString& caption, QObject* parent)
    : QWidgetAction(parent) {
    setText(caption);
    setDefaultWidget(new Banner(caption, nullptr));
}

}  // namespace evo2
