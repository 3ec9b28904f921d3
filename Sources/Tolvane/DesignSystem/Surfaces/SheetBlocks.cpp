/*
 * Lays out and paints the small parts that sheets are assembled from. The flow layout answers
 * every size question and places its items through one pure line-breaking function, so measured
 * heights and final positions come from the same rule. The monospaced block keeps its full text
 * and rebuilds the shortened lines in its child label whenever its size, font, palette, zoom or
 * theme changes. The other widgets are rows and columns built once in their constructors, where
 * their zoomed margins and spacing are fixed.
 */
#include "Tolvane/DesignSystem/Surfaces/SheetBlocks.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QTextLayout>
#include <QVBoxLayout>
#include <cmath>
#include <limits>

#include "Tolvane/DesignSystem/Controls/ControlPainting.h"
#include "Tolvane/DesignSystem/Controls/Info.h"
#include "Tolvane/DesignSystem/Controls/TText.h"
#include "Tolvane/DesignSystem/TType.h"
#include "Tolvane/DesignSystem/ThemeState.h"
#include "Tolvane/DesignSystem/ToolTips.h"
#include "Tolvane/DesignSystem/ZoomState.h"

namespace tolvane {

// Places items left to right and starts a new line when the next one would pass the limit; no
// width means one endless line. With items 60x20, 50x20 and 40x30, spacing 8 and width 120, the
// origins are (0,0), (68,0) and (0,28) and the size is 120x58. Without a width the same items give
// 166x30. An empty list has height 0.
FlowResult flowLayout(const std::vector<QSizeF>& items, std::optional<double> width, double spacing) {
    const double limit = width.value_or(std::numeric_limits<double>::infinity());
    FlowResult out;
    double x = 0, y = 0, lineHeight = 0, widest = 0;
    for (const QSizeF& item : items) {
        // x already includes the gap after the previous item. The x > 0 test keeps an item wider
        // than the limit on its current line when it comes first there, instead of leaving an
        // empty line above it.
        if (x > 0 && limit < x + item.width()) {
            y += spacing + lineHeight;
            x = 0;
            lineHeight = 0;
        }
        out.origins.emplace_back(x, y);
        x += item.width() + spacing;
        // The gap after the last item of a line is taken off again, so it doesn't widen the
        // result.
        widest = std::max(widest, x - spacing);
        lineHeight = std::max(lineHeight, item.height());
    }
    out.size = QSizeF(width.value_or(widest), y + lineHeight);
    return out;
}

TFlow::TFlow(double spacing, QWidget* parent) : QLayout(parent), spacing_(spacing) { setContentsMargins(0, 0, 0, 0); }

// The layout owns its items, and takeAt passes that ownership to the caller, so draining the list
// deletes each one once.
TFlow::~TFlow() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void TFlow::addItem(QLayoutItem* item) { items_.push_back(item); }

// Returns null past the end, which is how Qt's walk over a layout's items knows to stop.
QLayoutItem* TFlow::itemAt(int index) const { return index >= 0 && index < count() ? items_[size_t(index)] : nullptr; }

QLayoutItem* TFlow::takeAt(int index) {
    if (index < 0 || index >= count()) return nullptr;
    QLayoutItem* item = items_[size_t(index)];
    items_.erase(items_.begin() + index);
    return item;
}

std::vector<QSizeF> TFlow::sizes() const {
    std::vector<QSizeF> out;
    for (QLayoutItem* item : items_) out.emplace_back(item->sizeHint());
    return out;
}

// The ideal size is everything on one line; wrapping starts only once a narrower width is imposed.
QSize TFlow::sizeHint() const { return flowLayout(sizes(), std::nullopt, spacing_).size.toSize(); }

// Items never shrink, so the narrowest usable width is that of the widest item, with the height
// the flow needs when wrapped to it.
QSize TFlow::minimumSize() const {
    double w = 0;
    for (const QSizeF& s : sizes()) w = std::max(w, s.width());
    return QSize(int(std::ceil(w)), heightForWidth(int(w)));
}

int TFlow::heightForWidth(int width) const {
    return int(std::ceil(flowLayout(sizes(), double(width), spacing_).size.height()));
}

void TFlow::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    const auto s = sizes();
    const FlowResult r = flowLayout(s, double(rect.width()), spacing_);
    for (size_t i = 0; i < items_.size(); ++i) {
        // Origins are relative to the flow, so the rectangle's corner is added. The index pairs
        // each item with its own origin and size, since flowLayout returns one origin per item in
        // order.
        items_[i]->setGeometry(QRect((rect.topLeft() + r.origins[i]).toPoint(), s[i].toSize()));
    }
}

// ---- TNote ----

