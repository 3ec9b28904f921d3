/*
 * Shows the sidebar's rows in a scroll area and turns mouse, keys, drags and menus into calls on
 * the shell and the store. setRows takes finished rows, relayout gives them tops_ and heights_ in
 * content coordinates, and hit testing, painting and scrolling read those. partsOf is the one
 * source of a row's inner geometry, shared by painting, clicks, tooltips and the chevron buttons.
 * Selection is not changed here: a click or key asks the shell, and the new state arrives as rows
 * with other selected flags. After a change of rows, size or scroll position placeDisclosures must
 * run, since the chevrons are real child widgets.
 */
#include "Tolvane/Sidebar/SidebarList.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QFontDatabase>
#include <QHelpEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QScrollBar>
#include <QToolTip>
#include <QVariantAnimation>

#include "Tolvane/DesignSystem/Activity/ActivityInfo.h"
#include "Tolvane/DesignSystem/Activity/StatusGlyph.h"
#include "Tolvane/DesignSystem/Controls/ControlPainting.h"
#include "Tolvane/DesignSystem/Controls/TFocus.h"
#include "Tolvane/DesignSystem/Glyphs/Glyph.h"
#include "Tolvane/DesignSystem/Glyphs/Pulse.h"
#include "Tolvane/DesignSystem/MenuKeys.h"
#include "Tolvane/DesignSystem/Motion.h"
#include "Tolvane/DesignSystem/Painting.h"
#include "Tolvane/DesignSystem/Surfaces/Marks/PermissionMark.h"
#include "Tolvane/DesignSystem/Surfaces/OverlayFocus.h"
#include "Tolvane/DesignSystem/Surfaces/TCount.h"
#include "Tolvane/DesignSystem/Surfaces/TSidebarRow.h"
#include "Tolvane/DesignSystem/ThemeState.h"
#include "Tolvane/DesignSystem/ToolTips.h"
#include "Tolvane/DesignSystem/ZoomState.h"
#include "Tolvane/Sidebar/HostMenu.h"
#include "Tolvane/Sidebar/RowMenus.h"
#include "Tolvane/Sidebar/SidebarAccessible.h"
#include "Tolvane/Sidebar/SidebarDetails.h"
#include "Tolvane/Sidebar/SidebarDisclosure.h"
#include "Tolvane/Sidebar/SidebarDrag.h"
#include "Tolvane/Sidebar/SidebarTree.h"
#include "Tolvane/Store/PanelSelection.h"
#include "Tolvane/Store/ShellState.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane {

// True when no other part of the window has a claim on the keys: the window is active, no popup is
// open, no overlay holds the focus, and the focus is nowhere, on the window itself, on a hidden
// widget or on a sidebar list. A visible text field, for example, makes it false.
bool keysFreeForChosenPane(const QWidget* window) {
    if (!window || !window->isActiveWindow() || QApplication::activePopupWidget() || OverlayFocus::holder(window))
        return false;
    const QWidget* now = QApplication::focusWidget();
    return !now || now == window || !now->isVisible() || qobject_cast<const SidebarList*>(now);
}

namespace {

using Kind = SidebarRow::Kind;
using Trailing = SidebarRow::Trailing;
constexpr int inset = 8;     // the list's side margins
constexpr int chevron = 20;  // the disclosure box

// Where a row's status dot sits, from the row's drawn rectangle.
QPointF sidebarDotCentre(const QRect& row, int indent) {
    // For a row drawn from x 8 without indent the content starts at 16 and the dot is centred at
    // 24, in the middle of the 16 pixels that sidebarTitleLeft keeps free for it.
    const QRect content = row.adjusted(8 + indent, 0, -8, 0);
    return {content.left() + 8.0, content.center().y() + 0.5};
}

// Where the row's title begins, after its status dot or icon: nothing but the fill and that
// mark lies left of it.
int sidebarTitleLeft(const SidebarRow& row, const QRect& drawn) {
    // For a row drawn from x 8 without indent the title starts at 40 after a dot, at 34 after an
    // icon and at 16 with neither. A glyph wins over an icon, in the same order as in paintRow.
    const int content = drawn.left() + 8 + row.indent;
    if (row.glyph) return content + 16 + 8;
    if (row.icon != SidebarIcon::none) return content + 12 + 6;
    return content;
}

QFont textFont(double size, bool semibold = false) { return SidebarList::fontAt(size, semibold, false); }
QFont monoFont(double size) { return SidebarList::fontAt(size, false, true); }

// The count as a badge reads it: "99+" above 99, a trailing "+" kept.
QString countText(const std::string& text) {
    // atoi stops at the first character that is no digit, so "12+" counts as 12 and its plus is
    // handed on separately; an empty text counts as 0.
    const bool cut = !text.empty() && text.back() == '+';
    const int count = std::atoi(text.c_str());
    return TCount::text(count, cut ? QStringLiteral("+") : QString());
}

void paintIcon(QPainter& p, SidebarIcon icon, const QPointF& centre, double side, const QColor& color) {
    QPen pen(color, 1.3);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const double h = side / 2;
    switch (icon) {
    case SidebarIcon::warning: {
        QPainterPath path;
        path.moveTo(centre + QPointF(0, -h));
        path.lineTo(centre + QPointF(h, h * 0.8));
        path.lineTo(centre + QPointF(-h, h * 0.8));
        path.closeSubpath();
        p.drawPath(path);
        p.drawLine(centre + QPointF(0, -h * 0.3), centre + QPointF(0, h * 0.2));
        p.drawPoint(centre + QPointF(0, h * 0.5));
        break;
    }
    case SidebarIcon::puzzle:
        p.drawRoundedRect(QRectF(centre.x() - h * 0.8, centre.y() - h * 0.5, h * 1.6, h * 1.3), 2, 2);
        p.drawEllipse(centre + QPointF(0, -h * 0.7), h * 0.3, h * 0.3);
        break;
    case SidebarIcon::cross:
        p.drawEllipse(centre, h, h);
        paintGlyph(p, Glyph::close, centre, side * 0.6, color, 1.3);
        break;
    case SidebarIcon::clock: paintGlyph(p, Glyph::clock, centre, side, color, 1.3); break;
    case SidebarIcon::dropHere:
        paintGlyph(p, Glyph::arrowDown, centre + QPointF(0, -1), side * 0.8, color, 1.3);
        p.drawLine(centre + QPointF(-h, h), centre + QPointF(h, h));
        break;
    // drawArc counts in sixteenths of a degree, counter-clockwise from three o'clock: the arc
    // starts at the top and sweeps 270 degrees, leaving the upper right quarter open.
    case SidebarIcon::spinner: p.drawArc(QRectF(centre.x() - h, centre.y() - h, side, side), 90 * 16, 270 * 16); break;
    case SidebarIcon::none: break;
    }
}

}  // namespace

