#pragma once

// One property of a session (kind, runtime, host, folder or model) as a small rounded button;
// an editable chip looks like a popup control and runs its action when pressed.

#include <functional>
#include <optional>

#include "Tolvane/DesignSystem/ColorTokens.h"
#include "Tolvane/DesignSystem/Controls/ModelDisplay.h"
#include "Tolvane/DesignSystem/Controls/TControl.h"
#include "Tolvane/DesignSystem/Environment/TPreviewState.h"

namespace tolvane {

class SessionChip : public TPressable {
    Q_OBJECT
public:
    SessionChip(QString value, bool editable, QString help, std::optional<ModelDisplay> modelDisplay,
                std::function<void()> action, QWidget* parent = nullptr);

    // The chip's background: pressed, hovered or inset for an editable chip, none otherwise.
    static std::optional<P::TokenName> fill(bool editable, bool pressed, bool hover, TPreviewState preview);
    static QString tooltip(const QString& value, const QString& help, const std::optional<ModelDisplay>& model);

    bool editable() const { return editable_; }
    std::optional<P::TokenName> currentFill() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void activate() override;

private:
    QString value_;
    bool editable_;
    QString help_;
    std::optional<ModelDisplay> model_;
    std::function<void()> action_;
};

}  // namespace tolvane