TNote::TNote(Tone tone, QString text, std::optional<QString> info, QWidget* parent) : QWidget(parent), tone_(tone) {
    const double z = tolvane::z();
    // Assistive tools get the whole text even when the two-line limit cuts what is shown.
    setAccessibleName(text);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(int(12 * z), 10, int(12 * z), 10);
    row->setSpacing(int(4 * z));
    text_ = new TText(text, TType::small, P::tone(tone).fg.name(), 2, this);
    row->addWidget(text_);
    if (info) row->addWidget(new Info(*info, Info::Options{.size = InfoSize::sm}, this));
    // The stretch takes the spare width, so the info button stays next to the text.
    row->addStretch(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void TNote::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    fillRounded(p, QRectF(rect()), 8, tokenColor(P::tone(tone_).soft.name()));
}

QWidget* makeTBlockLabel(const QString& text, std::optional<QString> info, QWidget* parent) {
    return new TLabel(
        text, TLabel::Options{.info = std::move(info), .style = TType::captionMedium, .color = P::TokenName::text2},
        parent);
}

TLabelled::TLabelled(QString label, std::optional<QString> info, QWidget* content, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(int(4 * tolvane::z()));
    column->addWidget(makeTBlockLabel(label, std::move(info), this));
    // Adding the content to the column makes it a child of this widget; a null content leaves just
    // the label.
    if (content) column->addWidget(content);
}

// ---- MonoBlock ----

MonoBlock::MonoBlock(QString text, int lines, QWidget* parent)
    : QWidget(parent), text_(std::move(text)), lines_(std::max(1, lines)), view_(new QLabel(this)) {
    setToolTip(plainToolTip(text_));
    // The height is fixed to sizeHint, which counts lines, while the width may grow and then
    // decides how much of each line is elided.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    view_->setTextFormat(Qt::PlainText);
    view_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    view_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    view_->setCursor(Qt::IBeamCursor);
    view_->installEventFilter(this);
    relayout();
    connect(&ZoomState::shared(), &ZoomState::levelChanged, this, &MonoBlock::relayout);
    connect(&ThemeState::shared(), &ThemeState::revisionChanged, this, &MonoBlock::relayout);
}

// The label takes the block's inner rectangle and the lines that fit its width.
void MonoBlock::relayout() {
    const double z = tolvane::z();
    view_->setFont(tolvane::font(TType::monoCaption));
    QPalette palette = view_->palette();
    palette.setColor(QPalette::WindowText, tokenColor(P::TokenName::text));
    view_->setPalette(palette);
    view_->setGeometry(QRectF(8 * z, 6 * z, width() - 16 * z, height() - 12 * z).toAlignedRect());
    const QString shown = shownLines().join(QLatin1Char('\n'));
    // An unchanged text is not set again, so a pure colour change leaves the label's content
    // alone.
    if (view_->text() != shown) view_->setText(shown);
}

// Copying everything that is shown copies the whole text: an elided line would
// otherwise reach the clipboard with its "…" in place of what it hides.
bool MonoBlock::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy) && view_->hasSelectedText() &&
        view_->selectedText() == view_->text() && view_->text() != text_) {
        QGuiApplication::clipboard()->setText(text_);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void MonoBlock::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

void MonoBlock::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // relayout changes the font and palette of the child label and not of this widget, so it
    // doesn't bring the call back here.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange) relayout();
}

QStringList MonoBlock::shownLines() const {
    const double z = tolvane::z();
    const QFontMetricsF fm(tolvane::font(TType::monoCaption));
    // Before the block has a real width the padding can exceed it, so the width is held to at
    // least 1.
    const double width = std::max(1.0, this->width() - 16 * z);
    QStringList all = text_.split(QLatin1Char('\n'));
    if (all.size() <= lines_) {
        QStringList out;
        for (const QString& l : all) out << fm.elidedText(l, Qt::ElideMiddle, width);
        return out;
    }
    // The middle lines give way: keep the first and last ones around an ellipsis line.
    QStringList out;
    if (lines_ == 1) {
        // A single line has no room for a separate ellipsis line, so the text is joined with
        // spaces and elided as one, which keeps its beginning and its end.
        out << fm.elidedText(all.join(QLatin1Char(' ')), Qt::ElideMiddle, width);
        return out;
    }
    const int head = lines_ / 2, tail = lines_ - head - 1;
    for (int i = 0; i < head; ++i) out << fm.elidedText(all[i], Qt::ElideMiddle, width);
    out << QString(QChar(0x2026));
    for (int i = int(all.size()) - tail; i < all.size(); ++i) out << fm.elidedText(all[i], Qt::ElideMiddle, width);
    return out;
}

QSize MonoBlock::sizeHint() const {
    const double z = tolvane::z();
    const QFontMetricsF fm(tolvane::font(TType::monoCaption));
    const int n = std::min<int>(lines_, int(text_.split(QLatin1Char('\n')).size()));
    // A short text takes just the lines it has; splitting an empty text still yields one, so the
    // block is never less than a line high.
    return QSize(200, int(std::ceil(n * fm.lineSpacing() + 12 * z)));
}

void MonoBlock::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    fillRounded(p, QRectF(rect()), 3, tokenColor(P::TokenName::inset));
}

// ---- TSavedMark ----

TSavedMark::TSavedMark(bool shown, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new TText(QStringLiteral("Saved"), TType::caption, P::TokenName::okFg, 1, this));
    // Hiding it explicitly keeps it hidden when its parent is shown later.
    setVisible(shown);
}

void TSavedMark::setShown(bool shown) { setVisible(shown); }

}  // namespace tolvane

#include "moc_SheetBlocks.cpp"
