// Backgrounds and edges of the window, its side panels, popovers and modal sheets.
#pragma once

#include <QMargins>
#include <QPainterPath>
#include <QRectF>
#include <QWidget>

#include "Tolvane/DesignSystem/ColorTokens.h"

class QPainter;

namespace tolvane {

// Every look here is the self-painted one: the application draws its own backgrounds, clips
// and borders rather than leaving them to the desktop.

// A container filled edge to edge with one token colour, repainted on theme changes.
class TokenBackground : public QWidget {
public:
    TokenBackground(P::TokenName token, QWidget* parent);
    P::TokenName token() const { return token_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    P::TokenName token_;
};

// The main window's content: "canvas" under everything, and under the window's toolbar too.
class TWindowBackground : public TokenBackground {
public:
    explicit TWindowBackground(QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Gives the window (and with it the toolbar) the canvas colour of the look in effect.
    void paintWindow();
};

// The sidebar column and the side lists: "sidebar" under everything.
class TSidebarBackground : public TokenBackground {
public:
    explicit TSidebarBackground(QWidget* parent = nullptr) : TokenBackground(P::TokenName::sidebar, parent) {}
};

// Side panels keep 8 pt free at the top and on both sides.
namespace TSidePanelInsets {
QMargins margins();
// Adds the insets to a widget's content margins (a scroll area's viewport margins).
void apply(QWidget* panel);
}  // namespace TSidePanelInsets

// Popover content sits on a floating surface: "raised", radius 8, "border" outline.
namespace TPopoverChrome {
void paint(QPainter& p, const QRectF& rect);
}

// Modal sheets are clipped to radius 10; in the dark scheme a 1 pt "borderStrong" line runs
// inside the clip.
namespace TSheetChrome {
inline constexpr double radius = 10;
QPainterPath clip(const QRectF& rect);
// The border over the sheet's content; draws nothing in the light scheme.
void paintBorder(QPainter& p, const QRectF& rect, bool dark);
// The same for the scheme in effect.
void paintBorder(QPainter& p, const QRectF& rect);
}  // namespace TSheetChrome

}  // namespace tolvane
