/*
 * Shows the palette by a loop through the store: the field, the chords and the row clicks write to
 * TolvaneStore, and its changed signal queues a refresh that reads everything back. That refresh
 * asks Palette::results for the entries, rebuilds the rows when they would draw differently, sizes
 * the card and then moves the highlight. A row click sets the store's index before Palette::run,
 * so it ends on the same call as Return. The card is a child widget without a background of its
 * own; the view paints fill, outline and shadow beneath it.
 */
#include "Tolvane/Actions/CommandPaletteView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "Tolvane/Actions/Palette.h"
#include "Tolvane/Actions/PaletteLayout.h"
#include "Tolvane/Actions/ShellActions.h"
#include "Tolvane/DesignSystem/Activity/StatusGlyph.h"
#include "Tolvane/DesignSystem/Chrome/Elevation.h"
#include "Tolvane/DesignSystem/ColorLookup.h"
#include "Tolvane/DesignSystem/Controls/KeyCap.h"
#include "Tolvane/DesignSystem/Glyphs/Glyph.h"
#include "Tolvane/DesignSystem/Glyphs/TDot.h"
#include "Tolvane/DesignSystem/Surfaces/Marks/PermissionMark.h"
#include "Tolvane/DesignSystem/Surfaces/OverlayFocus.h"
#include "Tolvane/DesignSystem/Surfaces/TCount.h"
#include "Tolvane/DesignSystem/TType.h"
#include "Tolvane/DesignSystem/ToolTips.h"
#include "Tolvane/DesignSystem/ZoomState.h"
#include "Tolvane/Keyboard/KeyChord.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane {

namespace {

// In pixels and not scaled by the zoom, unlike the headers. Both PaletteRow and listHeight use it,
// so the computed list height agrees with the rows.
constexpr int rowHeight = 32;

// The last 2 units are the bottom margin rebuildRows gives the header. At zoom 1 this is 26; at
// 1.25 it is 32.5, which the header widget truncates to 32 while listHeight adds the fraction.
double headerHeight(double zf) { return 24 * zf + 2 * zf; }

// The ringed dot of a decision (warning) or a dialog (danger).
class RingMark : public QWidget {
public:
    RingMark(P::TokenName color, double line, QWidget* parent) : QWidget(parent), color_(color), line_(line) {
        setFixedSize(16, 16);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor c = P::color(color_);
        p.setPen(QPen(c, line_));
        p.setBrush(Qt::NoBrush);
        // A stroke is centred on its path, so the ellipse is inset by half the pen: with a line of
        // 1.5 it is 14.5 wide and its outer edge just meets the 16-pixel box.
        p.drawEllipse(QRectF(line_ / 2, line_ / 2, 16 - line_, 16 - line_));
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawEllipse(QPointF(8, 8), 3.5, 3.5);
    }

private:
    P::TokenName color_;
    double line_;
};

// Makes the mark as a child of parent, or returns null for the kinds drawn without one, so the
// caller has to test the result. A status mark without a status falls back to a default
// ActivityInfo, a permission mark without a value to "ask".
QWidget* markView(const PaletteMark& mark, QWidget* parent) {
    switch (mark.kind) {
    case PaletteMark::Kind::status: return new StatusGlyph(mark.status.value_or(ActivityInfo{}), parent);
    case PaletteMark::Kind::permission:
        return new PermissionMark(QString::fromStdString(mark.permission.value_or("ask")), false, std::nullopt, parent);
    case PaletteMark::Kind::plus: return new GlyphView(Glyph::plus, GlyphSize::md, P::TokenName::text3, 1.5, parent);
    case PaletteMark::Kind::decision: return new RingMark(P::TokenName::warnDot, 1.25, parent);
    case PaletteMark::Kind::dialog: return new RingMark(P::TokenName::badDot, 1.5, parent);
    case PaletteMark::Kind::none:
    case PaletteMark::Kind::info: break;
    }
    return nullptr;
}

QWidget* hairline(QWidget* parent) {
    auto* line = new QWidget(parent);
    line->setFixedHeight(1);
    // A plain child widget paints no background by itself; without this the colour set below would
    // not appear.
    line->setAutoFillBackground(true);
    QPalette pal = line->palette();
    pal.setColor(QPalette::Window, P::color(P::TokenName::border));
    line->setPalette(pal);
    return line;
}

bool samePaletteActivity(const std::optional<ActivityInfo>& a, const std::optional<ActivityInfo>& b) {
    // Two absent statuses match, and one absent against one present does not. Past this line both
    // hold a value, so they can be dereferenced.
    if (!a || !b) return a.has_value() == b.has_value();
    return a->activity == b->activity && a->reason == b->reason && a->since == b->since && a->runtime == b->runtime &&
           a->staleNote == b->staleNote;
}

// Whether two entries draw the same row.
bool samePaletteEntry(const PaletteCommand& a, const PaletteCommand& b) {
    // refresh keeps the old rows when this holds for each pair. Anything more that PaletteRow
    // comes to draw has to be compared here too, or a change in that alone would leave the old row
    // on screen.
    return a.id == b.id && a.group == b.group && a.title == b.title && a.subtitle == b.subtitle && a.key == b.key &&
           a.destructive == b.destructive && a.mark.kind == b.mark.kind && a.mark.permission == b.mark.permission &&
           samePaletteActivity(a.mark.status, b.mark.status);
}

QWidget* hint(const QString& keys, const QString& text, QWidget* parent) {
    auto* w = new QWidget(parent);
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(int(4 * z()));
    // One cap for each part between spaces: "↑ ↓" makes two caps, "⌘⏎" a single one. The caps get
    // w as their parent from addWidget, since h is already its layout.
    for (const QString& k : keys.split(u' ', Qt::SkipEmptyParts)) h->addWidget(new KeyCap(k, false));
    if (!text.isEmpty()) {
        auto* label = new QLabel(text, w);
        label->setFont(tolvane::font(TType::caption));
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, P::color(P::TokenName::text3));
        label->setPalette(pal);
        h->addWidget(label);
    }
    return w;
}

}  // namespace

