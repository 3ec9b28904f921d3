#pragma once

#include <QMenu>
#include <QPointer>
#include <functional>
#include <optional>
#include <vector>

#include "Tolvane/DesignSystem/Chrome/TPopover.h"
#include "Tolvane/DesignSystem/Controls/TButton.h"
#include "Tolvane/DesignSystem/Controls/TMenu.h"

class QSpacerItem;

namespace tolvane {

class TLabel;

struct TPopupOptions {
    std::optional<ModelDisplay> modelDisplay;
    std::optional<QString> label;
    // What a reader hears the field named where no label is shown (the setting it chooses);
    // without either, the value.
    std::optional<QString> name;
    QString value;
    std::vector<TMenuItem> items;
    std::optional<QString> selected;
    TButtonSize size = TButtonSize::md;
    std::optional<QString> info;
    std::optional<QString> help;
    bool stacked = false;
    bool muted = false;
    std::optional<QString> badge;
    double maxWidth = 240;
    // Builds the content of a popover that replaces the native menu.
    std::function<QWidget*()> custom;
};

class TPopup;

// The drawn field of a popup button: it opens the native menu or toggles the custom popover.
class TPopupField : public TPressable {
    Q_OBJECT
public:
    explicit TPopupField(TPopup* owner);
    bool isOpen() const { return open_; }
    QMenu* menu() const { return menu_; }
    TPopover* popover() const { return popover_; }
    QColor fillColor() const;
    // The value as drawn in the field's width.
    QString shownValue() const;
    // The field's limits: at least 96 x z, at most the larger of that and maxWidth.
    double minimumFieldWidth() const;
    double maximumFieldWidth() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    QString accessibleValue() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void activate() override;
    QPainterPath hitShape() const override;

private:
    double contentWidth() const;
    double reservedWidth() const;
    TPopup* owner_;
    bool open_ = false;
    QPointer<QMenu> menu_;
    QPointer<TPopover> popover_;
};

// The design system's choice control: a field showing the current value with a chevron that
// offers the choices as a native menu, or a custom popover; with an optional label beside or
// above it.
class TPopup : public QWidget {
    Q_OBJECT
public:
    using Options = TPopupOptions;
    explicit TPopup(Options options, QWidget* parent = nullptr);
    const Options& options() const { return options_; }
    TPopupField* field() const { return field_; }
    TLabel* label() const { return label_; }
    // Whether the field is named by its options (a label or a name), not by its value alone.
    bool named() const { return options_.label || options_.name; }
    // The items as the native menu shows them: the selected one checked.
    std::vector<TMenuItem> menuItems() const;

protected:
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void relayout();
    Options options_;
    TPopupField* field_;
    TLabel* label_ = nullptr;
    QSpacerItem* spacer_ = nullptr;
};

}  // namespace tolvane
