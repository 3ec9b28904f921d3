/*
 * Lays out, measures and paints a text in a type style. lines() is the one place where text is
 * broken or elided; heightForWidth() counts its result and paintEvent() draws it, so height and
 * painting agree for the same width. Style and colour are looked up again on each use. Setters
 * that can change the size also call updateGeometry(), the others only repaint.
 */
#include "Tolvane/DesignSystem/Controls/TText.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <cmath>

#include "Tolvane/DesignSystem/ColorLookup.h"
#include "Tolvane/DesignSystem/Controls/ControlPainting.h"
#include "Tolvane/DesignSystem/ThemeState.h"
#include "Tolvane/DesignSystem/ZoomState.h"

namespace tolvane {

TText::TText(QString text, TType style, Color color, int maxLines, QWidget* parent)
    : QWidget(parent), text_(std::move(text)), style_(style), color_(color), maxLines_(maxLines) {
    QSizePolicy policy(QSizePolicy::Preferred, maxLines_ == 1 ? QSizePolicy::Fixed : QSizePolicy::Preferred);
    // Wrapped text trades width for height, so layouts must ask heightForWidth(); a single line
    // has one height at any width.
    policy.setHeightForWidth(maxLines_ != 1);
    setSizePolicy(policy);
    followLook(this);
}

void TText::setText(QString text) {
    if (text == text_) return;
    text_ = std::move(text);
    updateGeometry();
    update();
}

void TText::setStyle(TType style) {
    style_ = style;
    updateGeometry();
    update();
}

void TText::setColor(Color color) {
    color_ = color;
    update();
}

void TText::setElideMode(Qt::TextElideMode mode) {
    elide_ = mode;
    update();
}

void TText::setAlignmentCentered() {
    alignment_ = Qt::AlignHCenter;
    update();
}

void TText::setMaxLines(int lines) {
    maxLines_ = lines;
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(maxLines_ != 1);
    setSizePolicy(policy);
    updateGeometry();
}

QColor TText::resolvedColor() const { return resolved(color_); }

QStringList TText::lines(double width) const {
    const TextStyle style = textStyle(style_);
    const QFontMetricsF fm(style.font);
    if (maxLines_ == 1) return {fm.elidedText(text_, elide_, width)};
    QStringList out;
    QTextLayout layout(text_, style.font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        const QString piece = text_.mid(line.textStart(), line.textLength());
        // The last allowed line takes all the text that is left, not just its own piece, so
        // eliding shows that more follows. With a limit of 2 this happens once one line is out.
        // simplified() turns line breaks in the rest into spaces.
        if (maxLines_ > 0 && out.size() == maxLines_ - 1) {
            out << fm.elidedText(text_.mid(line.textStart()).simplified(), Qt::ElideRight, width);
            break;
        }
        out << piece.trimmed();
    }
    layout.endLayout();
    // At least one entry, or heightForWidth() would count minus one gaps between lines.
    if (out.isEmpty()) out << QString();
    return out;
}

QSize TText::sizeHint() const {
    const TextStyle style = textStyle(style_);
    const QFontMetricsF fm(style.font);
    const double lineHeight = std::ceil(fm.height() + style.lineSpacing);
    if (maxLines_ == 1) {
        return {static_cast<int>(std::ceil(fm.horizontalAdvance(text_))), static_cast<int>(std::ceil(fm.height()))};
    }
    // Wrapping text asks for at most 400 wide and the height of one line; the height it really
    // needs comes from heightForWidth().
    const double w = std::ceil(fm.horizontalAdvance(text_));
    return {static_cast<int>(std::min(w, 400.0)), static_cast<int>(lineHeight)};
}

QSize TText::minimumSizeHint() const {
    const QFontMetricsF fm(textStyle(style_).font);
    // No minimum width: a layout may squeeze the text, which then elides or wraps.
    return {0, static_cast<int>(std::ceil(fm.height()))};
}

int TText::heightForWidth(int width) const {
    const TextStyle style = textStyle(style_);
    const QFontMetricsF fm(style.font);
    const auto n = lines(std::max(1, width)).size();
    // Spacing goes between lines only: three lines of 16 with spacing 4 need 3 * 16 + 2 * 4 = 56.
    return static_cast<int>(std::ceil(n * fm.height() + (n - 1) * style.lineSpacing));
}

void TText::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const TextStyle style = textStyle(style_);
    const QFontMetricsF fm(style.font);
    p.setFont(style.font);
    p.setPen(resolvedColor());
    const QStringList ls = lines(width());
    if (maxLines_ == 1) {
        p.drawText(QRectF(rect()), alignment_ | Qt::AlignVCenter, ls.front());
        return;
    }
    double y = 0;
    for (const QString& l : ls) {
        p.drawText(QRectF(0, y, width(), fm.height()), Qt::AlignLeft | Qt::AlignVCenter, l);
        // The same step heightForWidth() adds up; changing one without the other cuts off the last
        // line or leaves a gap.
        y += fm.height() + style.lineSpacing;
    }
}

}  // namespace tolvane

#include "moc_TText.cpp"
