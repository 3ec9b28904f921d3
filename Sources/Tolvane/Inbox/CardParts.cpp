/*
 * Helpers that build small widgets, table cells and icons for other inbox code. They keep no state
 * between calls: each one makes a new object or string from its arguments. Row marks are painted
 * in a unit square scaled to 16 points, then wrapped in an icon.
 */
#include "Tolvane/Inbox/CardParts.h"

#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <cmath>
#include <numbers>

#include "Tolvane/Bridge/Shell.h"
#include "Tolvane/DesignSystem/Painting.h"
#include "Tolvane/DesignSystem/Surfaces/StateBlock.h"
#include "Tolvane/DesignSystem/ToolTips.h"

namespace tolvane::CardParts {

QVBoxLayout* column(QWidget* w, int spacing) {
    auto* c = new QVBoxLayout(w);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(spacing);
    return c;
}

namespace {

constexpr double rowMarkSide = 16;

// Maps unit coordinates to the mark's 16-point square: (0.5, 0.06) becomes (8, 0.96).
QPointF rowMarkPoint(double x, double y) { return {x * rowMarkSide, y * rowMarkSide}; }

// A filled octagon or triangle with its exclamation mark cut out.
void paintAlert(QPainter& p, RowMark mark, const QColor& ink) {
    QPolygonF shape;
    if (mark == RowMark::stop) {
        for (int i = 0; i < 8; ++i) {
            // Starting at 22.5 degrees puts flat edges at the top and sides. The first corner is
            // at about (0.92, 0.68), or (14.8, 10.8) in points.
            const double a = (22.5 + 45.0 * i) * std::numbers::pi / 180;
            shape << rowMarkPoint(0.5 + 0.46 * std::cos(a), 0.5 + 0.46 * std::sin(a));
        }
    } else {
        shape << rowMarkPoint(0.5, 0.06) << rowMarkPoint(0.97, 0.9) << rowMarkPoint(0.03, 0.9);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawPolygon(shape);
    // Clear mode erases to transparent whatever the pen colour, so the row's background shows
    // through the exclamation mark. It works only because the pixmap has an alpha channel.
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.setPen(QPen(Qt::black, 1.6, Qt::SolidLine, Qt::RoundCap));
    // The triangle is narrow at the top, so its mark starts lower: the stroke runs from 0.36 to
    // 0.66 with the dot at 0.82, against 0.26 to 0.56 and 0.72 in the octagon.
    const double top = mark == RowMark::stop ? 0.26 : 0.36;
    p.drawLine(rowMarkPoint(0.5, top), rowMarkPoint(0.5, top + 0.3));
    p.drawPoint(rowMarkPoint(0.5, top + 0.46));
}

// A stroked circle with an arrow, a check or a cross inside.
void paintRing(QPainter& p, RowMark mark, const QColor& ink) {
    p.setPen(QPen(ink, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(rowMarkPoint(0.5, 0.5), 0.42 * rowMarkSide, 0.42 * rowMarkSide);
    QPainterPath inner;
    if (mark == RowMark::moving) {
        inner.moveTo(rowMarkPoint(0.28, 0.5));
        inner.lineTo(rowMarkPoint(0.72, 0.5));
        inner.moveTo(rowMarkPoint(0.54, 0.32));
        inner.lineTo(rowMarkPoint(0.72, 0.5));
        inner.lineTo(rowMarkPoint(0.54, 0.68));
    } else if (mark == RowMark::done) {
        inner.moveTo(rowMarkPoint(0.3, 0.52));
        inner.lineTo(rowMarkPoint(0.44, 0.66));
        inner.lineTo(rowMarkPoint(0.7, 0.36));
    } else {
        inner.moveTo(rowMarkPoint(0.34, 0.34));
        inner.lineTo(rowMarkPoint(0.66, 0.66));
        inner.moveTo(rowMarkPoint(0.66, 0.34));
        inner.lineTo(rowMarkPoint(0.34, 0.66));
    }
    p.drawPath(inner);
}

}  // namespace

QIcon rowMark(RowMark mark, P::TokenName color) {
    constexpr int scale = 2;  // sharp on high-density screens too
    // The pixmap is 32 by 32 pixels, but with a device pixel ratio of 2 the painter still works in
    // 16 by 16 units.
    QPixmap pixmap(int(rowMarkSide) * scale, int(rowMarkSide) * scale);
    pixmap.setDevicePixelRatio(scale);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink = tokenColor(color);
    if (mark == RowMark::stop || mark == RowMark::warning) paintAlert(p, mark, ink);
    else paintRing(p, mark, ink);
    // Painting must end before the icon takes its copies of the pixmap.
    p.end();
    // A selected row shows the mark as drawn, not tinted with the selection colour.
    QIcon icon(pixmap);
    icon.addPixmap(pixmap, QIcon::Selected);
    return icon;
}

TText* text(const QString& value, TType style, P::TokenName color, int maxLines, QWidget* parent) {
    return new TText(value, style, color, maxLines, parent);
}

QString commandLine(const std::vector<std::string>& words) { return qs("tolvane " + Shell::join(words)); }

ErrorBlock* errorBlock(const Envelope& reply, const QString& fallbackMessage, std::optional<QString> fallbackHint,
                       const QString& command, QWidget* parent) {
    ErrorBlockContent content;
    const auto& error = reply.error;
    // Message and hint fall back separately, so a reply with a message but no hint shows its own
    // message beside the fallback hint.
    content.message = error && error->message ? qs(*error->message) : fallbackMessage;
    if (error && error->hint) content.hint = qs(*error->hint);
    else content.hint = fallbackHint;
    content.command = command;
    return new ErrorBlock(content, parent);
}

QStringList visibleTexts(const QWidget* root) {
    QStringList out;
    for (const QWidget* w : root->findChildren<QWidget*>()) {
        // Visibility is judged relative to root, so this also works while root itself has not been
        // shown.
        if (!w->isVisibleTo(root)) continue;
        if (const auto* t = qobject_cast<const TText*>(w)) out << t->text();
        if (const auto* l = qobject_cast<const QLabel*>(w)) out << l->text();
    }
    return out;
}

bool safeWord(const std::optional<std::string>& word) { return word && !word->starts_with("-"); }

QTableWidgetItem* tableCell(const QString& text, P::TokenName color, const QString& tip) {
    auto* item = new QTableWidgetItem(text);
    item->setForeground(tokenColor(color));
    item->setToolTip(plainToolTip(tip));
    // Setting the flags outright drops the default editable flag, which makes the cell read-only.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

}  // namespace tolvane::CardParts