PaletteRow::PaletteRow(PaletteCommand cmd, bool selected, bool compact, std::function<void()> run, QWidget* parent)
    : QWidget(parent), cmd_(std::move(cmd)), selected_(selected), compact_(compact), run_(std::move(run)) {
    setFixedHeight(rowHeight);
    // Reads cmd_ and not the parameter, which has been moved from by now.
    setToolTip(plainToolTip(KeyCap::help(cmd_.title, cmd_.key)));
    // The subtitle stays in the accessible name even when a compact row does not draw it.
    setAccessibleName(cmd_.subtitle ? cmd_.title + QStringLiteral(", ") + *cmd_.subtitle : cmd_.title);
    if (QWidget* mark = markView(cmd_.mark, this)) {
        mark->setFixedSize(16, 16);
        // Placed by hand, as the row has no layout. paintEvent leaves the same room: at zoom 1 the
        // mark spans 16 to 32 and the title starts at 40.
        mark->move(int(4 * z() + 12 * z()), (rowHeight - 16) / 2);
    }
}

// Works inwards from both ends: x moves right past the title, right moves left past the key cap,
// and text is elided to what lies between. A row 560 wide at zoom 1 without a key has x = 40 and
// right = 544, so 504 pixels for the title.
void PaletteRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double zf = z();
    const QRectF back = QRectF(rect()).adjusted(4 * zf, 0, -4 * zf, 0);
    if (selected_ || hover_) {
        QPainterPath path;
        path.addRoundedRect(back, 7, 7);
        // Selection wins over hover when a row has both.
        p.fillPath(path, P::color(selected_ ? P::TokenName::active : P::TokenName::hover));
    }
    double x = back.left() + 12 * zf + 16 + 8 * zf;
    double right = back.right() - 12 * zf;
    if (cmd_.key) {
        const QSizeF cap = KeyCap::sizeFor(*cmd_.key, false, zf);
        KeyCap::paint(p, QRectF(right - cap.width(), (height() - cap.height()) / 2, cap.width(), cap.height()),
                      *cmd_.key, false, std::nullopt, false, zf);
        right -= cap.width() + 8 * zf;
    }
    const QFont titleFont = tolvane::font(TType::body, zf);
    const QFontMetricsF tm(titleFont);
    // In a narrow row the key cap can push right to the left of x; the clamp keeps the width given
    // to elidedText from going negative.
    const QString title = tm.elidedText(cmd_.title, Qt::ElideRight, std::max(0.0, right - x));
    p.setFont(titleFont);
    p.setPen(P::color(cmd_.destructive ? P::TokenName::badFg : P::TokenName::text));
    p.drawText(QRectF(x, 0, right - x, height()), Qt::AlignVCenter | Qt::AlignLeft, title);
    x += tm.horizontalAdvance(title) + 8 * zf;
    // x already includes the gap after the title, so this also skips the subtitle when a long
    // title has used up the room.
    if (!compact_ && cmd_.subtitle && !cmd_.subtitle->isEmpty() && x < right) {
        const QFont subFont = tolvane::font(TType::caption, zf);
        p.setFont(subFont);
        p.setPen(P::color(P::TokenName::text2));
        const QString sub =
            QFontMetricsF(subFont).elidedText(QStringLiteral("· ") + *cmd_.subtitle, Qt::ElideRight, right - x);
        p.drawText(QRectF(x, 0, right - x, height()), Qt::AlignVCenter | Qt::AlignLeft, sub);
    }
}

