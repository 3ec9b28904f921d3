#pragma once

#include <functional>
#include <optional>

#include "Tolvane/DesignSystem/Controls/TControl.h"
#include "Tolvane/DesignSystem/Controls/TText.h"

namespace tolvane {

class Info;

struct TRadioRowOptions {
    std::optional<QString> detail;
    std::optional<QString> info;
    std::optional<QString> code;
    bool selected = false;
    TText::Color tint = P::TokenName::text;
    QWidget* mark = nullptr;  // shown before the title
};

// One choice of a set of exclusive options: a radio mark, a title, an optional detail and,
// for risky options, an info button. The caller keeps the selection.
class TRadioRow : public TControl {
    Q_OBJECT
public:
    using Options = TRadioRowOptions;
    TRadioRow(QString title, Options options, std::function<void()> action, QWidget* parent = nullptr);

    bool selected() const { return options_.selected; }
    void setSelected(bool on);
    Info* infoButton() const { return info_; }
    TText* detailText() const { return detail_; }
    QColor fillColor() const;
    // The radio mark's square.
    QRectF markRect() const;

    QAccessible::Role accessibleRole() const override { return QAccessible::RadioButton; }
    void accessibleState(QAccessible::State& state) const override {
        state.checkable = true;
        state.checked = options_.selected;
        state.selected = options_.selected;
    }
    void accessiblePress() override;
    bool activatedBy(int qtKey) const override { return qtKey == Qt::Key_Space; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void zoomChanged() override;
    void changeEvent(QEvent* event) override;

private:
    void relayout();
    Options options_;
    std::function<void()> action_;
    QWidget* markSpace_;
    QLayout* column_;
    QLayout* titleLine_;
    TText* detail_ = nullptr;
    Info* info_ = nullptr;
};

}  // namespace tolvane