QFont SidebarList::fontAt(double size, bool semibold, bool mono) {
    QFont font = mono ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : QApplication::font();
    // Design sizes are device-independent pixels, whatever the screen's dots per inch.
    const QScreen* screen = QGuiApplication::primaryScreen();
    // A size of 13 pixels becomes 9.75 points at 96 dots per inch and 13 points at 72. Without a
    // screen, or with one that reports no density, 96 is assumed, which also keeps the division
    // below from meeting a zero.
    const double dpi = screen && screen->logicalDotsPerInchY() > 0 ? screen->logicalDotsPerInchY() : 96.0;
    font.setPointSizeF(size * 72.0 / dpi);
    if (semibold) font.setWeight(QFont::DemiBold);
    return font;
}

SidebarList::SidebarList(TolvaneStore& store, ShellState& shell, QWidget* parent)
    : QAbstractScrollArea(parent), store_(store), shell_(shell) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    markAsList(this);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setAccessibleName(QStringLiteral("Sidebar"));
    zoom_ = z();
    // The time source and the origin of the breath are functions, so that setPulseClock can
    // replace the shared clock's without touching the code that uses them.
    pulseNow_ = [] { return PulseClock::shared().now(); };
    pulseOrigin_ = [] { return PulseClock::shared().breathStart(); };
    connect(&PulseClock::shared(), &PulseClock::tick, this, &SidebarList::pulseTick);
    // Two fades can run at once, one for the row under the pointer and one for the row it just
    // left, and each repaints its own row. An index of -1 is ignored by updateRow.
    connect(&hoverIn_, &AnimatedFlag::changed, this, [this] { updateRow(hover_); });
    connect(&hoverOut_, &AnimatedFlag::changed, this, [this] { updateRow(hoverGone_); });
    connect(&TFocus::shared(), &TFocus::viaKeyboardChanged, this, &SidebarList::updateRing);
    connect(&shell_, &ShellState::changed, this, [this](ShellState::Field field) {
        if (field == ShellState::Field::mainWindowIsKey || field == ShellState::Field::terminalFocused ||
            field == ShellState::Field::fieldFocused) {
            updateRing();
        }
    });
    // The chevron buttons are children of the list, not painted content, so they stay where they
    // are when the view scrolls and must be placed again for each new scroll value.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &SidebarList::placeDisclosures);
    installSidebarAccessibility();
}

// Gives back a hold that is still taken; the shared clock would otherwise keep counting a list
// that no longer exists.
SidebarList::~SidebarList() { holdPulseClock(false); }

void SidebarList::setPulseClock(std::function<double()> now) {
    pulseNow_ = now;
    pulseOrigin_ = std::move(now);  // the breath begins when the dots first breathe
    // A start time read from the former clock means nothing on the new one. With it cleared,
    // findPulsing takes a fresh origin as soon as there is a dot to breathe.
    pulseStart_.reset();
    pulseShown_ = 1;
    findPulsing();
}

// Busy dots breathe with every other busy dot of the app, in one phase (the shared clock's).
void SidebarList::findPulsing() {
    pulsing_.clear();
    if (!Motion::reduceMotion()) {
        // Indices go in rising order, which the binary search in dotOpacity depends on. They are
        // positions in rows_, so the list must be built again after rows change.
        for (size_t i = 0; i < rows_.size(); ++i) {
            const SidebarRow& row = rows_[i];
            if (row.glyph && !row.glyphStale && pulses(*row.glyph)) pulsing_.push_back(static_cast<int>(i));
        }
    }
    // The start is taken once and kept while rows come and go, so a change of rows does not make
    // the breath jump back to its beginning.
    if (!pulsing_.empty() && !pulseStart_) pulseStart_ = pulseOrigin_();
    holdPulseClock(!pulsing_.empty() && isVisible());
}

void SidebarList::holdPulseClock(bool hold) {
    // Showing, hiding and findPulsing may ask for the same state repeatedly. pulseHeld_ lets just
    // the changes through, which keeps holds and releases on the shared clock in pairs.
    if (hold == pulseHeld_) return;
    pulseHeld_ = hold;
    if (hold) PulseClock::shared().hold();
    else PulseClock::shared().release();
}

// Rows that do not pulse, and those asked about before a start time exists, are drawn at full
// opacity. paintRow uses a fixed value of its own for stale dots.
double SidebarList::dotOpacity(int index) const {
    if (!pulseStart_ || !std::binary_search(pulsing_.begin(), pulsing_.end(), index)) return 1;
    return PulseClock::breath(pulseNow_() - *pulseStart_);
}

int SidebarList::pulseTick() {
    // The dots' squares are painted again only when the breath took a step since they were.
    const double shown = pulsing_.empty() || !pulseStart_ ? 1 : PulseClock::breath(pulseNow_() - *pulseStart_);
    // exchange stores the new opacity and returns the one before. When both are equal the dots
    // already look right and the tick costs no repaint.
    if (shown == std::exchange(pulseShown_, shown)) return 0;
    int painted = 0;
    for (const int i : pulsing_) {
        const QRect rect = dotRect(i);
        // dotRect is in viewport coordinates, so a dot scrolled out above has a negative bottom.
        // Such dots are skipped and left out of the returned count.
        if (rect.bottom() < 0 || rect.top() > viewport()->height()) continue;
        viewport()->update(rect);
        ++painted;
    }
    return painted;
}

QRect SidebarList::dotRect(int index) const {
    if (index < 0 || index >= static_cast<int>(rows_.size()) || !rows_[index].glyph) return {};
    const SidebarRow& row = rows_[index];
    const QRect drawn = drawnRect(index);
    // A pixel more on each side for the antialiased edge.
    const double reach = StatusGlyph::dotSide / 2 + 1;
    const QPointF centre = sidebarDotCentre(drawn, row.indent);
    // toAlignedRect rounds outward to whole pixels, so the square still covers a circle whose
    // centre lies on a half pixel.
    return QRectF(centre.x() - reach, centre.y() - reach, 2 * reach, 2 * reach).toAlignedRect();
}

void SidebarList::showEvent(QShowEvent* event) {
    QAbstractScrollArea::showEvent(event);
    // findPulsing does not take the hold while the list is hidden, even if it finds dots to
    // breathe, so the hold is made up for here.
    holdPulseClock(!pulsing_.empty());
}

void SidebarList::hideEvent(QHideEvent* event) {
    QAbstractScrollArea::hideEvent(event);
    holdPulseClock(false);
}

void SidebarList::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    // The cache is keyed by font size alone, so another font family would go on using the old line
    // heights. Once it is empty, the next setRows or relayout measures again.
    if (event->type() == QEvent::FontChange) lineHeights_.clear();
}

