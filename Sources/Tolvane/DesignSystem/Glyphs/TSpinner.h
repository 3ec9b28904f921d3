// The activity spinner: a short arc that turns, or breathes when motion is reduced.
#pragma once

#include <QColor>
#include <QPainterPath>
#include <QPen>
#include <QVariantAnimation>
#include <QWidget>
#include <variant>

#include "Tolvane/DesignSystem/ColorTokens.h"

class QPainter;

namespace tolvane {

// A circle inscribed in the frame, trimmed from 3 o'clock clockwise to 28 % of its outline,
// or 55 % when dashed.
QPainterPath spinnerPath(const QRectF& frame, bool dashed);
// 1.5 pt, round caps, miter joins; dashed: 2 pt on, 3 pt off.
QPen spinnerPen(const QColor& color, bool dashed);

// How a spinner looks at one moment: its turn in degrees (clockwise) and its opacity.
struct SpinnerLook {
    double rotation = 0;
    double opacity = 1;
};
// A spinner `seconds` after it came on screen: one turn per 1.2 s; with reduced motion it
// stays still and breathes between 0.5 and 1.0 over 0.8 s each way.
SpinnerLook spinnerLook(double seconds, bool reduceMotion);
// The look now for spinners drawn inside other controls, on a shared wall clock.
SpinnerLook spinnerLookNow();

void paintSpinner(QPainter& p, const QPointF& centre, double size, const QColor& color, SpinnerLook look,
                  bool dashed = false);

// The spinner view: `size` x `size` (not zoomed), accessible as "Working". It picks its
// motion when it first comes on screen and keeps it.
class TSpinner : public QWidget {
    Q_OBJECT
public:
    using Color = std::variant<P::TokenName, QColor>;
    TSpinner(double size, Color color, bool dashed = false, QWidget* parent = nullptr);

    bool turning() const { return turning_; }
    bool pulsing() const { return pulsing_; }
    SpinnerLook look() const;
    QVariantAnimation& motion() { return motion_; }
    QColor resolvedColor() const;
    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    double size_;
    Color color_;
    bool dashed_;
    bool turning_ = false;
    bool pulsing_ = false;
    QVariantAnimation motion_;
};

}  // namespace tolvane
