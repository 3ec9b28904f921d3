/*
 * Draws and drives a row of equal-width, mutually exclusive segments whose choice is kept as a
 * value and looked up by position when needed. A click, an arrow key or a digit ends in select(),
 * which stores the value, may start the pill sliding and emits selectionChanged; setSelection()
 * stores it silently. While a slide runs, sliding_ holds the pill's interpolated rectangle and
 * takes precedence over the one computed from the selection. Painting and hit testing both take
 * their columns from segmentRect(), so what is drawn and what is clicked agree.
 */
#include "Tolvane/DesignSystem/Controls/TSegmented.h"

#include <QEasingCurve>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStringList>
#include <algorithm>
#include <charconv>
#include <cmath>

#include "Tolvane/DesignSystem/ColorLookup.h"
#include "Tolvane/DesignSystem/Controls/TButton.h"
#include "Tolvane/DesignSystem/TType.h"
#include "Tolvane/DesignSystem/ZoomState.h"

namespace tolvane {

using enum P::TokenName;

namespace {}  // namespace

TSegmented::TSegmented(std::vector<TSegment> segments, QVariant selection, TButtonSize size, QWidget* parent)
    : TControl(parent), segments_(std::move(segments)), selection_(std::move(selection)), size_(size) {
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Without tracking, move events arrive only while a button is held, and hovering would go
    // unnoticed.
    setMouseTracking(true);
    // What it asks for, until its owner names it by its label: the choices it offers.
    QStringList labels;
    for (const TSegment& segment : segments_) labels << segment.label;
    setAccessibleName(labels.join(QStringLiteral(" or ")));
    slide_.setEasingCurve(QEasingCurve::OutCubic);
    connect(&slide_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        sliding_ = v.toRectF();
        update();
    });
    // Once the override is gone, pillRect() computes from the live layout again. Stopping a slide
    // midway does not emit finished, which is why each stop() in this class is followed by its own
    // reset.
    connect(&slide_, &QVariantAnimation::finished, this, [this] {
        sliding_.reset();
        update();
    });
}

// A value that matches no segment is still stored; selectedIndex() is then empty and no pill is
// drawn.
void TSegmented::setSelection(const QVariant& value) {
    slide_.stop();
    sliding_.reset();
    selection_ = value;
    update();
}

// Compares values, not labels. If two segments carry equal values, the first one wins.
std::optional<int> TSegmented::selectedIndex() const {
    for (std::size_t i = 0; i < segments_.size(); ++i) {
        if (segments_[i].value == selection_) return static_cast<int>(i);
    }
    return std::nullopt;
}

QString TSegmented::accessibleValue() const {
    const auto i = selectedIndex();
    return i ? segments_[static_cast<std::size_t>(*i)].label : QString();
}

// Insets the track by 2 x z on each side and splits the rest equally. At z 1, a width of 208 with
// 4 segments leaves 204, so each is 51 wide and index 2 starts at 2 + 102 = 104.
QRectF TSegmented::segmentRect(int index) const {
    const double z = tolvane::z();
    const double inner = std::max(0.0, width() - 4 * z);
    const double each = segments_.empty() ? 0 : inner / static_cast<double>(segments_.size());
    return {2 * z + each * index, 2 * z, each, tolvane::height(size_, z) - 4 * z};
}

QRectF TSegmented::pillRect() const {
    if (sliding_) return *sliding_;
    const auto i = selectedIndex();
    return i ? segmentRect(*i) : QRectF();
}

void TSegmented::select(const QVariant& value) {
    if (!isEnabled()) return;
    const QRectF from = pillRect();
    selection_ = value;
    const QRectF to = pillRect();
    slide_.stop();
    sliding_.reset();
    // A slide needs two real, different rectangles. Choosing the same segment again, or coming
    // from a value that matched none, just repaints.
    if (!Motion::reduceMotion() && !Motion::instant() && !from.isNull() && !to.isNull() && from != to) {
        slide_.setDuration(Motion::controlMilliseconds());
        slide_.setStartValue(from);
        slide_.setEndValue(to);
        sliding_ = from;
        slide_.start();
    }
    update();
    // Emitted even when the chosen value equals the current one, so listeners must tolerate
    // repeats.
    Q_EMIT selectionChanged(selection_);
}

// Returns true at the ends as well, so the key is consumed there: with 3 segments and index 2
// selected, step(1) aims at 3, selects nothing and still reports the key as handled. Only a
// missing selection returns false.
bool TSegmented::step(int delta) {
    const auto i = selectedIndex();
    if (!i) return false;
    const int target = *i + delta;
    if (target >= 0 && target < static_cast<int>(segments_.size()))
        select(segments_[static_cast<std::size_t>(target)].value);
    return true;
}

bool TSegmented::digit(const QString& characters) {
    const QByteArray text = characters.toLatin1();
    int n = 0;
    const auto [end, ec] = std::from_chars(text.constData(), text.constData() + text.size(), n);
    // The whole text must parse as one number, so "2a" is refused. Positions count from 1: "2"
    // picks segments_[1], while "0", or "4" among 3 segments, is left unhandled.
    if (ec != std::errc() || end != text.constData() + text.size() || text.isEmpty()) return false;
    if (n < 1 || n > static_cast<int>(segments_.size())) return false;
    select(segments_[static_cast<std::size_t>(n - 1)].value);
    return true;
}

