#pragma once

#include <QPointer>
#include <functional>
#include <optional>

#include "Tolvane/DesignSystem/Controls/TButton.h"
#include "Tolvane/DesignSystem/Glyphs/Glyph.h"

namespace tolvane {

// The square, icon-only button of toolbars, rows and fields. A symbol name the app draws
// ("paperclip", "ellipsis") replaces the glyph when given; any other name keeps the glyph.
class TIconButton : public TPressable {
    Q_OBJECT
public:
    struct Options {
        std::optional<QString> symbol;
        TButtonSize size = TButtonSize::md;
        std::optional<QColor> tint;
        bool active = false;
    };
    TIconButton(Glyph glyph, Options options, QString help, std::function<void()> action, QWidget* parent = nullptr);

    void setActive(bool on);
    bool active() const { return options_.active; }
    // The symbol name it was given, drawn or not.
    const std::optional<QString>& symbol() const { return options_.symbol; }
    // The current fill, or a clear colour.
    QColor fillColor() const;
    // The colour a symbol is drawn in; glyphs keep their tint or text2.
    QColor foregroundColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void hoverChanged() override;
    void activate() override;
    QPainterPath hitShape() const override;

private:
    bool hoveringTarget() const;
    double hoverAmount() const;
    Glyph glyph_;
    Options options_;
    std::function<void()> action_;
    mutable AnimatedFlag hovering_;
};

// A borderless button around any content: a soft hover and pressed fill that overhangs the
// content by 4 x z on each side, a tooltip with an optional key, and keyboard focus.
class TPill : public TPressable {
    Q_OBJECT
public:
    TPill(QString help, std::optional<QString> key, std::function<void()> action, QWidget* content,
          QWidget* parent = nullptr);
    ~TPill() override;

    QWidget* content() const { return content_; }
    QColor fillColor() const;
    // The rectangle the fill covers, in the parent's coordinates.
    QRect fillGeometry() const;
    QRectF ringRect() const override;

protected:
    void hoverChanged() override;
    void activate() override;
    void zoomChanged() override;
    void changeEvent(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void relayout();
    void syncBackdrop();
    std::function<void()> action_;
    QWidget* content_;
    // A sibling under the pill: the parent may delete it first.
    QPointer<QWidget> backdrop_;
    mutable AnimatedFlag hovering_;
};

}  // namespace tolvane
