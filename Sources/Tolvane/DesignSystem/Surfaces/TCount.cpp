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
    return (count <= 99 ? QString::number(count) : QStringLiteral("99+")) + suffix;
}

QColor TCount::color() const {
    if (tone_ == Tone::neutral) return P::color(P::TokenName::text3);
    return P::tone(tone_).fg.resolve(drawingAppearance());
}

void TCount::setCount(int count) {
    count_ = count;
    update();
}

QSize TCount::sizeHint() const {
    return {static_cast<int>(std::lround(28 * z())), static_cast<int>(std::lround(18 * z()))};
}

void TCount::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setFont(countFont());
    p.setPen(color());
    p.drawText(QRectF(rect()), Qt::AlignRight | Qt::AlignVCenter, text());
}

TSectionHeader::TSectionHeader(QString title, QWidget* parent) : QWidget(parent), title_(std::move(title)) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    followLook(this);
}

QSize TSectionHeader::sizeHint() const {
    const QFontMetricsF m(headerFont());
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
