// The theme picker: follow the system or pick a theme from a grid of miniature windows.
#pragma once

#include <QWidget>
#include <functional>
#include <vector>

#include "Tolvane/DesignSystem/AppTheme.h"
#include "Tolvane/DesignSystem/Controls/TControl.h"

class QGridLayout;
class QHBoxLayout;

namespace tolvane {

class TPopup;
class TSwitch;
class TText;
class SystemAppearance;
class ThemeState;

// A small drawing of a theme's window: a sidebar with a selected row, a message card and a
// terminal card in the theme's own colours, at fixed sizes.
class ThemeMiniature : public QWidget {
public:
    explicit ThemeMiniature(const AppTheme& theme, QWidget* parent = nullptr);
    const AppTheme& theme() const { return theme_; }
    // Paints the miniature into a rectangle (76 high in a card).
    static void paint(QPainter& p, const QRectF& rect, const AppTheme& theme);
    QSize sizeHint() const override { return {160, 76}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const AppTheme& theme_;
};

// One selectable theme: its miniature and name on a "surface" card ("hover" under the
// pointer), outlined in "accent" with a check mark when selected.
class ThemeCard : public TPressable {
    Q_OBJECT
public:
    ThemeCard(const AppTheme& theme, bool selected, std::function<void()> action, QWidget* parent = nullptr);
    const AppTheme& theme() const { return theme_; }
    bool selected() const { return selected_; }
    void setSelected(bool on);
    QColor fillColor() const;
    QColor outlineColor() const;
    double ringRadius() const override { return 8; }
    void accessibleState(QAccessible::State& state) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The side of the selected card's check mark: 12 x z.
    static double checkSide(double z);

protected:
    void activate() override;
    void paintEvent(QPaintEvent* event) override;

private:
    const AppTheme& theme_;
    bool selected_;
    std::function<void()> action_;
};

// The whole block: the "Sync with OS" switch with its status, the light and dark popups while
// following the system, the grid of theme cards in 3 columns, and a footnote.
class ThemePicker : public QWidget {
    Q_OBJECT
public:
    ThemePicker(ThemeState& themes, SystemAppearance& system, QWidget* parent = nullptr);
    ThemePicker();

    // The theme drawn now, by the scheme in effect.
    const AppTheme& inEffect() const;
    bool following() const;

    TSwitch* syncSwitch() const { return sync_; }
    // The "Sync with OS" switch with the status text: what the tour's appearance stop points at.
    QWidget* switchRow() const { return switchRow_; }
    TText* status() const { return status_; }
    QWidget* pairRow() const { return pairRow_; }
    TPopup* pairPopup(bool dark) const { return dark ? darkPopup_ : lightPopup_; }
    const std::vector<ThemeCard*>& cards() const { return cards_; }

    // Re-reads the selection and the scheme.
    void refresh();

private:
    TPopup* makePair(bool dark, QHBoxLayout* row);
    ThemeState& themes_;
    SystemAppearance& system_;
    QWidget* switchRow_;
    TSwitch* sync_;
    TText* status_;
    QWidget* pairRow_;
    TPopup* lightPopup_ = nullptr;
    TPopup* darkPopup_ = nullptr;
    QHBoxLayout* pairLayout_;
    std::vector<ThemeCard*> cards_;
};

}  // namespace tolvane
