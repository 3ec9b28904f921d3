// The panel surface: a rounded fill with its outline.
#pragma once

#include <QRectF>
#include <QWidget>

class QPainter;

namespace tolvane {

// "raised" when floating, else "surface", radius 8; outlined "borderStrong" when selected,
// else "border". A floating surface gets no shadow from this.
void paintSurface(QPainter& p, const QRectF& rect, bool selected, bool floating);

// A container that draws the surface behind its children.
class TSurface : public QWidget {
public:
    explicit TSurface(bool selected = false, bool floating = false, QWidget* parent = nullptr);
    bool selected() const { return selected_; }
    bool floating() const { return floating_; }
    void setSelected(bool on);
    void setFloating(bool on);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool selected_;
    bool floating_;
};

}  // namespace tolvane
