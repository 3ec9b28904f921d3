/*
 * Paints a short count and a list section title straight from text, font and colour, without child
 * widgets. The count's drawing, size and colour are static functions, so they can be used without
 * a TCount widget, and the widget itself goes through the same ones. Fonts and sizes are worked
 * out from the zoom at each call instead of being stored.
 */
#include "Tolvane/DesignSystem/Surfaces/TCount.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

#include "Tolvane/DesignSystem/Controls/ControlPainting.h"
#include "Tolvane/DesignSystem/TType.h"
#include "Tolvane/DesignSystem/ThemeState.h"
#include "Tolvane/DesignSystem/ZoomState.h"

namespace tolvane {

namespace {

QFont countFont() {
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPointSizeF(11 * z());
    f.setWeight(QFont::Normal);
    return f;
}

QFont headerFont() {
    QFont f = font(TType::captionMedium);
    // Cancels any capitalisation the type style carries, so the title shows as given.
    f.setCapitalization(QFont::MixedCase);
    return f;
}

}  // namespace

TCount::TCount(int count, Tone tone, QString suffix, QWidget* parent)
    : QWidget(parent), count_(count), tone_(tone), suffix_(std::move(suffix)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    followLook(this);
}

QString TCount::text(int count, const QString& suffix) {
    // 99 stays "99" and 100 becomes "99+"; the suffix follows either form.
    return (count <= 99 ? QString::number(count) : QStringLiteral("99+")) + suffix;
}

QColor TCount::color() const { return color(tone_); }

QColor TCount::color(Tone tone) {
    if (tone == Tone::neutral) return P::color(P::TokenName::text3);
    return P::tone(tone).fg.resolve(drawingAppearance());
}

// Rounded to whole pixels: at z = 1.25 the frame is 35 x 23, from 22.5.
QSize TCount::frameSize() { return {static_cast<int>(std::lround(28 * z())), static_cast<int>(std::lround(18 * z()))}; }

void TCount::paint(QPainter& p, const QRectF& frame, const QString& text, Tone tone) {
    // Saving and restoring leaves the caller's font and pen as they were.
    p.save();
    p.setFont(countFont());
    p.setPen(color(tone));
    p.drawText(frame, Qt::AlignRight | Qt::AlignVCenter, text);
    p.restore();
}

void TCount::setCount(int count) {
    count_ = count;
    // A repaint is enough, because the frame size does not depend on the count.
    update();
}

QSize TCount::sizeHint() const { return frameSize(); }

void TCount::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paint(p, QRectF(rect()), text(), tone_);
}

TSectionHeader::TSectionHeader(QString title, QWidget* parent) : QWidget(parent), title_(std::move(title)) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    followLook(this);
}

QSize TSectionHeader::sizeHint() const {
    const QFontMetricsF m(headerFont());
    // Rounding up keeps a fractional text width from cutting the last letter.
    return {static_cast<int>(std::ceil(m.horizontalAdvance(title_))),
            std::max(static_cast<int>(std::ceil(m.height())), static_cast<int>(std::lround(24 * z())))};
}

void TSectionHeader::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setFont(headerFont());
    p.setPen(P::color(P::TokenName::text3));
    p.drawText(QRectF(rect()), Qt::AlignLeft | Qt::AlignVCenter, title_);
}

}  // namespace tolvane
