// A popover window beside an anchor, and the padded body of its content.
#pragma once

#include <QWidget>
#include <functional>
#include <optional>

namespace tolvane {

// The edge of the anchor a popover opens from: below it, or above it.
enum class TPopoverEdge { bottom, top };

// A popover: a frameless popup window beside an anchor, on the raised background, that closes
// on a click outside, on Escape, and when its owner says so. While open it has the keyboard:
// Up and Down walk its controls (a menu's rows).
class TPopover : public QWidget {
    Q_OBJECT
public:
    explicit TPopover(QWidget* anchor, TPopoverEdge edge = TPopoverEdge::bottom);
    // Takes the content (re-parented) and shows the popover at the anchor's edge.
    void present(QWidget* content);
    // Puts newer content in place of the shown one, which is deleted; the popover keeps its edge.
    void replaceContent(QWidget* content);
    // Places against this rectangle of the anchor (its coordinates) rather than the whole anchor:
    // a menu opened at the pointer.
    void setAnchorRect(QRect rect) { anchorRect_ = rect; }
    QWidget* content() const { return content_; }
    // Where a popover of `size` goes, in screen coordinates: centred on the anchor, 4 px off the
    // preferred edge, or off the other edge when only that one has room; with room on neither
    // side, on the roomier one and kept inside the screen. Never past the screen's sides.
    static QPoint placement(const QRect& anchor, QSize size, const QRect& screen, TPopoverEdge edge);
Q_SIGNALS:
    void dismissed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();
    QWidget* anchor_;
    std::optional<QRect> anchorRect_;
    TPopoverEdge edge_;
    QWidget* content_ = nullptr;
};

// Popover content: padded 10 top and bottom and 12 x z at the sides, at most maxWidth wide
// (padding included); narrower content keeps its own width.
class TPopoverBody : public QWidget {
    Q_OBJECT
public:
    TPopoverBody(double maxWidth, QWidget* content, QWidget* parent = nullptr);
    double maxWidth() const { return maxWidth_; }
    QWidget* content() const { return content_; }
    QSize sizeHint() const override;

private:
    void relayout();
    double maxWidth_;
    QWidget* content_;
};

}  // namespace tolvane