// Takes one of two ways. With the same zoom, the same ids in the same order and the same heights,
// only rows that differ are replaced and repainted, and their number is returned. Otherwise all
// rows are replaced and laid out with the scroll position kept by an anchor, and the number of
// rows is returned.
int SidebarList::setRows(std::vector<SidebarRow> rows) {
    const double zoom = z();
    bool sameLayout = zoom == zoom_ && rows.size() == rows_.size();
    // The sizes were compared first, so rows_[i] and heights_[i] exist for each i. The loop ends
    // at the first difference, as one is enough to need a new layout.
    for (size_t i = 0; sameLayout && i < rows.size(); ++i) {
        sameLayout = rows[i].id == rows_[i].id && heightOf(rows[i]) == heights_[i];
    }
    if (!sameLayout) {
        // Rows coming or going above the view must not move what the user is looking at.
        const ScrollAnchor anchor = ScrollAnchor::capture(*verticalScrollBar(), anchorRows());
        rows_ = std::move(rows);
        zoom_ = zoom;
        // Must come before the restore, which looks rows up in the new tops_ and needs the new
        // scroll range. The anchor, in turn, was captured while rows_ and tops_ still described
        // the old rows.
        relayout();
        anchor.restore(
            *verticalScrollBar(),
            [this](const std::string& id) -> std::optional<int> {
                const int i = indexOfID(id);
                return i >= 0 && size_t(i) < tops_.size() ? std::optional(tops_[size_t(i)]) : std::nullopt;
            },
            ScrollAnchor::pointerY(*viewport()));
        viewport()->update();
        findPulsing();
        placeDisclosures();
        announceRowsChanged(this);
        return static_cast<int>(rows_.size());
    }
    int changed = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i] == rows_[i]) continue;
        // Worked out before the move below overwrites the old row, since it compares the two. A
        // row that was selected already is not announced again when just its text changes.
        const bool nowSelected = rows[i].selected && !rows_[i].selected;
        rows_[i] = std::move(rows[i]);
        updateRow(static_cast<int>(i));
        ++changed;
        if (nowSelected && hasFocus()) {
            // A reader asks where the row it hears of is: it is on screen by then.
            reveal(static_cast<int>(i));
            announceFocusedRow(this, static_cast<int>(i));
        }
    }
    if (changed) {
        // A row can start to pulse, open or change its title without changing its height, so the
        // dots and buttons are brought up to date on this way too.
        findPulsing();
        placeDisclosures();
    }
    return changed;
}

int SidebarList::heightOf(const SidebarRow& row) const {
    const double zoom = z();
    const int lines = std::max(1, row.titleLines);
    const double size = row.titleSize * zoom;
    // setRows measures each row whenever it is called, so the line height is looked up by zoomed
    // size and a font is measured once per size.
    auto line = lineHeights_.find(size);
    if (line == lineHeights_.end()) line = lineHeights_.emplace(size, QFontMetrics(textFont(size)).height()).first;
    const int text = line->second * lines + 8;
    // The larger of the minimum height and the text's needs wins, and the top padding is added
    // unscaled. With a minimum of 28 at zoom 1, a line height of 16 and a padding of 6, the text
    // needs 24 and the row gets 34; two lines need 40 and give 46.
    return row.topPadding + std::max(static_cast<int>(std::lround(row.minHeight * zoom)), text);
}

std::vector<ScrollAnchor::Row> SidebarList::anchorRows() const {
    std::vector<ScrollAnchor::Row> rows;
    rows.reserve(rows_.size());
    for (size_t i = 0; i < rows_.size() && i < tops_.size(); ++i) rows.push_back({rows_[i].id, tops_[i], heights_[i]});
    return rows;
}

// Stacks the rows without gaps, starting 8 zoomed pixels from the top. tops_ therefore never falls
// from one row to the next, which the upper_bound searches in rowAt, paintEvent and
// placeDisclosures rely on.
void SidebarList::relayout() {
    tops_.resize(rows_.size());
    heights_.resize(rows_.size());
    int y = static_cast<int>(std::lround(8 * z()));
    for (size_t i = 0; i < rows_.size(); ++i) {
        tops_[i] = y;
        heights_[i] = heightOf(rows_[i]);
        y += heights_[i];
    }
    contentHeight_ = y + 8;
    // Content of 500 in a view of 300 scrolls from 0 to 200, and content that fits gets the range
    // 0 to 0. A smaller range may change the scroll value at once and so run placeDisclosures from
    // within this call, which is why tops_ and heights_ are filled first.
    verticalScrollBar()->setRange(0, std::max(0, contentHeight_ - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(16);
}

// The full row in content coordinates, with its top padding and the list's margins. drawnRect
// gives the visible part in viewport coordinates; the two must not be mixed. A bad index gives an
// empty rectangle.
QRect SidebarList::rowRect(int index) const {
    if (index < 0 || index >= static_cast<int>(rows_.size())) return {};
    return QRect(0, tops_[index], viewport()->width(), heights_[index]);
}

QPoint SidebarList::toContent(const QPoint& point) const { return point + QPoint(0, verticalScrollBar()->value()); }

int SidebarList::rowAt(const QPoint& viewportPoint) const {
    const int y = toContent(viewportPoint).y();
    // Finds the first row that starts below y; the one before it is the candidate. With tops 8, 36
    // and 64, y 40 leads to index 1. A point above the first row or below the last gives -1.
    const auto it = std::upper_bound(tops_.begin(), tops_.end(), y);
    if (it == tops_.begin()) return -1;
    const int index = static_cast<int>(it - tops_.begin()) - 1;
    return y < tops_[index] + heights_[index] ? index : -1;
}

int SidebarList::indexOf(const std::string& key) const {
    for (size_t i = 0; i < rows_.size(); ++i) {
        // An empty key matches nothing. Headers and notices have no key, and a search for one
        // would otherwise return the first of them.
        if (!key.empty() && rows_[i].key == key) return static_cast<int>(i);
    }
    return -1;
}

const Unit* SidebarList::unitOf(int index) const {
    if (index < 0 || index >= static_cast<int>(rows_.size())) return nullptr;
    const SidebarRow& row = rows_[index];
    // The unit is asked of the store at each call and not kept with the row. Callers have to
    // expect null, both for other kinds of row and for an index out of range.
    return row.kind == Kind::unit ? store_.unit(row.host, row.name) : nullptr;
}

void SidebarList::updateRow(int index) {
    // Callers such as setHover pass -1 for "no row", which ends here without a repaint.
    if (index < 0 || index >= static_cast<int>(rows_.size())) return;
    // A selected row's ring reaches over its neighbours' edges.
    viewport()->update(rowRect(index).translated(0, -verticalScrollBar()->value()).adjusted(0, -4, 0, 4));
}

int SidebarList::indexOfID(const std::string& id) const {
    for (size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i].id == id) return static_cast<int>(i);
    }
    return -1;
}

// The scroll value that brings a row into view with the least movement, or the present one if it
// is in view. With a view of 300 at value 100, a row covering 390 to 419 gives 120, and a row that
// starts at 50 gives 50.
int SidebarList::revealValue(int index) const {
    const QRect rect = rowRect(index);
    const QScrollBar* bar = verticalScrollBar();
    int target = bar->value();
    if (rect.top() < target) target = rect.top();
    if (rect.bottom() > target + viewport()->height()) target = rect.bottom() - viewport()->height() + 1;
    return target;
}

void SidebarList::reveal(int index) {
    if (index < 0 || index >= static_cast<int>(rows_.size())) return;
    const int target = revealValue(index);
    if (target == verticalScrollBar()->value()) return;
    // A scroll still running would go on setting its own values and carry the view away from the
    // target.
    if (scrolling_) scrolling_->stop();
    verticalScrollBar()->setValue(target);
}

