// A toolbar button that shows one glyph and opens a menu.
#pragma once

#include <QMenu>
#include <QPointer>
#include <functional>

#include "Tolvane/DesignSystem/Controls/TControl.h"
#include "Tolvane/DesignSystem/Glyphs/Glyph.h"

namespace tolvane {

// The look of a toolbar menu's label: the glyph (10 x z when the label is 20 wide, else
// 14 x z) in "text" under the pointer, else "text2"; a "hover" fill while hovered and enabled,
// radius 7; a "borderStrong" outline under increased contrast; 0.4 opacity when disabled.
class TToolbarMenuLabel : public TControl {
    Q_OBJECT
public:
    TToolbarMenuLabel(Glyph symbol, double width, QWidget* parent = nullptr);
    static double symbolSide(double width, double z);
    static void paintLabel(QPainter& p, const QRectF& rect, Glyph symbol, double width, bool hover, bool enabled);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Glyph symbol_;
    double width_;
};

// The label with the menu behind it: a click, Space or Return opens the menu below it. The
// help text is its tooltip and accessible name.
class TIconMenu : public TPressable {
    Q_OBJECT
public:
    using Content = std::function<void(QMenu& menu)>;
    TIconMenu(Glyph symbol, double width, QString help, Content content, QWidget* parent = nullptr);
    QMenu* menu() const { return menu_; }
    // The widget the open menu belongs to; by default the label itself. A list that makes its
    // rows anew gives its own, so an open row menu outlives the row's widgets.
    void setMenuOwner(QWidget* owner) { owner_ = owner; }
    QSize sizeHint() const override;

protected:
    void activate() override;
    void paintEvent(QPaintEvent* event) override;

private:
    Glyph symbol_;
    double width_;
    Content content_;
    QPointer<QMenu> menu_;
    QPointer<QWidget> owner_;
};

}  // namespace tolvane
