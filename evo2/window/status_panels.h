// The text panels of the window: the information lines and the status bar's
// panels, the assembler message among them.
#pragma once

#include <QString>
#include <QWidget>

namespace evo2 {

// One line of text. A new text repaints the panel alone: unlike QLabel it
// asks the window's layout again only when the text is wider than any
// before, not on every key.
class TTextPanel : public QWidget {
  public:
    TTextPanel(QWidget* parent, int minimumWidth);
    void SetText(const QString& text);
    const QString& Text() const { return text_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

    int minimumWidth_;
    int widest_ = 0;
    QString text_;
};

// Status-bar panel 2: the assembler message, white on black unless it
// reports no error. Narrower than its text, the text is cut at the panel's
// edge rather than drawn under the next panel.
class TAsmStatusPanel : public TTextPanel {
  public:
    explicit TAsmStatusPanel(QWidget* parent);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace evo2