void SidebarList::scrollTo(const std::string& key) {
    const int index = indexOf(key);
    if (index < 0) return;
    QScrollBar* bar = verticalScrollBar();
    const int target = revealValue(index);
    if (target == bar->value()) return;
    if (scrolling_) scrolling_->stop();
    if (Motion::reduceMotion()) {
        bar->setValue(target);
        return;
    }
    auto* animation = new QVariantAnimation(this);
    animation->setStartValue(bar->value());
    animation->setEndValue(target);
    animation->setDuration(200);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(animation, &QVariantAnimation::valueChanged, bar, [bar](const QVariant& v) { bar->setValue(v.toInt()); });
    scrolling_ = animation;
    // The animation deletes itself when it ends, and equally when reveal or a later scrollTo stops
    // it early.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void SidebarList::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // The scroll range depends on the height of the view and the chevrons sit at its right edge,
    // so both follow a resize. The buttons come second because they are placed by the new layout.
    relayout();
    placeDisclosures();
}

void SidebarList::paintEvent(QPaintEvent* event) {
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    const int offset = verticalScrollBar()->value();
    // The region to paint arrives in viewport coordinates while tops_ counts from the start of the
    // content, so it is shifted by the scroll value before the search.
    const QRect dirty = event->rect().translated(0, offset);
    auto it = std::upper_bound(tops_.begin(), tops_.end(), dirty.top());
    // One step back from the first row that starts below the dirty edge, because the row before it
    // may reach into the region.
    size_t first = it == tops_.begin() ? 0 : static_cast<size_t>(it - tops_.begin()) - 1;
    for (size_t i = first; i < rows_.size() && tops_[i] <= dirty.bottom(); ++i) {
        const int index = static_cast<int>(i);
        // A breathing dot repaints only its own square: rows it does not meet are left alone.
        if (!event->region().intersects(rowRect(index).translated(0, -offset))) continue;
        paintRow(p, index, dotOpacity(index), event->region());
    }
    // The ring lies outside its row, over the neighbours' edges: drawn after every row.
    if (ringShown()) {
        const int selected = selectedIndex();
        const QRect row = partsOf(selected).row;
        if (row.adjusted(-4, -4, 4, 4).intersects(event->rect())) paintFocusRing(p, QRectF(row), TSidebarRow::radius);
    }
}

// Tells which rows get a real button from placeDisclosures, and where activate treats a click on
// the chevron apart from a click on the row.
bool SidebarList::hasDisclosure(const SidebarRow& row) {
    return row.kind == Kind::hostHeader || (row.kind == Kind::unit && row.trailing == Trailing::children);
}

// Splits a row into its drawn box, title, trailing mark and chevron, in viewport coordinates.
// Pieces are taken from the right edge inward, with `right` as the edge still free, and the title
// gets what is left. Parts a row lacks stay empty, as do all of them for a bad index.
SidebarList::Parts SidebarList::partsOf(int index) const {
    Parts parts;
    if (index < 0 || index >= static_cast<int>(rows_.size())) return parts;
    const SidebarRow& row = rows_[index];
    const double zoom = z();
    parts.row = drawnRect(index);
    QRect content = parts.row.adjusted(8 + row.indent, 0, -8, 0);
    const double mid = content.center().y() + 0.5;
    content.setLeft(sidebarTitleLeft(row, parts.row));
    // The trailing edge, right to left.
    double right = content.right() + 1;
    const double chevronHeight = 24 * zoom;
    const auto takeChevron = [&] {
        // In a view 240 wide without indent the free edge starts at 224. The chevron takes 204 to
        // 224, and with the gap of 6 the next piece ends at 198. The box grows with the zoom in
        // height but not in width.
        parts.chevron = QRectF(right - chevron, mid - chevronHeight / 2, chevron, chevronHeight);
        right -= chevron + 6;
    };
    const QSize count = TCount::frameSize();
    switch (row.trailing) {
    case Trailing::count:
    case Trailing::attention:
        // "Other Terminals" reads: title, chevron, count.
        parts.mark = QRectF(right - count.width(), mid - count.height() / 2.0, count.width(), count.height());
        right -= count.width() + 8;
        if (row.kind == Kind::otherTerminals) takeChevron();
        break;
    case Trailing::children: {
        // The child count, then the disclosure at the edge.
        takeChevron();
        const double width =
            QFontMetricsF(monoFont(11 * zoom)).horizontalAdvance(QString::fromStdString(row.trailingText));
        parts.mark = QRectF(right - width, parts.row.top(), width, parts.row.height());
        right -= width + 6;
        break;
    }
    case Trailing::none:
    case Trailing::mode:
        if (row.kind == Kind::hostHeader) takeChevron();
        break;
    default: {
        const QFont font = row.trailing == Trailing::age ? monoFont(11 * zoom) : textFont(11 * zoom);
        const double width = QFontMetricsF(font).horizontalAdvance(QString::fromStdString(row.trailingText));
        // An age gets at least 28 zoomed pixels, so short ages of different lengths leave their
        // titles the same room. The text is drawn against the right side of the box.
        const double box = row.trailing == Trailing::age ? std::max(width, 28 * zoom) : width;
        parts.mark = QRectF(right - box, parts.row.top(), box, parts.row.height());
        right -= box + (row.trailing == Trailing::status || row.trailing == Trailing::phase ? 4 : 6);
        break;
    }
    }
    // `right` is the first pixel that is taken, while QRect counts its right side as the last
    // pixel inside, hence the one less.
    int titleRight = static_cast<int>(std::floor(right)) - 1;
    if (row.trailing == Trailing::mode) {
        // The permission mark follows the host's name and keeps its width before the name gives way.
        const double width =
            row.trailingText.empty()
                ? 4.0
                : QFontMetricsF(textFont(11 * zoom)).horizontalAdvance(QString::fromStdString(row.trailingText));
        const QFont font = textFont(row.titleSize * zoom, row.titleSemibold);
        const double natural = QFontMetricsF(font).horizontalAdvance(QString::fromStdString(row.title));
        // The room for the name once the mark and its gap are set aside. With content from 40 to
        // 198 and a mark 30 wide it is 122: a name of 80 puts the mark at 126, and a name of 200
        // is cut to 122 and leaves the mark at 168, ending at 198.
        const double room = std::max(0.0, right - content.left() - width - 6);
        const double left = content.left() + std::min(natural, room) + 6;
        // Without text the mark is a dot of 4 pixels centred on the row, which paintRow fills as
        // an ellipse; with text it is as tall as the row, so the text can be centred in it.
        parts.mark = row.trailingText.empty() ? QRectF(left, mid - 2, width, 4)
                                              : QRectF(left, parts.row.top(), width, parts.row.height());
        titleRight = static_cast<int>(std::floor(left - 6));
    }
    parts.title =
        QRect(content.left(), parts.row.top(), std::max(0, titleRight - content.left() + 1), parts.row.height());
    return parts;
}

// The row as it is filled: inside the side margins, below its top padding and moved by the scroll
// value. The padding still belongs to the row in rowAt, so a click in that gap counts for it. The
// index must be valid, as the row is read without a check.
QRect SidebarList::drawnRect(int index) const {
    return rowRect(index)
        .translated(0, -verticalScrollBar()->value())
        .adjusted(inset, rows_[index].topPadding, -inset, 0);
}

