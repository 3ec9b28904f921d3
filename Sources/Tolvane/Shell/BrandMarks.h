#pragma once

// The product's mark and wordmark at a requested size and colour: the mark alone, the
// wordmark alone, and the two together side by side or stacked.

#include <QColor>
#include <QPainterPath>
#include <QWidget>
#include <optional>

namespace tolvane {

enum class BrandMarkVariant { standard, small, tiny };

// The mark's bounding box in its 24-unit grid.
inline constexpr double brandMarkX = 2.8, brandMarkY = 2.7, brandMarkWidth = 18.4, brandMarkHeight = 16.206664199358162;
// Width of the wordmark at a height.
double brandWordmarkWidth(double height);
// Small when the rectangle's shorter side is 16 or less, else standard.
BrandMarkVariant brandMarkVariant(const QRectF& rect);
// The mark in a rectangle: the whole grid mapped onto it, or (tight) its bounding box filling it.
QPainterPath brandMarkPath(const QRectF& rect, bool tight, std::optional<BrandMarkVariant> variant = std::nullopt);
QPainterPath brandWordmarkPath(const QRectF& rect);

class PanelMarkView : public QWidget {
public:
    PanelMarkView(double size, QColor color, QWidget* parent = nullptr);
    BrandMarkVariant variant() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double size_;
    QColor color_;
};

class BrandWordmarkView : public QWidget {
public:
    BrandWordmarkView(double height, QColor color, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double height_;
    QColor color_;
};

// Mark and wordmark as one accessible element named "Tolvane".
class BrandLockup : public QWidget {
public:
    BrandLockup(double unit, bool stacked, QColor color, QWidget* parent = nullptr);
    QRectF markRect() const;
    QRectF wordmarkRect() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double unit_;
    bool stacked_;
    QColor color_;
};

}  // namespace tolvane