void PaletteRow::setSelected(bool on) {
    // select calls this on each row for every highlight change, and the early return limits the
    // repaint to the rows whose state really changes.
    if (on == selected_) return;
    selected_ = on;
    update();
}

void PaletteRow::setCompact(bool on) {
    if (on == compact_) return;
    compact_ = on;
    update();
}

void PaletteRow::enterEvent(QEnterEvent*) {
    hover_ = true;
    update();
}

void PaletteRow::leaveEvent(QEvent*) {
    hover_ = false;
    update();
}

void PaletteRow::mouseReleaseEvent(QMouseEvent* event) {
    // The button has to come up inside the row, so a press that is dragged off before release runs
    // nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && run_) run_();
}

// A space 400 wide gives 368, one of 1000 stops at 560, and one of 250 is held at 240.
int CommandPaletteView::cardWidth(int width) { return std::min(std::max(width - 32, 240), 560); }

// Takes the height of the content, up to a cap beyond which the list scrolls. Ten rows under three
// headers at zoom 1 need 320 + 78 + 8 = 406; in a height of 800 the cap is 630 and all fit, in 500
// it is 330 and the rest scrolls. During the tour the cap is 26 + 64 + 8 = 98.
double CommandPaletteView::listHeight(int rows, int headers, double availableHeight, double zf, bool tourAtPalette) {
    const double pad = 8 * zf;
    double cap = tourAtPalette ? headerHeight(zf) + 64 + pad : availableHeight - 96 - 44 - 28 - 2;
    // A floor for the cap only, not for the result: no rows and no headers still give just the
    // padding.
    cap = std::max(cap, 64.0);
    const double content = rowHeight * rows + headerHeight(zf) * headers + pad;
    return std::min(cap, content);
}