void SidebarList::paintRow(QPainter& p, int index, double dotAlpha, const QRegion& dirty) const {
    const SidebarRow& row = rows_[index];
    const double zoom = z();
    const QRect rect = drawnRect(index);
    p.save();
    // Applies to all that is drawn until the matching restore, which is why the early return
    // further down has to restore as well.
    p.setOpacity(row.opacity);
    TSidebarRow::paintLook(p, QRectF(rect), row.selected, hoverAmount(index), tIncreasedContrast());
    const QRect content = rect.adjusted(8 + row.indent, 0, -8, 0);
    const double mid = content.center().y() + 0.5;
    if (row.glyph) {
        // A stale dot keeps a fixed 0.45 and does not breathe; findPulsing leaves it out for the
        // same reason.
        StatusGlyph::paintDot(p, sidebarDotCentre(rect, row.indent), color(*row.glyph),
                              row.glyphStale ? 0.45 : dotAlpha);
    } else if (row.icon != SidebarIcon::none) {
        paintIcon(p, row.icon, QPointF(content.left() + 6, mid), 11 * zoom, tokenColor(row.titleColor));
    }
    // The text, counts and chevrons (and measuring where they go) are skipped when only the
    // dot is repainted.
    const int textLeft = sidebarTitleLeft(row, rect);
    // For a row drawn from x 8 the dot is centred at 24 and the title starts at 40, so a repaint
    // of the dot's small square does not meet this rectangle and ends here.
    if (!dirty.intersects(QRect(textLeft, rect.top(), std::max(0, rect.right() - textLeft + 1), rect.height()))) {
        p.restore();
        return;
    }
    const Parts parts = partsOf(index);
    // Disclosure buttons draw themselves; the group row of other terminals is one button whose
    // chevron is only a picture.
    if (row.kind == Kind::otherTerminals) SidebarDisclosure::paintChevron(p, parts.chevron.center(), row.open);
    const QString trailing = QString::fromStdString(row.trailingText);
    switch (row.trailing) {
    case Trailing::none: break;
    case Trailing::count:
    case Trailing::attention: TCount::paint(p, parts.mark, countText(row.trailingText), row.countTone); break;
    case Trailing::mode:
        if (trailing.isEmpty()) {
            p.setPen(Qt::NoPen);
            p.setBrush(tokenColor(row.trailingColor));
            p.drawEllipse(parts.mark);
            break;
        }
        // A mode that has text is drawn like the other trailing texts; just the one without text
        // needed the dot.
        [[fallthrough]];
    default:
        p.setFont(row.trailing == Trailing::children || row.trailing == Trailing::age ? monoFont(11 * zoom)
                                                                                      : textFont(11 * zoom));
        p.setPen(tokenColor(row.trailingColor));
        p.drawText(parts.mark, Qt::AlignRight | Qt::AlignVCenter, trailing);
    }
    const QFont font = textFont(row.titleSize * zoom, row.titleSemibold);
    p.setFont(font);
    p.setPen(tokenColor(row.titleColor));
    const QString title = QString::fromStdString(row.title);
    // Titles of several lines wrap in the height that heightOf reserved for them. A single line is
    // cut with an ellipsis at the width partsOf left over, so it cannot run into the mark.
    if (row.titleLines > 1) {
        p.drawText(parts.title, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, title);
    } else {
        p.drawText(parts.title, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(font).elidedText(title, Qt::ElideRight, parts.title.width()));
    }
    p.restore();
}

int SidebarList::selectedIndex() const {
    for (size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i].selected) return static_cast<int>(i);
    }
    return -1;
}

bool SidebarList::ringShown() const {
    const bool wanted = TSidebarRow::ringWanted(selectedIndex() >= 0, shell_.mainWindowIsKey(),
                                                shell_.terminalFocused(), shell_.fieldFocused());
    // The flags above are refreshed at each key press; the list must hold the focus itself too.
    return focusRingShown(wanted && hasFocus(), this);
}

void SidebarList::updateRing() {
    // The ring is drawn outside the row, so the repaint reaches 4 pixels beyond it on each side,
    // the same margin paintEvent tests before drawing it.
    const int selected = selectedIndex();
    if (selected >= 0) viewport()->update(partsOf(selected).row.adjusted(-4, -4, 4, 4));
}

void SidebarList::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    updateRing();
    if (const int selected = selectedIndex(); selected >= 0) {
        // The keys brought the focus to the selected row: it is on screen when a reader hears it.
        // A click leaves the list where the pointer found it.
        if (event->reason() != Qt::MouseFocusReason) reveal(selected);
        announceFocusedRow(this, selected);
    }
}

void SidebarList::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    updateRing();
}

double SidebarList::hoverAmount(int index) const {
    if (index < 0 || index >= static_cast<int>(rows_.size())) return 0;
    const SidebarRow& row = rows_[index];
    // Rows without a key do not light up under the pointer, as a click on their body does nothing.
    // The group row of other terminals has no key either, but toggles as a whole.
    if (row.key.empty() && row.kind != Kind::otherTerminals) return 0;
    if (index == hover_) return hoverIn_.value();
    if (index == hoverGone_) return hoverOut_.value();
    return 0;
}

void SidebarList::setHover(int index) {
    if (index == hover_) return;
    // The row whose fade-out is cut short by this move. Going from row 3 to 4 and on to 5, row 3
    // is still fading when 4 takes its place as the row left behind; it drops to no fill and needs
    // one last repaint.
    const int gone = hoverGone_;
    hoverGone_ = hover_;
    hover_ = index;
    updateRow(gone);
    // The fill eases in and out as the sidebar row's does.
    const int ms = Motion::controlMilliseconds();
    // Each flag is first put at its starting point without a transition, so the row left behind
    // fades from full and the new one from nothing, however far the former fades had come.
    hoverOut_.jump(true);
    hoverOut_.set(false, ms);
    hoverIn_.jump(false);
    hoverIn_.set(true, ms);
    updateRow(hoverGone_);
    updateRow(hover_);
}

