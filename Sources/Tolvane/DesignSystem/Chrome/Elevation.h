// Shadows in three levels, adapted to the colour scheme.
#pragma once

#include <QColor>
#include <QPainterPath>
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

// Draws the level's shadows of a shape, beneath whatever is painted next.
void paintElevation(QPainter& p, const QPainterPath& shape, Elevation level, bool dark);

}  // namespace tolvane
