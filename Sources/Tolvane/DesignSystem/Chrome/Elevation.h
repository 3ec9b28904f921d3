// Shadows in three levels, adapted to the colour scheme.
#pragma once

#include <QColor>
#include <QPainterPath>
#include <QPointer>
#include <QWidget>
#include <vector>

class QPainter;

namespace tolvane {

// `float_` stands for the level the design calls float.
enum class Elevation { none, raised, float_ };

struct Shadow {
    QColor color;   // black (dark) or #17171B (light) at the level's opacity
    double radius;  // blur radius, points
    double y;       // vertical offset, points; x is always 0
    bool operator==(const Shadow&) const = default;
};

// The shadows of a level in the order they are drawn.
std::vector<Shadow> shadows(Elevation level, bool dark);

// Draws the level's shadows of a shape, beneath whatever is painted next. The blurred images
// of the last few shapes are kept, so repainting a card that did not change its size is cheap.
void paintElevation(QPainter& p, const QPainterPath& shape, Elevation level, bool dark);
// The same in the colour scheme in effect.
void paintElevation(QPainter& p, const QPainterPath& shape, Elevation level);
// How far the level's shadows reach beyond the shape on each side.
QMargins elevationReach(Elevation level);
// Whether the scheme in effect is dark.
bool darkScheme();

// The shadow of a card that paints itself inside its parent: a sibling stacked just beneath the
// card that follows its geometry, visibility and parent, takes no input and goes with the card.
// Found among the card's siblings with shadowOf().
class ElevationShadow : public QWidget {
public:
    // The shadow cast by a card, if it has one.
    static ElevationShadow* shadowOf(const QWidget* card);
    ElevationShadow(QWidget* card, Elevation level, double radius);
    Elevation level() const { return level_; }
    QWidget* card() const { return card_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();
    QPointer<QWidget> card_;
    Elevation level_;
    double radius_;
};

}  // namespace tolvane
