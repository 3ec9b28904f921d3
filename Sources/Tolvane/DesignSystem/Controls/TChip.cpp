/*
 * Draws small status chips, lines them up in a row with a limit, and draws a count badge. A chip
 * derives its focus, tooltip, name and timer from its options in apply, which runs after every
 * change of text or options. contentWidth, shownText and paintEvent reckon with the same insets
 * and icon slots and must change together. The row keeps its chips by item id and reuses them when
 * it is rebuilt, on new items or a new zoom level; items past the limit are gathered in one "+N"
 * chip.
 */
#include "Tolvane/DesignSystem/Controls/TChip.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "Tolvane/DesignSystem/Controls/Links.h"
#include "Tolvane/DesignSystem/Glyphs/Glyph.h"
#include "Tolvane/DesignSystem/Glyphs/TSpinner.h"
#include "Tolvane/DesignSystem/TType.h"
#include "Tolvane/DesignSystem/ThemeState.h"
#include "Tolvane/DesignSystem/ToolTips.h"
#include "Tolvane/DesignSystem/ZoomState.h"

namespace tolvane {

using enum P::TokenName;

namespace {
// Not scaled by the zoom. It limits the hint, the room for text and the painted area alike.
constexpr double chipMaxWidth = 160;
}

TChip::TChip(QString text, Options options, QWidget* parent)
    : TControl(parent), text_(std::move(text)), options_(std::move(options)) {
    spin_.setInterval(16);
    connect(&spin_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    apply();
}

// This overload hides QWidget::update(), which is why the repaint below is called by its qualified
// name.
void TChip::update(QString text, Options options) {
    text_ = std::move(text);
    options_ = std::move(options);
    apply();
    QWidget::update();
}

void TChip::apply() {
    // Only a chip with a link has something to do on Return, so the others stay out of the tab
    // order.
    setFocusPolicy(options_.url ? Qt::StrongFocus : Qt::NoFocus);
    setSizePolicy(options_.flexible ? QSizePolicy::Preferred : QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The hint comes first; a link without one shows its address, and a plain chip its whole text,
    // which may be cut on the chip itself.
    if (options_.hint) setToolTip(plainToolTip(*options_.hint));
    else if (!options_.url) setToolTip(plainToolTip(text_));
    else setToolTip(plainToolTip(options_.url->toString()));
    setAccessibleName(options_.hint ? text_ + QStringLiteral(", ") + *options_.hint : text_);
    if (options_.loading) spin_.start();
    else spin_.stop();
    updateGeometry();
}

QColor TChip::fillColor() const {
    const QColor soft = P::tone(options_.tone).soft.resolve(drawingAppearance());
    return options_.url && hover() ? withOpacity(soft, 0.8) : soft;
}

// At z = 1 a 40 wide text needs 40 + 12 = 52. A spinner or a link glyph adds 14 each, 80 with
// both. The icons' 10 stays fixed under zoom; gaps and insets scale.
double TChip::contentWidth() const {
    const double z = tolvane::z();
    const QFontMetricsF fm(textStyle(TType::captionMedium, z).font);
    double w = std::ceil(fm.horizontalAdvance(text_));
    if (options_.loading) w += 10 + 4 * z;
    if (options_.url) w += 4 * z + 10;
    return w + 12 * z;
}

QSize TChip::sizeHint() const {
    return {static_cast<int>(std::ceil(std::min(chipMaxWidth, contentWidth()))),
            static_cast<int>(std::lround(18 * tolvane::z()))};
}

QSize TChip::minimumSizeHint() const {
    if (!options_.flexible) return sizeHint();
    // A flexible chip may be squeezed to its insets plus 10, 22 wide at z = 1; shownText then cuts
    // the text to fit.
    return {static_cast<int>(std::ceil(12 * tolvane::z() + 10)), static_cast<int>(std::lround(18 * tolvane::z()))};
}

// Takes off what contentWidth adds: a chip 60 wide with a link at z = 1 has 60 - 12 - 14 = 34 for
// its text. A negative remainder counts as no room.
QString TChip::shownText() const {
    const double z = tolvane::z();
    const QFontMetricsF fm(textStyle(TType::captionMedium, z).font);
    double room = std::min<double>(width(), chipMaxWidth) - 12 * z;
    if (options_.loading) room -= 10 + 4 * z;
    if (options_.url) room -= 4 * z + 10;
    return fm.elidedText(text_, Qt::ElideRight, std::max(0.0, room));
}

bool TChip::open() {
    if (!options_.url) return false;
    openLink(*options_.url);
    return true;
}

void TChip::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) open();
}

void TChip::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && options_.url) {
        open();
        return;
    }
    // Passes other keys on to the parent widget.
    event->ignore();
}

void TChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const double z = tolvane::z();
    // A layout may make the widget wider than the limit; the chip is still painted at most 160
    // wide, from the left edge.
    const QRectF bounds(0, 0, std::min<double>(width(), chipMaxWidth), height());
    fillRounded(p, bounds, 3, fillColor());
    paintStroked(p, bounds, 3, tIncreasedContrast() ? tokenColor(borderStrong) : QColor(Qt::transparent));
    const QColor fg = P::tone(options_.tone).fg.resolve(drawingAppearance());
    double x = 6 * z;
    const double cy = bounds.center().y();
    if (options_.loading) {
        paintSpinner(p, QPointF(x + 5, cy), 10, fg, spinnerLookNow());
        x += 10 + 4 * z;
    }
    const QFont font = textStyle(TType::captionMedium, z).font;
    const QFontMetricsF fm(font);
    const QString shown = shownText();
    p.setFont(font);
    p.setPen(fg);
    const double w = std::ceil(fm.horizontalAdvance(shown));
    p.drawText(QRectF(x, 0, w, height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
    x += w;
    if (options_.url) {
        x += 4 * z;
        // The glyph is centred in a slot 10 wide, so it is kept to 10 even when the zoom would
        // make it larger.
        paintGlyph(p, Glyph::external, QPointF(x + 5, cy), std::min(10.0, glyphSide(GlyphSize::sm, z)), fg, 1.25);
    }
    paintRingInside(p);
}

TChipRow::TChipRow(std::vector<Item> items, int limit, bool compact, QWidget* parent)
    : QWidget(parent), limit_(std::max(0, limit)), compact_(compact) {
    // The layout has to exist before setItems, because rebuild fetches it through layout() and
    // casts it unchecked. A negative limit has become 0, which sends every item to the overflow
    // chip.
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    connect(&ZoomState::shared(), &ZoomState::levelChanged, this, &TChipRow::rebuild);
    setItems(std::move(items));
}

void TChipRow::setItems(std::vector<Item> items) {
    items_ = std::move(items);
    rebuild();
}

// Deleting a layout item leaves its widget alive, so the row can be emptied first and the old
// chips put back in the new order.
void TChipRow::rebuild() {
    auto* row = static_cast<QHBoxLayout*>(layout());
    while (row->count() > 0) delete row->takeAt(0);
    row->setSpacing(static_cast<int>(std::lround(4 * tolvane::z())));
    std::map<QString, TChip*> kept;
    const std::size_t shown = std::min<std::size_t>(items_.size(), static_cast<std::size_t>(limit_));
    for (std::size_t i = 0; i < shown; ++i) {
        const Item& item = items_[i];
        TChip::Options options{.tone = item.tone, .hint = item.hint, .url = item.url, .flexible = compact_};
        TChip* chip;
        if (auto it = byId_.find(item.id); it != byId_.end()) {
            chip = it->second;
            // Reused chips leave byId_, so what remains after the loop belongs to items no longer
            // shown and is deleted.
            byId_.erase(it);
            chip->update(item.text, options);
        } else {
            chip = new TChip(item.text, options, this);
        }
        kept[item.id] = chip;
        row->addWidget(chip, 0, Qt::AlignVCenter);
        // A child added to a parent that is already visible stays hidden until it is shown.
        chip->show();
    }
    for (auto& [id, chip] : byId_) delete chip;
    byId_ = std::move(kept);
    // Five items with a limit of 3 give "+2", whose tooltip lists the texts of the last two.
    if (items_.size() > shown) {
        QStringList rest;
        for (std::size_t i = shown; i < items_.size(); ++i) rest << items_[i].text;
        TChip::Options options{.tone = Tone::neutral, .hint = rest.join(QStringLiteral(" \u00B7 "))};
        const QString text = QStringLiteral("+%1").arg(items_.size() - shown);
        if (!overflow_) overflow_ = new TChip(text, options, this);
        else overflow_->update(text, options);
        row->addWidget(overflow_, 0, Qt::AlignVCenter);
        overflow_->show();
    } else {
        delete overflow_;
        // The next rebuild tests this pointer to choose between reusing and creating the chip, so
        // it must not dangle.
        overflow_ = nullptr;
    }
    row->addStretch(1);
}

// Chips in row order, the overflow chip last if there is one. The trailing stretch has no widget
// and is passed over.
std::vector<TChip*> TChipRow::chips() const {
    std::vector<TChip*> out;
    for (int i = 0; i < layout()->count(); ++i) {
        if (auto* chip = qobject_cast<TChip*>(layout()->itemAt(i)->widget())) out.push_back(chip);
    }
    return out;
}

Badge::Badge(int count, QWidget* parent) : TControl(parent), count_(count) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCount(count);
}

void Badge::setCount(int count) {
    count_ = count;
    // Below 1 the badge has no name, no size and no picture, so it vanishes without being hidden.
    setAccessibleName(count_ >= 1 ? QStringLiteral("%1 need you").arg(count_) : QString());
    updateGeometry();
    update();
}

QString Badge::shownText() const {
    if (count_ < 1) return {};
    // 99 is written out, 100 becomes "99+", which bounds the width.
    return count_ < 100 ? QString::number(count_) : QStringLiteral("99+");
}

QSize Badge::sizeHint() const {
    if (count_ < 1) return {0, 0};
    const double z = tolvane::z();
    const QFontMetricsF fm(textStyle(TType::captionMedium, z).font);
    // At z = 1 a 20 wide number gives 30, while a 5 wide digit gives 15 and is raised to 16.
    const double w = std::max(16 * z, std::ceil(fm.horizontalAdvance(shownText())) + 10);
    const double h = std::max(16 * z, std::ceil(fm.height()));
    return {static_cast<int>(std::ceil(w)), static_cast<int>(std::ceil(h))};
}

void Badge::paintEvent(QPaintEvent*) {
    if (count_ < 1) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(capsule(QRectF(rect())), tokenColor(badFg));
    p.setFont(textStyle(TType::captionMedium).font);
    p.setPen(tokenColor(onBad));
    p.drawText(QRectF(rect()), Qt::AlignCenter, shownText());
}

}  // namespace tolvane

#include "moc_TChip.cpp"
