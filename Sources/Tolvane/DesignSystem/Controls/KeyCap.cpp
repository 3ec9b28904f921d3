/*
 * Draws keyboard hints as small caps, gives their spoken form, and hosts window-wide shortcuts.
 * Display text goes through chordLabel, and measuring and painting share that text so that a cap
 * fits what it shows. Both are static and take the zoom as an argument, so a cap can be drawn
 * without creating a widget. A row of caps only arranges such widgets and follows the zoom with
 * its spacing.
 */
#include "Tolvane/DesignSystem/Controls/KeyCap.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QShortcut>
#include <algorithm>
#include <cmath>

#include "Tolvane/DesignSystem/TType.h"
#include "Tolvane/DesignSystem/ZoomState.h"
#include "Tolvane/Keyboard/ChordText.h"

namespace tolvane {

using enum P::TokenName;

namespace {

// A key name of a chord label as a screen reader says it.
QString spokenKeyName(const QString& name) {
    if (name == QLatin1String("Ctrl")) return QStringLiteral("control");
    if (name == QLatin1String("Esc")) return QStringLiteral("escape");
    // Longer names are lowered, as "Shift" to "shift"; a single letter such as "K" keeps its case.
    // The size test also guards front() against an empty name.
    if (name.size() > 1 && name.front().isLetter()) return name.toLower();
    return name;
}

}  // namespace

KeyCap::KeyCap(QString keys, bool dim, std::optional<QColor> onFill, bool compact, QWidget* parent)
    : TControl(parent), keys_(std::move(keys)), dim_(dim), onFill_(onFill), compact_(compact) {
    setAccessibleName(spoken(keys_));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QString KeyCap::display(const QString& text) { return chordLabel(text); }

QString KeyCap::help(const QString& text, const std::optional<QString>& key) {
    if (!key) return display(text);
    return display(text) + QStringLiteral("  ") + display(*key);
}

QString KeyCap::spoken(const QString& keys) {
    // Text that chordLabel returns unchanged counts as no chord. It is split by code point, not by
    // QChar, so a character outside the basic plane stays whole.
    const QString label = chordLabel(keys);
    QStringList pieces;
    if (label == keys) {
        // Not a chord: each character on its own.
        for (char32_t c : keys.toUcs4()) pieces << QString::fromUcs4(&c, 1);
        return pieces.join(QLatin1Char(' '));
    }
    for (const QString& word : label.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        QStringList names = word.split(QLatin1Char('+'));
        // A chord on the plus key itself splits into empty names: "Ctrl++" gives "Ctrl" and two
        // empty strings. Those two are replaced by one "+", and the result is "control +".
        if (word.endsWith(QLatin1String("++"))) {
            names.resize(names.size() - 2);
            names << QStringLiteral("+");
        }
        for (const QString& name : names) pieces << spokenKeyName(name);
    }
    return pieces.join(QLatin1Char(' '));
}

QSizeF KeyCap::sizeFor(const QString& keys, bool compact, double z) {
    const QFontMetricsF fm(textStyle(TType::captionMedium, z).font);
    const double pad = compact ? 3 : 4;
    const double minimum = (compact ? 14 : 16) * z;
    // The minimum grows with zoom, the padding does not. At zoom 1 a text 5.2 wide needs 6 + 8 =
    // 14 and is raised to 16; one 20.3 wide gets 21 + 8 = 29.
    return {std::max(minimum, std::ceil(fm.horizontalAdvance(display(keys))) + 2 * pad),
            std::max(minimum, std::ceil(fm.height()))};
}

void KeyCap::paint(QPainter& p, const QRectF& rect, const QString& keys, bool dim, std::optional<QColor> onFill,
                   bool compact, double z, std::optional<QColor> textColor) {
    (void)compact;
    p.save();
    // Multiplied into the painter's opacity, so a cap in an already faded host fades further. On a
    // coloured fill, dim has no effect.
    if (dim && !onFill) p.setOpacity(p.opacity() * 0.6);
    fillRounded(p, rect, 3, onFill ? withOpacity(*onFill, 0.18) : tokenColor(inset));
    if (!onFill) paintStroked(p, rect, 3, tokenColor(border));
    p.setFont(textStyle(TType::captionMedium, z).font);
    // An explicit text colour wins over the fill's colour, and that one over the default token.
    p.setPen(textColor ? *textColor : onFill ? *onFill : tokenColor(text3));
    p.drawText(rect, Qt::AlignCenter, display(keys));
    p.restore();
}

QSize KeyCap::sizeHint() const { return sizeFor(keys_, compact_, tolvane::z()).toSize(); }

void KeyCap::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paint(p, QRectF(rect()), keys_, dim_, onFill_, compact_, tolvane::z());
}

KeyCaps::KeyCaps(const QStringList& keys, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    for (const QString& k : keys) row->addWidget(new KeyCap(k, false, std::nullopt, false, this), 0, Qt::AlignVCenter);
    relayout();
    connect(&ZoomState::shared(), &ZoomState::levelChanged, this, &KeyCaps::relayout);
}

void KeyCaps::relayout() { layout()->setSpacing(static_cast<int>(std::lround(4 * tolvane::z()))); }

ShortcutKey::ShortcutKey(Qt::Key key, Qt::KeyboardModifiers modifiers, std::function<void()> action, QWidget* parent)
    : QWidget(parent) {
    // The widget exists only to carry the shortcut. It has no size but is not hidden, because Qt
    // does not fire a shortcut whose widget is hidden or disabled; hiding a parent therefore
    // switches it off.
    setFixedSize(0, 0);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    shortcut_ = new QShortcut(QKeySequence(QKeyCombination(modifiers, key)), this);
    shortcut_->setContext(Qt::WindowShortcut);
    connect(shortcut_, &QShortcut::activated, this, [action = std::move(action)] {
        // Calling an empty std::function would throw, so a missing action is skipped.
        if (action) action();
    });
}

}  // namespace tolvane

#include "moc_KeyCap.cpp"