// Gives each visible row with a disclosure its button. A button that already serves the row's id
// stays with it, which keeps its focus; next come hidden spares, and a new one is made when there
// are none. The work follows the rows in view, not the length of the list.
void SidebarList::placeDisclosures() {
    const int offset = verticalScrollBar()->value();
    const int height = viewport()->height();
    std::map<std::string, SidebarDisclosure*> kept;
    std::vector<std::pair<size_t, SidebarDisclosure*>> chain;
    auto it = std::upper_bound(tops_.begin(), tops_.end(), offset);
    size_t first = it == tops_.begin() ? 0 : static_cast<size_t>(it - tops_.begin()) - 1;
    const QPoint origin = viewport()->geometry().topLeft();
    const auto place = [&](size_t i, SidebarDisclosure* button) {
        const SidebarRow& row = rows_[i];
        const std::string id = row.id;
        button->setOpen(row.open);
        button->setLabel(QString::fromStdString(row.title));
        // The action remembers the row's id and not its index, which may belong to another row by
        // the time of the click. If the row is gone, indexOfID gives -1 and toggleGroup ignores
        // it.
        button->setAction([this, id] { toggleGroup(indexOfID(id)); });
        // partsOf counts from the viewport's corner, but the button's parent is the list, so the
        // viewport's position is added.
        button->setGeometry(partsOf(static_cast<int>(i)).chevron.toAlignedRect().translated(origin));
        button->show();
        kept[id] = button;
        chain.emplace_back(i, button);
    };
    for (size_t i = first; i < rows_.size() && tops_[i] < offset + height; ++i) {
        if (!hasDisclosure(rows_[i])) continue;
        SidebarDisclosure* button = nullptr;
        if (auto found = disclosures_.find(rows_[i].id); found != disclosures_.end()) {
            button = found->second;
            // Taking a used button out leaves disclosures_ with just those whose rows are no
            // longer in view, which the last loop deals with.
            disclosures_.erase(found);
        } else if (!spareDisclosures_.empty()) {
            button = spareDisclosures_.back();
            spareDisclosures_.pop_back();
        } else {
            button = new SidebarDisclosure(false, QString(), {}, this);
        }
        place(i, button);
    }
    // Buttons whose rows left the view: the focused one follows its row out of sight, the others
    // wait hidden for the next rows.
    for (auto& [id, button] : disclosures_) {
        const int index = indexOfID(id);
        if (button->hasFocus() && index >= 0 && hasDisclosure(rows_[index])) {
            place(static_cast<size_t>(index), button);
            continue;
        }
        // The row no longer exists or has lost its disclosure. Qt hands the focus of a widget
        // being hidden to the next in the tab order, so the list takes it first.
        if (button->hasFocus()) setFocus(Qt::OtherFocusReason);
        button->hide();
        spareDisclosures_.push_back(button);
    }
    disclosures_ = std::move(kept);
    // A focused button out of view was appended last even if its row lies above the others.
    // Sorting by row index puts it back in its place for the tab order.
    std::sort(chain.begin(), chain.end());
    std::vector<QWidget*> order;
    order.reserve(chain.size());
    for (const auto& [index, button] : chain) order.push_back(button);
    chainTabOrder(std::move(order));
}

void SidebarList::chainTabOrder(std::vector<QWidget*> buttons) {
    // Tab walks from the list through the chevrons in row order, then on to what follows the
    // list; the buttons are made and reused out of row order.
    if (buttons == tabChain_) return;
    // Reached only when the sequence differs from the last one set; scrolling calls this often,
    // mostly with the same buttons. The chain begins at the list itself, so Tab goes from there to
    // the topmost chevron.
    QWidget* previous = this;
    for (QWidget* button : buttons) {
        setTabOrder(previous, button);
        previous = button;
    }
    tabChain_ = std::move(buttons);
}

// Null for a row without a disclosure, and also for one that has scrolled out of view and given
// its button back.
SidebarDisclosure* SidebarList::disclosureAt(int index) const {
    if (index < 0 || index >= static_cast<int>(rows_.size())) return nullptr;
    const auto found = disclosures_.find(rows_[index].id);
    return found == disclosures_.end() ? nullptr : found->second;
}

QAccessible::Role SidebarList::accessibleRole(int index) const {
    if (index < 0 || index >= static_cast<int>(rows_.size())) return QAccessible::NoRole;
    switch (rows_[index].kind) {
    case Kind::hostHeader: return QAccessible::Heading;
    case Kind::otherTerminals: return QAccessible::Button;
    case Kind::page:
    case Kind::unit:
    case Kind::pane: return QAccessible::ListItem;
    default: return QAccessible::StaticText;
    }
}

QString SidebarList::accessibleText(int index, QAccessible::Text text) const {
    if (index < 0 || index >= static_cast<int>(rows_.size())) return {};
    const SidebarRow& row = rows_[index];
    const QString title = QString::fromStdString(row.title);
    switch (text) {
    case QAccessible::Name:
        if (row.kind == Kind::hostHeader) {
            const auto perms = store_.permissions(row.host);
            // Unknown permissions and permissions without a mode both end as an empty optional,
            // and the label is asked to word that case too.
            const auto mode = perms && perms->mode ? std::optional<std::string_view>(*perms->mode) : std::nullopt;
            return title + QStringLiteral(", ") + PermissionMark::label(mode);
        }
        return title;
    case QAccessible::Value:
        switch (row.trailing) {
        case Trailing::count:
        case Trailing::attention: return countText(row.trailingText);
        // A header already speaks its mode as part of its name, so repeating it as the value would
        // have it read twice.
        case Trailing::mode:
        case Trailing::none: return {};
        default: return QString::fromStdString(row.trailingText);
        }
    case QAccessible::Description: {
        if (const Unit* unit = unitOf(index))
            return QString::fromStdString(SidebarRows::unitTooltip(*unit, store_.clock().now()));
        // The permission note leads: it is what needs attention.
        std::string description = row.tooltip;
        // The note is put in front unless the tooltip already contains it. "Note" and "Host facts"
        // become two lines, with the note first; an empty tooltip leaves the note alone without a
        // line break.
        if (!row.markTooltip.empty() && description.find(row.markTooltip) == std::string::npos)
            description = row.markTooltip + (description.empty() ? "" : "\n") + description;
        return QString::fromStdString(description);
    }
    default: return {};
    }
}

void SidebarList::toggleGroup(int index) {
    if (index < 0 || index >= static_cast<int>(rows_.size())) return;
    const SidebarRow& row = rows_[index];
    // Works on a copy of the set: insert fails when the key is already there, and then it is taken
    // out. The shell receives the whole new set through its setter.
    const auto toggle = [](std::set<std::string> set, const std::string& key) {
        if (!set.insert(key).second) set.erase(key);
        return set;
    };
    if (row.kind == Kind::hostHeader) shell_.setCollapsedHosts(toggle(shell_.collapsedHosts(), row.host));
    if (row.kind == Kind::otherTerminals) shell_.setOpenPanes(toggle(shell_.openPanes(), row.host));
    // Parents are remembered by host and name together, as in "a:build", so units with the same
    // name on two hosts open and close apart from each other.
    if (row.kind == Kind::unit && row.trailing == Trailing::children)
        shell_.setExpandedParents(toggle(shell_.expandedParents(), row.host + ":" + row.name));
}

void SidebarList::activate(int index, const QPoint& contentPoint) {
    if (index < 0 || index >= static_cast<int>(rows_.size())) return;
    // A copy and not a reference, since the calls below may lead back to setRows and replace
    // rows_.
    const SidebarRow row = rows_[index];
    const QPoint inView = contentPoint - QPoint(0, verticalScrollBar()->value());
    // partsOf works in viewport coordinates, so the content point was turned back by the scroll
    // value. The chevron answers 2 pixels beyond its box to the left and right.
    const bool onChevron = partsOf(index).chevron.adjusted(-2, 0, 2, 0).contains(inView);
    if (row.kind == Kind::otherTerminals || (onChevron && hasDisclosure(row))) {
        toggleGroup(index);
        return;
    }
    if (row.key.empty()) return;
    if (row.kind == Kind::pane) {
        // A foreign pane is selected in the panel directly and then shown, with autofocus switched
        // on beforehand; other rows with a key go through the shell's activate.
        shell_.setTerminalAutofocus(true);
        shell_.panel().select(row.key);
        shell_.show(store_);
        return;
    }
    shell_.activate(row.key, store_);
}

