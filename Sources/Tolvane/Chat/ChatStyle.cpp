/*
 * Supplies the chat views with fonts, colours and clipboard access, and paints a flat button whose
 * look is worked out afresh at each paint. toolStyleFill picks the background from the button's
 * state, paintEvent fills it and adds the focus ring, and activate runs the action given to the
 * constructor. Widgets added to the button pass through childEvent, which keeps the pointer with
 * the button.
 */
#include "Tolvane/Chat/ChatStyle.h"

#include <QApplication>
#include <QChildEvent>
#include <QClipboard>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include "Tolvane/DesignSystem/ColorLookup.h"
#include "Tolvane/DesignSystem/ZoomState.h"

namespace tolvane {

namespace ChatStyle {

QColor color(P::TokenName token) { return P::color(token); }

QFont font(double size, QFont::Weight weight) {
    QFont f = QApplication::font();
    // Adding 0.5 before the cut rounds to the nearest pixel: 12.5 and 13.4 both give 13. The floor
    // of 1 is there because Qt refuses pixel sizes of zero or less.
    f.setPixelSize(std::max(1, static_cast<int>(size + 0.5)));
    f.setWeight(weight);
    return f;
}

QFont mono(double size) {
    QFont f(QStringLiteral("JetBrains Mono"));
    // Steers Qt to another monospaced family where this one is not installed.
    f.setStyleHint(QFont::Monospace);
    f.setFixedPitch(true);
    f.setPixelSize(std::max(1, static_cast<int>(size + 0.5)));
    return f;
}

double zoom() { return tolvane::z(); }

int zoomLevel() { return ZoomState::shared().level(); }

void copy(const QString& text) {
    auto* clipboard = QApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
}

std::optional<QString> chord(ShortcutID id) { return Shortcuts::keyText(id); }

}  // namespace ChatStyle

std::optional<P::TokenName> toolStyleFill(bool enabled, bool pressed, bool hover, TPreviewState preview) {
    // Tested first, so even a preview state gives a disabled button no fill.
    if (!enabled) return std::nullopt;
    if (pressed || preview == TPreviewState::pressed) return P::TokenName::active;
    if (hover || preview == TPreviewState::hover) return P::TokenName::hover;
    return std::nullopt;
}

TChatToolButton::TChatToolButton(std::function<void()> action, QWidget* parent)
    : TPressable(parent), action_(std::move(action)), row_(new QHBoxLayout(this)) {
    row_->setContentsMargins(0, 0, 0, 0);
    setFocusPolicy(Qt::StrongFocus);
    dimWhenDisabled(this, 0.5);
}

std::optional<P::TokenName> TChatToolButton::fill() const {
    return toolStyleFill(isEnabled(), isPressed(), hover(), tPreviewState(this));
}

void TChatToolButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (const auto token = fill()) p.fillRect(rect(), ChatStyle::color(*token));
    if ((hasFocus() && focusRingShown(true, this)) || tPreviewState(this) == TPreviewState::focus) {
        QPainterPath ring;
        ring.addRoundedRect(ringRect(), 7, 7);
        p.setPen(QPen(ChatStyle::color(P::TokenName::accent), 2));
        p.drawPath(ring);
    }
}

void TChatToolButton::activate() { runAction(action_); }

void TChatToolButton::childEvent(QChildEvent* event) {
    TPressable::childEvent(event);
    // The whole rectangle takes the pointer: children only draw.
    if (event->added() && event->child()->isWidgetType()) {
        // While a child is being added only its QWidget part can be relied on, which is enough for
        // an attribute; this one covers the child's own children too.
        static_cast<QWidget*>(event->child())->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
}

}  // namespace tolvane

#include "moc_ChatStyle.cpp"
