#pragma once

// A one-pixel separator in a token colour, horizontal or vertical.

#include <QWidget>

#include "Tolvane/DesignSystem/ColorTokens.h"

namespace tolvane {

class SheetHairline : public QWidget {
public:
    explicit SheetHairline(Qt::Orientation axis = Qt::Horizontal, P::TokenName color = P::TokenName::border,
                           QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Qt::Orientation axis_;
    P::TokenName color_;
};

}  // namespace tolvane