// A row acts on the press, not on the release. The pressed row and point are kept as well, because
// the same press may still turn into a drag in mouseMoveEvent.
void SidebarList::mousePressEvent(QMouseEvent* event) {
    pressed_ = rowAt(event->position().toPoint());
    pressPoint_ = event->position().toPoint();
    if (event->button() == Qt::LeftButton) activate(pressed_, toContent(pressPoint_));
}

void SidebarList::mouseMoveEvent(QMouseEvent* event) {
    setHover(rowAt(event->position().toPoint()));
    if ((event->buttons() & Qt::LeftButton) && pressed_ >= 0 &&
        (event->position().toPoint() - pressPoint_).manhattanLength() >= QApplication::startDragDistance()) {
        const int index = pressed_;
        // Cleared before the drag starts, because startDrag does not return until the drag is
        // over, and a later move must not start a second one for the same press.
        pressed_ = -1;
        startDrag(index);
    }
}

void SidebarList::mouseReleaseEvent(QMouseEvent*) { pressed_ = -1; }

void SidebarList::leaveEvent(QEvent* event) {
    QAbstractScrollArea::leaveEvent(event);
    setHover(-1);
}

void SidebarList::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    // The arrows of the number pad carry the keypad modifier; without it they count as plain
    // arrows.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeyboardModifiers(Qt::KeypadModifier);
    // Cmd-Up/Down (Ctrl here) jump to the first and last row: the key router leaves them to
    // the focused list.
    const bool jump = mods == Qt::ControlModifier && (key == Qt::Key_Up || key == Qt::Key_Down);
    if (MenuKeys::opensContextMenu(*event)) {
        showMenuAtRow(selectedIndex());
        return;
    }
    if (mods && !jump) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    if (key == Qt::Key_Left || key == Qt::Key_Right) {
        // When there is nothing to open or close the key goes on: stepTarget does not know Left
        // and Right, so it ends up with the base class.
        if (SidebarTree::disclose(key == Qt::Key_Right, store_, shell_)) return;
    }
    // An empty result means the key is not a stepping key and may be handled further down. A
    // result of -1 means it is one but no row can be selected, and the key is used up without
    // effect.
    if (const auto next = stepTarget(key, jump)) {
        if (*next >= 0) shell_.activate(rows_[size_t(*next)].key, store_, false);
        return;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        for (const auto& row : rows_) {
            if (row.selected && !row.key.empty()) {
                shell_.activate(row.key, store_, true);
                return;
            }
        }
    }
    QAbstractScrollArea::keyPressEvent(event);
}

std::optional<int> SidebarList::stepTarget(int key, bool jump) const {
    const bool pageKey = key == Qt::Key_PageUp || key == Qt::Key_PageDown;
    if (key != Qt::Key_Up && key != Qt::Key_Down && key != Qt::Key_Home && key != Qt::Key_End && !pageKey) {
        return std::nullopt;
    }
    // Only rows with a key are selectable: the page rows, units and panes, not headers or notices.
    std::vector<int> selectable;
    // A position in `selectable`, not in rows_; the targets below are chosen by position and
    // turned into row indices when returned.
    int current = -1;
    for (size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i].key.empty()) continue;
        if (rows_[i].selected) current = static_cast<int>(selectable.size());
        selectable.push_back(static_cast<int>(i));
    }
    if (selectable.empty()) return -1;
    const int last = static_cast<int>(selectable.size()) - 1;
    const bool forward = key == Qt::Key_Down || key == Qt::Key_End || key == Qt::Key_PageDown;
    if (jump || key == Qt::Key_Home || key == Qt::Key_End) return selectable[size_t(forward ? last : 0)];
    // With nothing selected, Down and Page Down begin at the first selectable row, and Up and Page
    // Up at the last.
    if (current < 0) return selectable[size_t(forward ? 0 : last)];
    // Arrows move by one and stop at the ends instead of wrapping round. Page keys do the same
    // while the layout does not match the rows, as their distance cannot be measured then.
    if (!pageKey || tops_.size() != rows_.size()) {
        return selectable[size_t(std::clamp(current + (forward ? 1 : -1), 0, last))];
    }
    // A page: the farthest selectable row whose distance from the selected one fits the view.
    const int from = selectable[size_t(current)];
    // In a view of 300 with a selected row 28 tall the reach is 272. From a row at 100, Page Down
    // goes to the last selectable row starting at 372 or before, so one of equal height ends at
    // 400 and both fit in one view.
    const int reach = std::max(viewport()->height() - heights_[size_t(from)], 0);
    int target = current;
    for (int i = current + (forward ? 1 : -1); i >= 0 && i <= last; i += forward ? 1 : -1) {
        if (std::abs(tops_[size_t(selectable[size_t(i)])] - tops_[size_t(from)]) > reach) break;
        target = i;
    }
    // If even the neighbour lies beyond the reach, the key still moves by one row, so paging
    // cannot get stuck; at either end it stays where it is.
    if (target == current) target = std::clamp(current + (forward ? 1 : -1), 0, last);
    return selectable[size_t(target)];
}

void SidebarList::contextMenuEvent(QContextMenuEvent* event) {
    // Asked for by a key, the menu is the selected row's, wherever the pointer rests; one already
    // open (the key press itself opened it) is not opened twice.
    if (event->reason() == QContextMenuEvent::Keyboard) {
        if (!QApplication::activePopupWidget()) showMenuAtRow(selectedIndex());
        return;
    }
    showMenu(rowAt(event->pos()), event->globalPos());
}

void SidebarList::showMenuAtRow(int index) {
    if (index < 0 || index >= static_cast<int>(rows_.size())) return;
    // Scrolls at once and not as an animation, so the rectangle read next is already the row's
    // final place. With no selected row the index is -1 and no menu opens.
    reveal(index);
    const QRect rect = drawnRect(index);
    showMenu(index, viewport()->mapToGlobal(QPoint(rect.left() + rect.height() / 2, rect.bottom())));
}

