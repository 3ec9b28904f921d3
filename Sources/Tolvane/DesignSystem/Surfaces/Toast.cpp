/*
 * Builds and paints a message card from a TToastContent that it keeps for its whole life. The
 * constructor decides which parts exist: hint, command row, action buttons and close button appear
 * only when the content has them, and the pointers to an absent copy or close button stay null.
 * The Copy button and its chord both end in copyCommand(), which reads the kept content, and
 * painting takes the stripe's colour from the same place.
 */
#include "Tolvane/DesignSystem/Surfaces/Toast.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "Tolvane/DesignSystem/AccessibleEvents.h"
#include "Tolvane/DesignSystem/Chrome/Elevation.h"
#include "Tolvane/DesignSystem/Controls/ControlPainting.h"
#include "Tolvane/DesignSystem/Controls/KeyCap.h"
#include "Tolvane/DesignSystem/Controls/TButton.h"
#include "Tolvane/DesignSystem/Controls/TIconButton.h"
#include "Tolvane/DesignSystem/Controls/TText.h"
#include "Tolvane/DesignSystem/Surfaces/SheetChords.h"
#include "Tolvane/DesignSystem/TType.h"
#include "Tolvane/DesignSystem/ZoomState.h"
#include "Tolvane/Keyboard/Shortcuts.h"

namespace tolvane {

P::TokenName toastStripe(Tone tone) {
    switch (tone) {
    case Tone::ok: return P::TokenName::okDot;
    case Tone::warn: return P::TokenName::warnDot;
    case Tone::bad: return P::TokenName::badDot;
    case Tone::info: return P::TokenName::accent;
    case Tone::neutral: return P::TokenName::text3;
    }
    // Reached only by a value outside the enumerators. With no default case, the compiler can warn
    // when a tone is added without a stripe.
    return P::TokenName::text3;
}

namespace {

// A wrapping, selectable text in a type style and token colour.
QLabel* selectableText(const QString& text, TType style, P::TokenName color, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    // Plain text keeps a command or hint that contains angle brackets literal, where QLabel would
    // otherwise guess at rich text.
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setFont(font(style));
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, tokenColor(color));
    label->setPalette(pal);
    return label;
}

}  // namespace

TToast::TToast(TToastContent content, QWidget* parent) : QWidget(parent), content_(std::move(content)) {
    // A toast is an alert: a screen reader tells it as it shows, whatever has the focus.
    AccessibleEvents::serveAs<TToast, QAccessible::AlertMessage>();
    // Read once, so the spacings below keep the zoom at which the toast was built.
    const double z = tolvane::z();
    setAccessibleName(content_.message);
    if (content_.hint) setAccessibleDescription(*content_.hint);
    setMinimumWidth(240);
    setMaximumWidth(480);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(3, 0, 0, 0);  // the stripe is painted in the 3 points on the left
    row->setSpacing(0);
    auto* body = new QWidget(this);
    auto* column = new QVBoxLayout(body);
    // The left 9 follows the stripe's 3, so text starts 12 from the card's edge. The right margin
    // rounds while the spacings truncate: at z 1.1, 8.8 gives a margin of 9 but a spacing of 8.
    column->setContentsMargins(9, 10, int(8 * z + 0.5), 10);
    column->setSpacing(int(4 * z));
    row->addWidget(body);

    auto* messageRow = new QHBoxLayout;
    messageRow->setSpacing(int(8 * z));
    message_ = new TText(content_.message, TType::small, P::TokenName::text, 2, body);
    message_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Centred on the buttons at its own height: stretched to theirs, a one-line message would
    // sit at the top and leave an empty band above the hint.
    messageRow->addWidget(message_, 1, Qt::AlignVCenter);
    // Adds to the row's own spacing: at z 1 the message ends 16 before the first button, while the
    // buttons stand 8 apart.
    if (!content_.actions.empty() || content_.onClose) messageRow->addSpacing(int(8 * z));
    for (const TToastAction& a : content_.actions) {
        // The key is only shown on the button; unlike Copy below, no chord is claimed for it here.
        auto* button = new TButton(
            a.label,
            TButton::Options{.kind = TButtonKind::quiet, .size = TButtonSize::sm, .key = a.key, .prominentKey = true},
            a.action, body);
        buttons_.push_back(button);
        messageRow->addWidget(button);
    }
    if (content_.onClose) {
        close_ =
            new TIconButton(Glyph::close, TIconButton::Options{.size = TButtonSize::sm},
                            KeyCap::help(QStringLiteral("Dismiss"), QString(QChar(0x238B))), content_.onClose, body);
        messageRow->addWidget(close_);
    }
    column->addLayout(messageRow);

    if (content_.hint) column->addWidget(selectableText(*content_.hint, TType::caption, P::TokenName::text2, body));
    if (content_.command) {
        auto* commandRow = new QHBoxLayout;
        commandRow->setSpacing(int(8 * z));
        commandRow->addWidget(selectableText(*content_.command, TType::mono, P::TokenName::text, body), 1);
        const auto key = Shortcuts::keyText(ShortcutID::copyCommand);
        copy_ = new TButton(
            QStringLiteral("Copy"), TButton::Options{.kind = TButtonKind::quiet, .size = TButtonSize::sm, .key = key},
            [this] { copyCommand(); }, body);
        commandRow->addWidget(copy_);
        column->addLayout(commandRow);
        // Without a key text no chord is claimed, and Copy works by its button alone. The claim is
        // made for copy_, so it can only come after the button exists.
        if (key) ChordDispatcher::shared().claim(copy_, *key, ChordPriority::block, [this] { copyCommand(); });
    }
    // The card floats over the detail column; the shadow goes wherever the card is put.
    new ElevationShadow(this, Elevation::raised, 8);
}

void TToast::copyCommand() const {
    if (content_.command) copyPlainText(*content_.command);
}

void TToast::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Sent from the show event and not the constructor, so a toast that is hidden and shown again
    // is announced again.
    AccessibleEvents::send(this, QAccessible::Alert);
}

// The wrapping labels make the height depend on the width, so the layout answers; -1 is Qt's value
// for no such dependence.
int TToast::heightForWidth(int width) const { return layout() ? layout()->heightForWidth(width) : -1; }

void TToast::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect());
    const QPainterPath clip = continuousRect(card, 8);
    // The stripe is a plain rectangle, and this clip gives it the card's rounded corners. The clip
    // is lifted before the outline, which goes on last, so that it cannot trim the stroke.
    p.setClipPath(clip);
    p.fillRect(card, tokenColor(P::TokenName::raised));
    p.fillRect(QRectF(0, 0, 3, height()), tokenColor(toastStripe(content_.tone)));
    p.setClipping(false);
    paintStroked(p, card, 8, tokenColor(P::TokenName::border));
}

}  // namespace tolvane

#include "moc_Toast.cpp"
