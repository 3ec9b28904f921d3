#pragma once

// The product's mark and wordmark at a requested size and colour: the mark alone, the
// wordmark alone, and the two together side by side or stacked, all drawn from the design
// system's outlines in a token colour resolved at each paint.

#include <QColor>
#include <QWidget>

#include "Tolvane/DesignSystem/Brand/BrandMark.h"
#include "Tolvane/DesignSystem/Painting.h"

namespace tolvane {

// The mark's bounding box in its 24-unit grid.
inline constexpr double brandMarkX = 2.8, brandMarkY = 2.7, brandMarkWidth = 18.4, brandMarkHeight = 16.206664199358162;
// Width of the wordmark at a height.
double brandWordmarkWidth(double height);

class PanelMarkView : public QWidget {
public:
    PanelMarkView(double size, TokenOrColor color, QWidget* parent = nullptr);
    // Small at 16 pt and below, else standard.
    BrandMark::Variant variant() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double size_;
    TokenOrColor color_;
};

class BrandWordmarkView : public QWidget {
public:
    BrandWordmarkView(double height, TokenOrColor color, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double height_;
    TokenOrColor color_;
};

// Mark and wordmark as one accessible element named "Tolvane".
class BrandLockup : public QWidget {
public:
    BrandLockup(double unit, bool stacked, TokenOrColor color, QWidget* parent = nullptr);
    QRectF markRect() const;
    QRectF wordmarkRect() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double unit_;
    bool stacked_;
    TokenOrColor color_;
};

}  // namespace tolvane
