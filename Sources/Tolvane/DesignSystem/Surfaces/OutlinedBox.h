#pragma once

// A rounded rectangle filled with one token colour and outlined 1 pt in another: the card behind
// composers, code blocks and small overlays.

#include <QWidget>

#include "Tolvane/DesignSystem/ColorTokens.h"

namespace tolvane {

class OutlinedBox : public QWidget {
public:
    OutlinedBox(double radius, P::TokenName fill, P::TokenName outline, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double radius_;
    P::TokenName fill_;
    P::TokenName outline_;
};

}  // namespace tolvane
