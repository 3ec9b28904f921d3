// The app-icon picker: a wrapping row of icon tiles chosen by pointer or keyboard.
#pragma once

#include <QWidget>
#include <functional>
#include <vector>

#include "Tolvane/DesignSystem/Brand/AppIcons.h"
#include "Tolvane/DesignSystem/Controls/TControl.h"

namespace tolvane {

class Preferences;

// One variant: its preview (the image, or the brand mark on a placeholder) in a `size` square
// padded 4 x z, outlined "borderStrong" when selected, with its name below.
class AppIconTile : public TPressable {
    Q_OBJECT
public:
    AppIconTile(AppIcon icon, double size, std::function<void()> action, QWidget* parent = nullptr);
    const AppIcon& icon() const { return icon_; }
    bool selected() const { return selected_; }
    bool cursor() const { return cursor_; }
    void setSelected(bool on);
    void setCursor(bool on);
    QColor outlineColor() const;
    // The preview square's frame, padding included, in the tile's coordinates.
    QRectF squareRect() const;
    QRectF ringRect() const override { return squareRect(); }
    double ringRadius() const override { return 8; }
    bool ringRequested() const override { return cursor_; }
    void accessibleState(QAccessible::State& state) const override;
    QSize sizeHint() const override;

protected:
    void activate() override;
    void paintEvent(QPaintEvent* event) override;

private:
    AppIcon icon_;
    double size_;
    std::function<void()> action_;
    bool selected_ = false;
    bool cursor_ = false;
    mutable AnimatedFlag selecting_;
};

// The tiles in a wrapping row on "inset", radius 8. It holds the keyboard focus itself: Left
// and Right move the cursor (stopping at the ends), Space and Return choose the tile under it.
class AppIconPicker : public QWidget {
    Q_OBJECT
public:
    AppIconPicker(std::vector<AppIcon> icons, double tile, Preferences& defaults, QWidget* parent = nullptr);
    AppIconPicker(std::vector<AppIcon> icons, double tile, QWidget* parent = nullptr);

    std::string appIcon() const;
    int cursor() const { return cursor_; }
    const std::vector<AppIconTile*>& tiles() const { return tiles_; }
    void choose(const std::string& id);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void move(int step);
    void refresh();
    // Lays the tiles out in rows within a width; gives the height used.
    int flow(int width, bool place) const;
    std::vector<AppIcon> icons_;
    Preferences& defaults_;
    std::vector<AppIconTile*> tiles_;
    int cursor_ = 0;
};

}  // namespace tolvane
