#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Tolvane/DesignSystem/Controls/ModelDisplay.h"
#include "Tolvane/DesignSystem/Controls/TControl.h"

class QMenu;

namespace tolvane {

// One entry of an in-window or native menu.
struct TMenuItem {
    QString id;
    QString title;
    std::optional<QString> subtitle;
    std::optional<QString> sectionTitle;
    std::optional<ModelDisplay> modelDisplay;
    std::optional<QString> key;
    bool destructive = false;
    std::optional<QString> disabledReason;
    bool separatorBefore = false;
    bool checked = false;
    std::function<void()> action;
};

// One row of a menu panel: check mark, optional provider logo, title and subtitle, key cap.
class TMenuRow : public TPressable {
    Q_OBJECT
public:
    TMenuRow(TMenuItem item, bool selected, std::function<void()> action, QWidget* parent = nullptr);
    const TMenuItem& item() const { return item_; }
    // A newer version of the same entry: drawn again in place, the focus and hover kept.
    void setItem(TMenuItem item, std::function<void()> action);
    bool disabled() const { return item_.disabledReason.has_value(); }
    bool showsCheck() const { return selected_ || item_.checked; }
    QColor foregroundColor() const;
    QColor fillColor() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void activate() override;

private:
    TMenuItem item_;
    bool selected_;
    std::function<void()> action_;
};

// The design system's menu panel: section headers, separators and one row per item on the
// raised background. Pressing a row performs its action and then calls onClose.
class TMenu : public QWidget {
    Q_OBJECT
public:
    TMenu(std::vector<TMenuItem> items, std::optional<QString> selected = std::nullopt,
          std::function<void()> onClose = {}, QWidget* parent = nullptr);
    std::vector<TMenuRow*> rows() const;
    // A newer list for the open menu. The same entries (ids, dividers, section titles) take their
    // new versions in place. Otherwise the rows are made again; the focused row keeps the focus
    // when its entry is still listed, else the menu's window takes it, so that no key in flight
    // presses another entry. While the pointer is over the menu nothing moves under it: rows
    // that go stay, disabled, and the new list is laid out once the pointer leaves.
    void setItems(std::vector<TMenuItem> items);

protected:
    void paintEvent(QPaintEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void build(std::vector<TMenuItem> items);
    std::function<void()> closing(std::function<void()> action) const;
    void relayout();
    std::optional<QString> selected_;
    std::shared_ptr<std::function<void()>> close_;
    std::optional<std::vector<TMenuItem>> held_;
    std::vector<QWidget*> headers_;
    std::vector<QWidget*> separators_;
};

// Turns menu items into entries of a native menu: section titles, separators, checkable
// entries for checked items, logos and model tooltips, key hints, disabled entries.
struct PanelMenuItems {
    static void fill(QMenu* menu, const std::vector<TMenuItem>& items);
    // Adds a panel of controls as the menu's content; the open menu takes the panel's size
    // again whenever its content changes, so nothing in it is squeezed below its own size.
    static void addPanel(QMenu* menu, QWidget* panel);
};

}  // namespace tolvane
