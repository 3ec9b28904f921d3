// A popover window below an anchor, and the padded body of its content.
#pragma once

#include <QWidget>
#include <functional>

namespace tolvane {

// A popover: a frameless popup window below an anchor, on the raised background, that closes
// on a click outside, on Escape, and when its owner says so.
class TPopover : public QWidget {
    Q_OBJECT
public:
    explicit TPopover(QWidget* anchor);
    // Takes the content (re-parented) and shows the popover below the anchor.
    void present(QWidget* content);
    QWidget* content() const { return content_; }
Q_SIGNALS:
    void dismissed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* anchor_;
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
