// The status dot: a filled circle that may breathe between full and half opacity.
#pragma once

#include <QColor>
#include <QVariantAnimation>
#include <QWidget>
#include <variant>

#include "Tolvane/DesignSystem/ColorTokens.h"

namespace tolvane {

// `size` x `size` (not zoomed). A pulsing dot starts breathing, 0.8 s each way, when it first
// comes on screen; it does not consult reduced motion itself.
class TDot : public QWidget {
    Q_OBJECT
public:
    using Color = std::variant<P::TokenName, QColor>;
    TDot(Color color, double size, bool pulse = false, QWidget* parent = nullptr);

    bool pulse() const { return pulse_; }
    bool dim() const { return dim_; }
    double opacity() const;
    QVariantAnimation& motion() { return motion_; }
    QColor resolvedColor() const;
    void setColor(Color color);
    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    Color color_;
    double size_;
    bool pulse_;
    bool dim_ = false;
    QVariantAnimation motion_;
};

}  // namespace tolvane