CommandPaletteView::CommandPaletteView(TolvaneStore& store, QWidget* parent)
    : QWidget(parent), store_(store), focus_(new OverlayFocus(this)) {
    // paintEvent covers the whole rectangle itself, so Qt need not prepare a background first.
    setAttribute(Qt::WA_NoSystemBackground);
    card_ = new QWidget(this);
    card_->installEventFilter(this);
    card_->setAccessibleName(QStringLiteral("Command palette"));
    auto* v = new QVBoxLayout(card_);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    const double zf = z();
    auto* search = new QWidget(card_);
    auto* sh = new QHBoxLayout(search);
    sh->setContentsMargins(int(16 * zf), int(8 * zf), int(16 * zf), int(8 * zf));
    sh->setSpacing(int(8 * zf));
    sh->addWidget(new GlyphView(Glyph::search, GlyphSize::md, P::TokenName::text3, 1.5, search));
    field_ = new QLineEdit(search);
    field_->setFrame(false);
    field_->setPlaceholderText(QStringLiteral("Search or type a command…"));
    // A screen reader names the field by what it asks for.
    field_->setAccessibleName(field_->placeholderText());
    field_->setFont(tolvane::font(TType::search));
    field_->setText(QString::fromStdString(store_.paletteQuery()));
    sh->addWidget(field_, 1);
    sh->addWidget(new KeyCap(QStringLiteral("⎋"), true));
    search->setFixedHeight(int(28 + 16 * zf));
    v->addWidget(search);
    v->addWidget(hairline(card_));

    scroll_ = new QScrollArea(card_);
    scroll_->setAccessibleName(QStringLiteral("Results"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_ = new QWidget;
    auto* lv = new QVBoxLayout(list_);
    lv->setContentsMargins(0, int(4 * zf), 0, int(4 * zf));
    lv->setSpacing(0);
    // The scroll area takes ownership here, which is why list_ was made without a parent. Its
    // layout has to be in place before this call.
    scroll_->setWidget(list_);
    scroll_->viewport()->setAutoFillBackground(false);
    // Has to follow setWidget, which switches this property on. With it off, the fill that
    // paintEvent puts under the card shows through the list.
    list_->setAutoFillBackground(false);
    v->addWidget(scroll_);
    empty_ = new QLabel(QStringLiteral("No matches"), card_);
    static_cast<QLabel*>(empty_)->setAlignment(Qt::AlignCenter);
    empty_->setFont(tolvane::font(TType::small));
    empty_->setFixedHeight(80);
    v->addWidget(empty_);
    v->addWidget(hairline(card_));

    auto* footer = new QWidget(card_);
    auto* fh = new QHBoxLayout(footer);
    fh->setContentsMargins(int(12 * zf), 0, int(12 * zf), 0);
    fh->setSpacing(int(12 * zf));
    fh->addWidget(hint(QStringLiteral("↑ ↓"), {}, footer));
    fh->addWidget(hint(QStringLiteral("⏎"), QStringLiteral("run"), footer));
    footerKeep_ = hint(QStringLiteral("⌘⏎"), QStringLiteral("run and keep open"), footer);
    fh->addWidget(footerKeep_);
    fh->addStretch(1);
    fh->addWidget(hint(QStringLiteral("⎋"), {}, footer));
    footer->setFixedHeight(28);
    v->addWidget(footer);

    // textEdited comes from the user's editing and not from setText, so refresh can write the
    // field without re-entering this handler.
    connect(field_, &QLineEdit::textEdited, this, [this](const QString& text) {
        store_.setPaletteQuery(text.toStdString());
        // The old index belongs to the old results, so an edited query starts again at the first
        // entry.
        if (store_.paletteIndex() != 0) store_.setPaletteIndex(0);
    });
    connect(field_, &QLineEdit::returnPressed, this, [this] { Palette::run(store_, false); });
    onChord(card_, QStringLiteral("⌘⏎"), [this] { Palette::run(store_, true); });
    onChord(card_, QStringLiteral("⌘↑"), [this] {
        if (!Palette::results(store_).empty() && store_.paletteIndex() != 0) store_.setPaletteIndex(0);
    });
    onChord(card_, QStringLiteral("⌘↓"), [this] { Palette::jump(store_, true); });
    onChord(card_, QStringLiteral("⎋"), [this] { store_.setPaletteOpen(false); });
    // Folds all signals that arrive before the timer fires into one refresh, which runs after the
    // current handler has returned. pending_ is cleared before refresh, so a change signalled
    // during it queues another.
    connect(&store_, &TolvaneStore::changed, this, [this] {
        if (pending_) return;
        pending_ = true;
        QTimer::singleShot(0, this, [this] {
            pending_ = false;
            refresh();
        });
    });
    // Fills the list without waiting for a signal. It comes last because it uses the widgets made
    // above.
    refresh();
}

QList<PaletteRow*> CommandPaletteView::rows() const { return rows_; }

void CommandPaletteView::setTourAtPalette(bool on) {
    if (on == tourAtPalette_) return;
    tourAtPalette_ = on;
    layoutCard();
}

void CommandPaletteView::refresh() {
    const std::string& query = store_.paletteQuery();
    // Written only on a difference: setText moves the cursor to the end and drops the selection
    // and undo history, which would disturb typing in the middle of the text.
    if (field_->text().toStdString() != query) field_->setText(QString::fromStdString(query));
    auto results = Palette::results(store_);
    // An unset shown_ means nothing was built yet, while an empty vector means built with no
    // results. The first pass therefore rebuilds even for no results, which is what brings up the
    // empty label.
    const bool first = !shown_;
    if (first || !std::ranges::equal(results, *shown_, samePaletteEntry)) {
        const bool newQuery = !first && query != shownQuery_;
        rebuildRows(results);
        headers_ = PaletteLayout::headerCount(results);
        shown_ = std::move(results);
        shownQuery_ = query;
        // Reads shown_ and headers_, so both have to be stored before this.
        layoutCard();
        // Other results for the same query keep the place in the list; a new query starts at its top.
        if (newQuery) scroll_->verticalScrollBar()->setValue(0);
    }
    // Nothing scrolls when the card is first shown.
    const int index = store_.paletteIndex();
    // Called even if only the results changed, because rebuilt rows start out unselected. The
    // comparison is made before select overwrites shownIndex_.
    select(index, !first && index != shownIndex_);
}

void CommandPaletteView::rebuildRows(const std::vector<PaletteCommand>& results) {
    auto* layout = static_cast<QVBoxLayout*>(list_->layout());
    while (QLayoutItem* item = layout->takeAt(0)) {
        // The trailing stretch is taken out by this loop too, and it holds no widget.
        if (QWidget* w = item->widget()) {
            // Out of sight at once; deleted once the event that may be running in it returns.
            w->hide();
            w->deleteLater();
        }
        // takeAt hands over the item, and deleting it leaves its widget alone, hence the separate
        // deleteLater.
        delete item;
    }
    rows_.clear();
    const double zf = z();
    for (size_t i = 0; i < results.size(); ++i) {
        // A header starts each run of equal groups, so the results need to arrive grouped: A, A, B
        // gives two headers, A, B, A would give three. PaletteLayout::headerCount has to count
        // alike for the list height to fit.
        if (i == 0 || results[i].group != results[i - 1].group) {
            auto* header = new TSectionHeader(results[i].group);
            header->setFixedHeight(int(headerHeight(zf)));
            header->setContentsMargins(int(16 * zf), 0, int(16 * zf), int(2 * zf));
            layout->addWidget(header);
        }
        const int index = int(i);
        auto* row = new PaletteRow(results[i], false, compact_, [this, index] {
            // Palette::run receives no entry, only the store, so the clicked index has to be
            // stored first. The captured index stays valid because different results bring new
            // rows.
            if (store_.paletteIndex() != index) store_.setPaletteIndex(index);
            Palette::run(store_, false);
        });
        rows_.push_back(row);
        layout->addWidget(row);
    }
    // Takes up spare height, so the rows stay at the top with their fixed heights.
    layout->addStretch(1);
    scroll_->setVisible(!results.empty());
    empty_->setVisible(results.empty());
}

// An index outside the rows clears the highlight everywhere and scrolls nowhere.
void CommandPaletteView::select(int index, bool scroll) {
    shownIndex_ = index;
    PaletteRow* selected = nullptr;
    for (int i = 0; i < rows_.size(); ++i) {
        rows_[i]->setSelected(i == index);
        if (i == index) selected = rows_[i];
    }
    if (!scroll || !selected) return;
    // Rows built a moment ago have no positions yet; the layout is run now so that
    // ensureWidgetVisible measures where the row really is.
    list_->layout()->activate();
    list_->adjustSize();
    scroll_->ensureWidgetVisible(selected, 0, 0);
}

// Needed after each change of view size, results or tour state, since all three enter the card's
// geometry.
void CommandPaletteView::layoutCard() {
    const int w = cardWidth(width());
    // The card is compact below 420, which means a view narrower than 452.
    const bool compact = w < 420;
    if (compact != compact_) {
        compact_ = compact;
        for (PaletteRow* row : rows_) row->setCompact(compact);
    }
    footerKeep_->setVisible(!compact_);
    const int n = shown_ ? int(shown_->size()) : 0;
    const double zf = z();
    const double list = listHeight(n, headers_, height(), zf, tourAtPalette_);
    scroll_->setFixedHeight(int(list));
    // Search row, hairline, list or empty label, hairline, footer. Five rows under two headers at
    // zoom 1 give 44 + 1 + 220 + 1 + 28 = 294. A change to a fixed height in the constructor has
    // to be repeated here.
    const int h = int(28 + 16 * zf) + 1 + (n == 0 ? 80 : int(list)) + 1 + 28;
    card_->setGeometry((width() - w) / 2, int(44 * zf), w, h);
}

bool CommandPaletteView::eventFilter(QObject* watched, QEvent* event) {
    // The card's shadow and outline are painted here, around it: however the card moves or
    // changes size, all of them are painted again, so no outline of an earlier size stays.
    if (watched == card_ && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) update();
    return QWidget::eventFilter(watched, event);
}

void CommandPaletteView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), P::color(P::TokenName::scrim));
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    // Runs half a pixel outside the card, so the one-pixel border falls on the pixels around the
    // child widget and is not covered by it.
    card.addRoundedRect(QRectF(card_->geometry()).adjusted(-0.5, -0.5, 0.5, 0.5), 10, 10);
    paintElevation(p, card, Elevation::float_);
    p.fillPath(card, P::color(P::TokenName::raised));
    p.setPen(QPen(P::color(P::TokenName::border), 1));
    p.drawPath(card);
}

void CommandPaletteView::mousePressEvent(QMouseEvent* event) {
    // A press that no child accepts is passed up to here, so presses on the card arrive too; the
    // position test lets only those on the scrim close the palette.
    if (!card_->geometry().contains(event->position().toPoint())) store_.setPaletteOpen(false);
}

void CommandPaletteView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutCard();
}

// Qt calls this for Tab and Shift+Tab; leaving the step to focus_ replaces the default walk
// through the window's focus chain.
bool CommandPaletteView::focusNextPrevChild(bool next) { return focus_->step(next); }

// The palette opens on the last query, selected: typing replaces it, an arrow key keeps it.
// A window coming back from the taskbar leaves what is being typed alone.
void CommandPaletteView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    field_->setFocus(Qt::OtherFocusReason);
    if (!event->spontaneous()) field_->selectAll();
}

}  // namespace tolvane

#include "moc_CommandPaletteView.cpp"