void SidebarList::showMenu(int index, const QPoint& globalPos) {
    if (index < 0 || index >= static_cast<int>(rows_.size())) return;
    const SidebarRow& row = rows_[index];
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The menu stays open after this method returns. Its actions therefore keep a guarded pointer
    // and the row's key, not the row or its index: if the list is gone nothing happens, and if the
    // row is gone showDetails gets -1 and returns.
    QPointer<SidebarList> self(this);
    if (row.kind == Kind::hostHeader) {
        PanelMenuItems::fill(menu, HostMenu::items(row.host, store_));
    } else if (const Unit* unit = unitOf(index)) {
        const std::string key = row.key;
        PanelMenuItems::fill(menu, RowMenus::unitHead(row.host, *unit, store_, shell_, [self, key] {
                                 if (self) self->showDetails(self->indexOf(key));
                             }));
        QMenu* move = menu->addMenu(QStringLiteral("Move To"));
        PanelMenuItems::fill(move, RowMenus::moveItems(row.host, row.name, store_));
        // The submenu stays in the menu but is disabled when the unit cannot be moved.
        move->setEnabled(RowMenus::canMove(isDraggable(*unit), store_));
        PanelMenuItems::fill(menu, RowMenus::unitTail(row.host, *unit, store_));
    } else if (row.kind == Kind::pane && row.pane) {
        PanelMenuItems::fill(menu, RowMenus::pane(row.host, *row.pane, store_, shell_));
        QMenu* move = menu->addMenu(QStringLiteral("Move To"));
        PanelMenuItems::fill(move, RowMenus::moveItems(row.host, paneRef(*row.pane), store_));
        move->setEnabled(RowMenus::canMove(row.pane->runtime.has_value(), store_));
        menu->addSeparator();
        const std::string key = row.key;
        menu->addAction(QStringLiteral("Details"), this, [self, key] {
            if (self) self->showDetails(self->indexOf(key));
        });
    } else if (row.kind == Kind::notice && row.icon == SidebarIcon::puzzle) {
        TolvaneStore* store = &store_;
        menu->addAction(QStringLiteral("Framework Settings…"), this, [store] {
            store->setSettingsTab("Defaults");
            store->setSettingsOverridesOpen(true);
            store->setSettingsOpen(true);
        });
    }
    // Rows such as plain notices add nothing. WA_DeleteOnClose works when a menu closes, and one
    // that was not shown does not close, so it is deleted by hand.
    if (menu->isEmpty()) {
        delete menu;
        return;
    }
    menu->popup(globalPos);
}

void SidebarList::showDetails(int index) {
    if (index < 0 || index >= static_cast<int>(rows_.size())) return;
    const SidebarRow& row = rows_[index];
    // Uses the full row and not the drawn part, so the popover is anchored at the right edge of
    // the view, level with the middle of the row.
    const QRect rect = rowRect(index).translated(0, -verticalScrollBar()->value());
    const QPoint anchor = viewport()->mapToGlobal(QPoint(rect.right(), rect.center().y()));
    if (const Unit* unit = unitOf(index)) {
        logDetails(row.key, SidebarDetails::showUnit(row.host, *unit, store_, this, anchor));
    }
    if (row.pane) SidebarDetails::showPane(*row.pane, this, anchor);
}

void SidebarList::logDetails(const std::string& key, QWidget* popover) {
    // Without debug logging, or without a popover, nothing is connected. The key is copied into
    // the handler, and having the list as context ends the connection if the list goes first.
    if (!PanelSelection::debug || !popover) return;
    PanelSelection::log()("Tolvane keys: details " + key + " open");
    // The popover is deleted when it closes.
    connect(popover, &QObject::destroyed, this,
            [key] { PanelSelection::log()("Tolvane keys: details " + key + " closed"); });
}

bool SidebarList::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int index = rowAt(help->pos());
        // A unit's tooltip is made when asked for: it is the longest text of a row and its age
        // moves on with the clock.
        const Unit* unit = unitOf(index);
        // A host's permission mark explains itself; the rest of the header explains the host.
        const bool onMark = index >= 0 && !rows_[index].markTooltip.empty() &&
                            partsOf(index).mark.adjusted(-3, -3, 3, 3).contains(help->pos());
        // The order decides which text wins: none outside the rows, then the note of the mark
        // under the pointer, then a unit's fresh text, then the row's own.
        const std::string tip = index < 0 ? std::string()
                                : onMark  ? rows_[index].markTooltip
                                : unit    ? SidebarRows::unitTooltip(*unit, store_.clock().now())
                                          : rows_[index].tooltip;
        if (!tip.empty()) {
            QToolTip::showText(help->globalPos(), plainToolTip(QString::fromStdString(tip)), viewport());
        } else {
            // Moving on to a spot without help takes away the text of the row before, which would
            // otherwise stay over the wrong row.
            QToolTip::hideText();
        }
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void SidebarList::startDrag(int index) {
    if (index < 0 || index >= static_cast<int>(rows_.size())) return;
    // A copy, because exec below runs its own event loop and setRows may replace rows_ while the
    // drag goes on.
    const SidebarRow row = rows_[index];
    if (row.kind != Kind::unit && row.kind != Kind::pane) return;
    auto* mime = new QMimeData;
    // A row that cannot be moved still starts a drag, but without text. dragEnterEvent turns that
    // away, and the store is not told of it.
    if (row.draggable) {
        const MoveSource source{row.host, row.kind == Kind::unit ? row.name : paneRef(*row.pane)};
        // Comes before exec, which blocks until the drag ends, so the check of possible hosts can
        // start while the pointer is still on its way.
        SidebarDrag::begin(store_, source);
        mime->setText(QString::fromStdString(SidebarDrag::payload(source)));
    }
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    // Returns when the button is let go. The drag object owns the mime data by then, and Qt
    // deletes the drag itself.
    const Qt::DropAction done = drag->exec(Qt::MoveAction | Qt::CopyAction);
    // A drag let go outside any host ends without a drop; its lines must not stay behind.
    if (done == Qt::IgnoreAction && row.draggable) {
        store_.setDrag(std::nullopt);
        store_.setDropChecks({});
    }
}

// A header takes any valid payload, a unit row just those from another host. A unit of host a may
// be dropped on a's header or on a unit of host b, but not on another unit of a. Pane rows,
// notices and text that decode does not know are refused.
bool SidebarList::acceptsDrop(int index, const std::string& text) const {
    if (index < 0 || index >= static_cast<int>(rows_.size())) return false;
    const SidebarRow& row = rows_[index];
    const auto source = SidebarDrag::decode(text);
    if (!source) return false;
    if (row.kind == Kind::hostHeader) return true;
    return row.kind == Kind::unit && source->host != row.host;
}

void SidebarList::dragEnterEvent(QDragEnterEvent* event) {
    // Accepts any text, since Qt sends move events only after the enter was accepted; whether the
    // row below takes the payload is decided at each move.
    if (event->mimeData()->hasText()) event->acceptProposedAction();
}

void SidebarList::dragMoveEvent(QDragMoveEvent* event) {
    const int index = rowAt(event->position().toPoint());
    if (acceptsDrop(index, event->mimeData()->text().toStdString())) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void SidebarList::dropEvent(QDropEvent* event) {
    const int index = rowAt(event->position().toPoint());
    const std::string text = event->mimeData()->text().toStdString();
    // Checked again, because the rows may have changed or scrolled under a still pointer since the
    // last move event.
    if (!acceptsDrop(index, text)) {
        event->ignore();
        return;
    }
    // acceptsDrop has just decoded the same text, so the optional is known to hold a value. The
    // host comes from the row, which makes a drop on a unit mean the host that unit is on.
    SidebarDrag::drop(store_, *SidebarDrag::decode(text), rows_[index].host);
    event->acceptProposedAction();
}

}  // namespace tolvane

#include "moc_SidebarList.cpp"
