#pragma once

// What the chat's views share: fonts and colours by token, the clipboard rule, and the flat
// button style of tool headers and attachment chips.

#include <QColor>
#include <QFont>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include "Tolvane/DesignSystem/ColorTokens.h"
#include "Tolvane/DesignSystem/Controls/TControl.h"
#include "Tolvane/DesignSystem/Environment/TPreviewState.h"
#include "Tolvane/Keyboard/Shortcuts.h"

class QHBoxLayout;

namespace tolvane {

namespace ChatStyle {
QColor color(P::TokenName token);
// The system font at a size in points (already zoomed) and weight.
QFont font(double size, QFont::Weight weight = QFont::Normal);
QFont mono(double size);
// The zoom factor of the shared zoom state.
double zoom();
int zoomLevel();
// Clears the clipboard and puts one plain string on it.
void copy(const QString& text);
// A chord of the shortcut table as "modifiers and key", or nothing.
std::optional<QString> chord(ShortcutID id);
}  // namespace ChatStyle

// The background of the flat tool style: pressed, then hovered, never while disabled.
std::optional<P::TokenName> toolStyleFill(bool enabled, bool pressed, bool hover, TPreviewState preview);

// A flat button over its own row of content (tool headers, attachment names).
class TChatToolButton : public TPressable {
    Q_OBJECT
public:
    explicit TChatToolButton(std::function<void()> action, QWidget* parent = nullptr);
    QHBoxLayout* row() const { return row_; }
    std::optional<P::TokenName> fill() const;
    QRectF ringRect() const override { return QRectF(rect()).adjusted(3, 3, -3, -3); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void activate() override;
    void childEvent(QChildEvent* event) override;

private:
    std::function<void()> action_;
    QHBoxLayout* row_;
};

}  // namespace tolvane
