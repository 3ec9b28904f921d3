#pragma once

#include <QLinearGradient>
#include <QWidget>

namespace tolvane {

struct AppTheme;
class SystemAppearance;
class ThemeState;

// The backdrop of a theme over a rectangle: from the canvas at the top-leading corner to the
// theme's gradient colour (or the canvas again) at the bottom-trailing corner.
QLinearGradient backdropGradient(const AppTheme& theme, const QRectF& rect, Qt::LayoutDirection direction);

// Paints the backdrop of the theme in effect behind a window's main content.
class ThemeBackdrop : public QWidget {
    Q_OBJECT
public:
    explicit ThemeBackdrop(QWidget* parent = nullptr);
    ThemeBackdrop(ThemeState& state, SystemAppearance& system, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ThemeState& state_;
    SystemAppearance& system_;
};

}  // namespace tolvane
