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

// Gives every open top-level window the background of the current look (the canvas token)
// and repaints it. The shell connects it to ThemeState::revisionChanged; windows opened later
// set their own background.
void applyWindowLook(const ThemeState& state, const SystemAppearance& system);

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
