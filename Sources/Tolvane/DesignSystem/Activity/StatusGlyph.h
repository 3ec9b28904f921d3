// The status mark of a unit: a small dot in its activity's colour that pulses while busy.
#pragma once

#include <QColor>
#include <QWidget>
#include <optional>

class QPainter;

#include "Tolvane/DesignSystem/Activity/ActivityInfo.h"

namespace tolvane {

// A dot that fills its bounds and breathes from full to half opacity, 1.6 s each way, from
// the moment it first comes on screen. All pulse dots share one repaint clock.
class PulseDot : public QWidget {
    Q_OBJECT
public:
    explicit PulseDot(QColor color, QWidget* parent = nullptr);
    ~PulseDot() override;
    void setColor(QColor color);
    QColor color() const { return color_; }
    // Opacity at a clock time; full until the dot has been on screen, then the shared breath.
    double opacityAt(double now) const;
    std::optional<double> startedAt() const { return started_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_;
    std::optional<double> started_;
    bool holding_ = false;
};

// 16 x 16, with a 6 x 6 dot centred: dimmed (0.45) when the host is stale, pulsing while the
// unit is busy unless motion is reduced, otherwise solid. Tooltip and accessible name are
// the info's tooltip.
class StatusGlyph : public QWidget {
    Q_OBJECT
public:
    explicit StatusGlyph(ActivityInfo info, QWidget* parent = nullptr);
    void setInfo(ActivityInfo info);
    const ActivityInfo& info() const { return info_; }
    // The view-environment side of reduced motion; the system side is read on each change.
    void setReduceMotion(bool on);

    bool pulsing() const { return pulse_ != nullptr; }
    static constexpr double dotSide = 6;
    // The 6 x 6 dot around a centre, at an opacity; lists that draw many marks use it too.
    static void paintDot(QPainter& p, const QPointF& centre, const QColor& color, double opacity);
    double dotOpacity() const;
    QSize sizeHint() const override { return {16, 16}; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();
    ActivityInfo info_;
    bool reduceMotion_ = false;
    PulseDot* pulse_ = nullptr;
};

}  // namespace tolvane
