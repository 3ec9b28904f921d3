#pragma once

#include <QTimer>
#include <functional>
#include <optional>

#include "Tolvane/DesignSystem/Controls/TControl.h"
#include "Tolvane/DesignSystem/Glyphs/Glyph.h"
#include "Tolvane/DesignSystem/TType.h"

namespace tolvane {

enum class TButtonKind { primary, secondary, quiet, destructive, destructiveFilled, link };
enum class TButtonSize { sm, md, lg };

// The text style of a button label at `size`.
TType labelStyle(TButtonSize size);

// Control height: 24, 28 or 32 x z.
double height(TButtonSize size, double z);
double height(TButtonSize size);
// Horizontal padding inside a button: 8, 12 or 16 x z.
double pad(TButtonSize size, double z);
double pad(TButtonSize size);

// The standard text button: a label with an optional leading glyph and trailing key hint, in
// six kinds and three sizes, with a loading look during which presses do nothing.
class TButton : public TPressable {
    Q_OBJECT
public:
    struct Options {
        TButtonKind kind = TButtonKind::secondary;
        TButtonSize size = TButtonSize::md;
        std::optional<QString> key;
        bool prominentKey = false;
        bool loading = false;
        std::optional<QString> help;
        std::optional<Glyph> glyph;
    };
    TButton(QString label, Options options, std::function<void()> action, QWidget* parent = nullptr);
    TButton(QString label, std::function<void()> action, QWidget* parent = nullptr)
        : TButton(std::move(label), Options{}, std::move(action), parent) {}
    ~TButton() override;

    const QString& label() const { return label_; }
    TButtonKind kind() const { return options_.kind; }
    TButtonSize size() const { return options_.size; }
    bool loading() const { return options_.loading; }
    void setLoading(bool on);
    void setLabel(QString label);
    // The key hint, as written on a key cap; none drops the cap (and the tooltip's key).
    void setKey(std::optional<QString> key);
    const std::optional<QString>& key() const { return options_.key; }

    // The key cap shows unless the surroundings are compact and the key is not prominent;
    // links never show one.
    bool showsKeyCap() const;
    // The colours of the current state.
    QColor foregroundColor() const;
    QColor glyphColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // The size with its key cap shown, whatever the surroundings: what it would take outside
    // compact ones.
    QSize fullSizeHint() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void hoverChanged() override;
    void activate() override;
    QPainterPath hitShape() const override;

private:
    QSize hintFor(bool keyShown) const;
    bool usable() const;
    bool pressedLook() const;
    bool hoveringTarget() const;
    QColor fillColor(bool pressed, double hovering) const;
    QColor borderColor(bool pressed) const;
    void applyTooltip();

    QString label_;
    Options options_;
    std::function<void()> action_;
    // The hover look eases in and out; other changes of state jump.
    double hoverAmount() const;
    mutable AnimatedFlag hovering_;
    QTimer spin_;
};

}  // namespace tolvane
