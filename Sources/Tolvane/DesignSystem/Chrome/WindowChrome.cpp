/*
 * Fills window areas with token colours and supplies the insets, clips and borders of panels,
 * popovers and sheets. Colours are looked up again at each paint, so a theme change needs only an
 * update; the window's own palette holds a copy, which paintWindow() has to renew.
 */
#include "Tolvane/DesignSystem/Chrome/WindowChrome.h"

#include <QAbstractScrollArea>
#include <QPainter>

#include "Tolvane/DesignSystem/Chrome/TSurface.h"
#include "Tolvane/DesignSystem/ColorLookup.h"
#include "Tolvane/DesignSystem/Painting.h"
#include "Tolvane/DesignSystem/ThemeState.h"

namespace tolvane {

TokenBackground::TokenBackground(P::TokenName token, QWidget* parent) : QWidget(parent), token_(token) {
    connect(&ThemeState::shared(), &ThemeState::revisionChanged, this, qOverload<>(&QWidget::update));
}

void TokenBackground::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), P::color(token_));
}

TWindowBackground::TWindowBackground(QWidget* parent) : TokenBackground(P::TokenName::canvas, parent) {
    // The base class already repaints this widget; this second connection renews the colour stored
    // in the window's palette.
    connect(&ThemeState::shared(), &ThemeState::revisionChanged, this, &TWindowBackground::paintWindow);
    paintWindow();
}

void TWindowBackground::showEvent(QShowEvent* event) {
    TokenBackground::showEvent(event);
    // During construction there may be no host window yet, or a different one later, so the
    // palette is set again on show.
    paintWindow();
}

void TWindowBackground::paintWindow() {
    QWidget* host = window();
    if (host == this) return;
    const QColor canvas = P::color(P::TokenName::canvas);
    QPalette pal = host->palette();
    // Stopping at an equal colour spares the window a needless palette change at every show.
    if (pal.color(QPalette::Window) == canvas) return;
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        pal.setColor(group, QPalette::Window, canvas);
    host->setPalette(pal);
}

namespace TSidePanelInsets {

QMargins margins() { return {8, 8, 8, 0}; }

void apply(QWidget* panel) {
    if (auto* scroll = qobject_cast<QAbstractScrollArea*>(panel)) {
        // Through the scroll area's own margins, so its content scrolls inside them.
        scroll->setContentsMargins(scroll->contentsMargins() + margins());
        return;
    }
    // The insets are added to what is there, so apply this once per panel: a second call would
    // turn a left margin of 8 into 16.
    panel->setContentsMargins(panel->contentsMargins() + margins());
}

}  // namespace TSidePanelInsets

namespace TPopoverChrome {

void paint(QPainter& p, const QRectF& rect) { paintSurface(p, rect, false, true); }

}  // namespace TPopoverChrome

namespace TSheetChrome {

QPainterPath clip(const QRectF& rect) { return continuousRect(rect, radius); }

void paintBorder(QPainter& p, const QRectF& rect, bool dark) {
    if (!dark) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(P::color(P::TokenName::borderStrong), 1.0));
    // Inset by half the line so it lies wholly inside the clip.
    p.drawPath(continuousRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5));
    p.restore();
}

void paintBorder(QPainter& p, const QRectF& rect) { paintBorder(p, rect, matchesDark(drawingAppearance())); }

}  // namespace TSheetChrome

}  // namespace tolvane
