// The row view: the owner-drawn row list and its scroll bar. Events go to
// the handlers the form names (editorboxKeyDown ...), which turn them into
// editor calls.
#pragma once

#include <QImage>
#include <QPixmap>
#include <QScrollBar>
#include <QWidget>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "evo2/config/config_file.h"

namespace evo2 {

// What the row list reports, under the form's handler names.
class RowViewHandler {
  public:
    virtual ~RowViewHandler() = default;
    virtual void FormResize() = 0;
    virtual void editorboxKeyDown(uint16_t key, uint8_t modifiers) = 0;
    virtual void editorboxKeyPress(uint16_t character) = 0;
    virtual void editorboxMouseDown(Qt::MouseButton button, bool doubleClick, QPoint position) = 0;
    virtual void editorboxMouseMove(Qt::MouseButtons buttons, int y) = 0;
    virtual void editorboxMouseUp(Qt::MouseButtons buttons) = 0;
};

// The row list: fixed-height rows drawn as colour runs from the colour codes.
class TEditorBox : public QWidget {
    Q_OBJECT

  public:
    TEditorBox(RowViewHandler& form, QWidget* parent);

    int RowHeight() const { return rowHeight_; }
    // Every character takes one cell of this width.
    int CellWidth() const { return cellWidth_; }
    int Count() const { return static_cast<int>(rows_.size()); }
    const std::string& Row(int row) const { return rows_[row]; }
    void SetRow(int row, std::string_view text);
    // Removes rows from `count` on.
    void Truncate(int count);
    void SelectOnly(int row);
    int Selected() const { return selected_; }
    void SetColours(const _EVOCONFIG& colours);
    // Rows painted since the last call (for tests and the benchmark).
    long TakePaintedRows();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool focusNextPrevChild(bool) override { return false; }

  private:
    QRect RowRect(int row) const;

    // Rows are composed from pre-drawn character cells (a terminal's way):
    // one strip of the 256 Latin-1 characters per text/background colour
    // pair, copied cell by cell into a row image, so a full page costs a
    // few hundred thousand small copies instead of ten thousand blended
    // glyphs.
    struct CellStrip {
        QRgb text = 0;
        QRgb background = 0;
        QImage cells;
    };
    const QImage& Strip(QRgb text, QRgb background);
    void ComposeRow(int row);

    RowViewHandler& form_;
    std::vector<CellStrip> strips_;
    qreal stripRatio_ = 0;  // the device pixel ratio the strips were drawn for
    QImage rowImage_;
    std::vector<std::string> rows_;
    int selected_ = -1;
    int rowHeight_ = 16;
    int cellWidth_ = 8;
    int ascent_ = 13;
    long paintedRows_ = 0;
    QColor colours_[8];  // by colour code; 0 unused
};

// The row view's scroll bar. The style draws its groove once per size and
// state into a pixmap; a move of the handle then costs one blit, the handle
// and the arrows, instead of the style's gradients over the whole height.
class TRowScrollBar : public QScrollBar {
  public:
    explicit TRowScrollBar(QWidget* parent);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    struct GrooveKey {
        QSize size;
        qreal ratio = 0;
        int state = 0;
        qint64 palette = 0;
        const void* style = nullptr;
        bool operator==(const GrooveKey&) const = default;
    };
    GrooveKey grooveKey_;
    QPixmap groove_;
};

}  // namespace evo2