QSize TSegmented::sizeHint() const {
    const double z = tolvane::z();
    const QFontMetricsF fm(textStyle(labelStyle(size_), z).font);
    // The segments share the width equally, so each needs room for the widest label.
    double widest = 0;
    for (const TSegment& s : segments_) widest = std::max(widest, std::ceil(fm.horizontalAdvance(s.label)));
    // The 20 is the 10 of padding that paintEvent() leaves on each side of a label. At z 1, three
    // segments with a widest label of 41 ask for 4 + 3 x 61 = 187.
    const double w = 4 * z + static_cast<double>(segments_.size()) * (widest + 20);
    return {static_cast<int>(std::ceil(w)), static_cast<int>(std::lround(tolvane::height(size_, z)))};
}

// Keeps only the insets and the label padding; below the size hint, labels are elided.
QSize TSegmented::minimumSizeHint() const {
    const double z = tolvane::z();
    return {static_cast<int>(std::ceil(4 * z + 20.0 * static_cast<double>(segments_.size()))),
            static_cast<int>(std::lround(tolvane::height(size_, z)))};
}

// Only x is tested. The right edge is excluded, so a point on the border of two segments belongs
// to the later one.
int TSegmented::indexAt(const QPointF& point) const {
    for (std::size_t i = 0; i < segments_.size(); ++i) {
        const QRectF r = segmentRect(static_cast<int>(i));
        if (point.x() >= r.left() && point.x() < r.right()) return static_cast<int>(i);
    }
    return -1;
}

void TSegmented::mouseMoveEvent(QMouseEvent* event) {
    const int i = indexAt(event->position());
    const std::optional<int> h = i >= 0 ? std::optional(i) : std::nullopt;
    if (h != hovered_) {
        hovered_ = h;
        update();
    }
}

void TSegmented::leaveEvent(QEvent* event) {
    TControl::leaveEvent(event);
    hovered_.reset();
    update();
}

void TSegmented::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // A control that only takes focus from Tab leaves it where it is on a click.
    if (focusPolicy() & Qt::ClickFocus) setFocus(Qt::MouseFocusReason);
    const int i = indexAt(event->position());
    pressed_ = i >= 0 ? std::optional(i) : std::nullopt;
}

void TSegmented::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const int i = indexAt(event->position());
    // Selects only if press and release hit the same segment. An index of -1 cannot match, because
    // pressed_ holds only valid indices.
    if (pressed_ && *pressed_ == i) select(segments_[static_cast<std::size_t>(i)].value);
    pressed_.reset();
}

void TSegmented::keyPressEvent(QKeyEvent* event) {
    bool handled = false;
    // A disabled control gives the answer step() would give, without moving the selection.
    if (event->key() == Qt::Key_Left) handled = isEnabled() ? step(-1) : selectedIndex().has_value();
    else if (event->key() == Qt::Key_Right) handled = isEnabled() ? step(1) : selectedIndex().has_value();
    else if (!event->text().isEmpty() && event->text().front().isDigit()) handled = digit(event->text());
    if (handled) event->accept();
    else event->ignore();
}

void TSegmented::resizeEvent(QResizeEvent* event) {
    // The slide's end points were computed for the old width, so the pill jumps to its place in
    // the new one.
    slide_.stop();
    sliding_.reset();
    TControl::resizeEvent(event);
}

void TSegmented::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    if (!isEnabled()) p.setOpacity(0.4);
    const double z = tolvane::z();
    const QRectF track(0, 0, width(), tolvane::height(size_, z));
    fillRounded(p, track, 8, tokenColor(inset));
    const auto selected = selectedIndex();
    // The selected segment gets no hover fill, as the pill marks it already.
    if (hovered_ && hovered_ != selected && *hovered_ < static_cast<int>(segments_.size())) {
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(capsule(segmentRect(*hovered_)), tokenColor(P::TokenName::hover));
        p.restore();
    }
    const QRectF pill = pillRect();
    if (!pill.isNull()) {
        fillRounded(p, pill, 6, tokenColor(P::TokenName::pill));
        paintStroked(p, pill, 6, tokenColor(pillBorder));
    }
    const QFont font = textStyle(labelStyle(size_), z).font;
    const QFontMetricsF fm(font);
    p.setFont(font);
    for (std::size_t i = 0; i < segments_.size(); ++i) {
        const QRectF r = segmentRect(static_cast<int>(i)).adjusted(10, 0, -10, 0);
        p.setPen(tokenColor(selected && *selected == static_cast<int>(i) ? text : text2));
        p.drawText(r, Qt::AlignCenter, fm.elidedText(segments_[i].label, Qt::ElideRight, r.width()));
    }
    // Full opacity returns so that the focus ring is not dimmed along with a disabled control.
    p.setOpacity(1);
    paintRingInside(p);
}

}  // namespace tolvane

#include "moc_TSegmented.cpp"
