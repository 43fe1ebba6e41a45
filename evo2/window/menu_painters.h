// The look of the configured menus: DrawMenuItem paints an entry with its
// image gutter and highlight, ShadeMenuItem a banner shaded from white to
// dark grey.
#pragma once

#include <QIcon>
#include <QProxyStyle>
#include <QRect>
#include <QString>
#include <QWidgetAction>

class QPainter;

namespace evo2 {

struct MenuItemLook {
    QString caption;  // "&" marks the access key, "-" a separator; "\t" starts the shortcut
    QIcon icon;       // none: no image
    bool topLevel = false;
    bool selected = false;
    bool hot = false;
    bool greyed = false;
};

constexpr int kMenuGutter = 18;
constexpr int kMenuTextLeft = 20;

void DrawMenuItem(QPainter& painter, const QRect& rect, const MenuItemLook& item);
void ShadeMenuItem(QPainter& painter, const QRect& rect, const QString& caption);

// Gives every entry of a configured menu the DrawMenuItem look.
class MenuStyle : public QProxyStyle {
  public:
    // One for the whole program: menus keep a pointer to it until they go.
    static MenuStyle* Instance();

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override;
};

// A banner entry of a menu, painted with ShadeMenuItem.
class ShadedMenuAction : public QWidgetAction {
  public:
    ShadedMenuAction(const QString& caption, QObject* parent);
};

}  // namespace evo2
