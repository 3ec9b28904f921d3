/*
 * Fills a widget with the theme's two-colour diagonal gradient. Changes of theme state or system
 * appearance only schedule a repaint; paintEvent works out light or dark, the theme and the
 * colours afresh, so the widget caches none of them. Both sources are held by reference and must
 * outlive the widget.
 */
#include "Tolvane/DesignSystem/ThemeBackdrop.h"

#include <QPainter>

#include "Tolvane/DesignSystem/AppTheme.h"
#include "Tolvane/DesignSystem/ColorLookup.h"
#include "Tolvane/DesignSystem/ThemeState.h"

namespace tolvane {

QLinearGradient backdropGradient(const AppTheme& theme, const QRectF& rect, Qt::LayoutDirection direction) {
    const bool rtl = direction == Qt::RightToLeft;
    QLinearGradient gradient(rtl ? rect.topRight() : rect.topLeft(), rtl ? rect.bottomLeft() : rect.bottomRight());
    const QColor canvas = theme.color(P::TokenName::canvas);
    QColor second = canvas;
    if (theme.gradient) {
        // The colour is packed as 0xRRGGBB: 0x1A2B3C gives red 26, green 43, blue 60.
        const ColorValue g = *theme.gradient;
        second = QColor::fromRgb(static_cast<int>((g >> 16) & 0xFF), static_cast<int>((g >> 8) & 0xFF),
                                 static_cast<int>(g & 0xFF));
    }
    gradient.setColorAt(0.0, canvas);
    gradient.setColorAt(1.0, second);
    return gradient;
}

ThemeBackdrop::ThemeBackdrop(QWidget* parent)
    : ThemeBackdrop(ThemeState::shared(), SystemAppearance::shared(), parent) {}

ThemeBackdrop::ThemeBackdrop(ThemeState& state, SystemAppearance& system, QWidget* parent)
    : QWidget(parent), state_(state), system_(system) {
    // Qt no longer clears the area before painting, so paintEvent has to fill the whole rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // update() merges requests, so a selection change and the revision after it normally cost one
    // paint.
    connect(&state_, &ThemeState::revisionChanged, this, qOverload<>(&QWidget::update));
    connect(&state_, &ThemeState::selectionChanged, this, qOverload<>(&QWidget::update));
    connect(&system_, &SystemAppearance::changed, this, qOverload<>(&QWidget::update));
}

void ThemeBackdrop::paintEvent(QPaintEvent*) {
    const bool dark = matchesDark(drawingAppearance(state_, system_));
    QPainter painter(this);
    painter.fillRect(rect(), backdropGradient(state_.resolved(dark), QRectF(rect()), layoutDirection()));
}

}  // namespace tolvane

#include "moc_ThemeBackdrop.cpp"
