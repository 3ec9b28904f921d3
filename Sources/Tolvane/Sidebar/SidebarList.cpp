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
#include "Tolvane/DesignSystem/Glyphs/Glyph.h"
#include "Tolvane/DesignSystem/Glyphs/Pulse.h"
#include "Tolvane/DesignSystem/Motion.h"
#include "Tolvane/DesignSystem/Painting.h"
#include "Tolvane/DesignSystem/Surfaces/TCount.h"
#include "Tolvane/DesignSystem/ThemeState.h"
#include "Tolvane/DesignSystem/ZoomState.h"
#include "Tolvane/Sidebar/HostMenu.h"
#include "Tolvane/Sidebar/RowMenus.h"
#include "Tolvane/Sidebar/SidebarDetails.h"
#include "Tolvane/Sidebar/SidebarDrag.h"
#include "Tolvane/Sidebar/SidebarTree.h"
#include "Tolvane/Store/PanelSelection.h"
#include "Tolvane/Store/ShellState.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane {

namespace {

using Kind = SidebarRow::Kind;
using Trailing = SidebarRow::Trailing;
constexpr int inset = 8;     // the list's side margins
constexpr int chevron = 20;  // the disclosure box

QFont textFont(double size, bool semibold = false) { return SidebarList::fontAt(size, semibold, false); }
QFont monoFont(double size) { return SidebarList::fontAt(size, false, true); }

QColor countColor(Tone tone) {
    if (tone == Tone::neutral) return tokenColor(P::TokenName::text3);
    return P::tone(tone).fg.resolve(drawingAppearance());
}

bool hasChevron(const SidebarRow& row) {
    return row.kind == Kind::hostHeader || row.kind == Kind::otherTerminals || row.trailing == Trailing::children;
}

// The count as a badge reads it: "99+" above 99, a trailing "+" kept.
QString countText(const std::string& text) {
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
    case SidebarIcon::spinner: p.drawArc(QRectF(centre.x() - h, centre.y() - h, side, side), 90 * 16, 270 * 16); break;
    case SidebarIcon::none: break;
    }
}

}  // namespace

QFont SidebarList::fontAt(double size, bool semibold, bool mono) {
    QFont font = mono ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : QApplication::font();
    // Design sizes are device-independent pixels, whatever the screen's dots per inch.
    const QScreen* screen = QGuiApplication::primaryScreen();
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
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setAccessibleName(QStringLiteral("Sidebar"));
    zoom_ = z();
    pulseNow_ = [] { return PulseClock::shared().now(); };
    connect(&PulseClock::shared(), &PulseClock::tick, this, &SidebarList::pulseTick);
}

SidebarList::~SidebarList() { holdPulseClock(false); }

void SidebarList::setPulseClock(std::function<double()> now) {
    pulseNow_ = std::move(now);
    pulseStart_.reset();
    findPulsing();
}

// Busy dots breathe from full to half opacity, 1.6 s each way, all in one phase.
void SidebarList::findPulsing() {
    pulsing_.clear();
    if (!Motion::reduceMotion()) {
        for (size_t i = 0; i < rows_.size(); ++i) {
            const SidebarRow& row = rows_[i];
            if (row.glyph && !row.glyphStale && pulses(*row.glyph)) pulsing_.push_back(static_cast<int>(i));
        }
    }
    if (!pulsing_.empty() && !pulseStart_) pulseStart_ = pulseNow_();
    holdPulseClock(!pulsing_.empty() && isVisible());
}

void SidebarList::holdPulseClock(bool hold) {
    if (hold == pulseHeld_) return;
    pulseHeld_ = hold;
    if (hold) PulseClock::shared().hold();
    else PulseClock::shared().release();
}

double SidebarList::dotOpacity(int index) const {
    if (!pulseStart_ || !std::binary_search(pulsing_.begin(), pulsing_.end(), index)) return 1;
    return pulseOpacity(pulseNow_() - *pulseStart_, 1.0, 0.5, 1.6);
}

int SidebarList::pulseTick() {
    const int offset = verticalScrollBar()->value();
    int painted = 0;
    for (const int i : pulsing_) {
        const QRect rect = rowRect(i).translated(0, -offset);
        if (rect.bottom() < 0 || rect.top() > viewport()->height()) continue;
        viewport()->update(rect);
        ++painted;
    }
    return painted;
}

void SidebarList::showEvent(QShowEvent* event) {
    QAbstractScrollArea::showEvent(event);
    holdPulseClock(!pulsing_.empty());
}

void SidebarList::hideEvent(QHideEvent* event) {
    QAbstractScrollArea::hideEvent(event);
    holdPulseClock(false);
}

void SidebarList::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) lineHeights_.clear();
}

int SidebarList::setRows(std::vector<SidebarRow> rows) {
    const double zoom = z();
    bool sameLayout = zoom == zoom_ && rows.size() == rows_.size();
    for (size_t i = 0; sameLayout && i < rows.size(); ++i) {
        sameLayout = rows[i].id == rows_[i].id && heightOf(rows[i]) == heights_[i];
    }
    if (!sameLayout) {
        // Rows coming or going above the view must not move what the user is looking at.
        const ScrollAnchor anchor = scrollAnchor();
        rows_ = std::move(rows);
        zoom_ = zoom;
        relayout();
        restoreScroll(anchor);
        viewport()->update();
        findPulsing();
        return static_cast<int>(rows_.size());
    }
    int changed = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i] == rows_[i]) continue;
        rows_[i] = std::move(rows[i]);
        updateRow(static_cast<int>(i));
        ++changed;
    }
    if (changed) findPulsing();
    return changed;
}

int SidebarList::heightOf(const SidebarRow& row) const {
    const double zoom = z();
    const int lines = std::max(1, row.titleLines);
    const double size = row.titleSize * zoom;
    auto line = lineHeights_.find(size);
    if (line == lineHeights_.end()) line = lineHeights_.emplace(size, QFontMetrics(textFont(size)).height()).first;
    const int text = line->second * lines + 8;
    return row.topPadding + std::max(static_cast<int>(std::lround(row.minHeight * zoom)), text);
}

SidebarList::ScrollAnchor SidebarList::scrollAnchor() const {
    ScrollAnchor anchor;
    const int top = verticalScrollBar()->value();
    if (top <= 0) return anchor;
    const int bottom = top + viewport()->height();
    for (size_t i = 0; i < rows_.size() && i < tops_.size(); ++i) {
        if (tops_[i] + heights_[i] <= top) continue;
        if (tops_[i] >= bottom) break;
        anchor.emplace_back(rows_[i].id, tops_[i] - top);
    }
    return anchor;
}

void SidebarList::restoreScroll(const ScrollAnchor& anchor) {
    for (const auto& [id, offset] : anchor) {
        for (size_t i = 0; i < rows_.size(); ++i) {
            if (rows_[i].id != id) continue;
            verticalScrollBar()->setValue(tops_[i] - offset);
            return;
        }
    }
}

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
    verticalScrollBar()->setRange(0, std::max(0, contentHeight_ - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(16);
}

QRect SidebarList::rowRect(int index) const {
    if (index < 0 || index >= static_cast<int>(rows_.size())) return {};
    return QRect(0, tops_[index], viewport()->width(), heights_[index]);
}

QPoint SidebarList::toContent(const QPoint& point) const { return point + QPoint(0, verticalScrollBar()->value()); }

int SidebarList::rowAt(const QPoint& viewportPoint) const {
    const int y = toContent(viewportPoint).y();
    const auto it = std::upper_bound(tops_.begin(), tops_.end(), y);
    if (it == tops_.begin()) return -1;
    const int index = static_cast<int>(it - tops_.begin()) - 1;
    return y < tops_[index] + heights_[index] ? index : -1;
}

int SidebarList::indexOf(const std::string& key) const {
    for (size_t i = 0; i < rows_.size(); ++i) {
        if (!key.empty() && rows_[i].key == key) return static_cast<int>(i);
    }
    return -1;
}

const Unit* SidebarList::unitOf(int index) const {
    if (index < 0 || index >= static_cast<int>(rows_.size())) return nullptr;
    const SidebarRow& row = rows_[index];
    return row.kind == Kind::unit ? store_.unit(row.host, row.name) : nullptr;
}

void SidebarList::updateRow(int index) {
    viewport()->update(rowRect(index).translated(0, -verticalScrollBar()->value()));
}

void SidebarList::scrollTo(const std::string& key) {
    const int index = indexOf(key);
    if (index < 0) return;
    const QRect rect = rowRect(index);
    QScrollBar* bar = verticalScrollBar();
    int target = bar->value();
    if (rect.top() < target) target = rect.top();
    if (rect.bottom() > target + viewport()->height()) target = rect.bottom() - viewport()->height() + 1;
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
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void SidebarList::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

void SidebarList::paintEvent(QPaintEvent* event) {
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    const int offset = verticalScrollBar()->value();
    const QRect dirty = event->rect().translated(0, offset);
    auto it = std::upper_bound(tops_.begin(), tops_.end(), dirty.top());
    size_t first = it == tops_.begin() ? 0 : static_cast<size_t>(it - tops_.begin()) - 1;
    for (size_t i = first; i < rows_.size() && tops_[i] <= dirty.bottom(); ++i) {
        const int index = static_cast<int>(i);
        paintRow(p, rows_[i], rowRect(index).translated(0, -offset), index == hover_, dotOpacity(index));
    }
}

void SidebarList::paintRow(QPainter& p, const SidebarRow& row, const QRect& whole, bool hovered,
                           double dotAlpha) const {
    const double zoom = z();
    const QRect rect = whole.adjusted(inset, row.topPadding, -inset, 0);
    p.save();
    p.setOpacity(row.opacity);
    const bool hoverLook = !row.key.empty() || row.kind == Kind::otherTerminals;
    if (row.selected) {
        fillRounded(p, rect, 7, tokenColor(P::TokenName::active));
    } else if (hovered && hoverLook) {
        fillRounded(p, rect, 7, tokenColor(P::TokenName::hover));
    }
    QRect content = rect.adjusted(8 + row.indent, 0, -8, 0);
    const double mid = content.center().y() + 0.5;
    if (row.glyph) {
        QColor dot = color(*row.glyph);
        if (row.glyphStale) dot.setAlphaF(0.45);
        else dot.setAlphaF(dotAlpha);
        p.setPen(Qt::NoPen);
        p.setBrush(dot);
        p.drawEllipse(QPointF(content.left() + 8, mid), 3, 3);
        content.setLeft(content.left() + 16 + 8);
    } else if (row.icon != SidebarIcon::none) {
        paintIcon(p, row.icon, QPointF(content.left() + 6, mid), 11 * zoom, tokenColor(row.titleColor));
        content.setLeft(content.left() + 12 + 6);
    }
    // The trailing edge, right to left.
    int right = content.right();
    if (hasChevron(row)) {
        const QPointF centre(right - chevron / 2.0 + 1, mid);
        paintGlyph(p, row.open ? Glyph::chevronDown : Glyph::chevronRight, centre, 9 * zoom,
                   tokenColor(P::TokenName::text3), 1.4);
        right -= chevron + 2;
    }
    QString trailing;
    QFont trailingFont = textFont(11 * zoom);
    QColor trailingColor = tokenColor(row.trailingColor);
    switch (row.trailing) {
    case Trailing::count:
    case Trailing::attention:
        trailing = countText(row.trailingText);
        trailingFont = monoFont(11 * zoom);
        trailingColor = countColor(row.countTone);
        break;
    case Trailing::children:
    case Trailing::age:
        trailing = QString::fromStdString(row.trailingText);
        trailingFont = monoFont(11 * zoom);
        break;
    case Trailing::mode:
        if (row.trailingText.empty()) {
            p.setPen(Qt::NoPen);
            p.setBrush(trailingColor);
            p.drawEllipse(QPointF(right - 4, mid), 2, 2);
            right -= 10;
        }
        [[fallthrough]];
    default: trailing = QString::fromStdString(row.trailingText);
    }
    if (!trailing.isEmpty()) {
        p.setFont(trailingFont);
        p.setPen(trailingColor);
        const int width = QFontMetrics(trailingFont).horizontalAdvance(trailing);
        const int box = row.trailing == Trailing::age ? std::max(width, static_cast<int>(28 * zoom)) : width;
        p.drawText(QRect(right - box, rect.top(), box, rect.height()), Qt::AlignRight | Qt::AlignVCenter, trailing);
        right -= box + (row.trailing == Trailing::status || row.trailing == Trailing::phase ? 4 : 6);
    }
    const QFont font = textFont(row.titleSize * zoom, row.titleSemibold);
    p.setFont(font);
    p.setPen(tokenColor(row.titleColor));
    const QRect titleRect(content.left(), rect.top(), std::max(0, right - content.left()), rect.height());
    const QString title = QString::fromStdString(row.title);
    if (row.titleLines > 1) {
        p.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, title);
    } else {
        p.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(font).elidedText(title, Qt::ElideRight, titleRect.width()));
    }
    p.restore();
}

void SidebarList::activate(int index, const QPoint& contentPoint) {
    if (index < 0 || index >= static_cast<int>(rows_.size())) return;
    const SidebarRow row = rows_[index];
    const auto toggle = [](std::set<std::string> set, const std::string& key) {
        if (!set.insert(key).second) set.erase(key);
        return set;
    };
    const bool onChevron = contentPoint.x() >= viewport()->width() - inset - 8 - chevron - 4;
    if (row.kind == Kind::hostHeader) {
        if (onChevron) shell_.setCollapsedHosts(toggle(shell_.collapsedHosts(), row.host));
        return;
    }
    if (row.kind == Kind::otherTerminals) {
        shell_.setOpenPanes(toggle(shell_.openPanes(), row.host));
        return;
    }
    if (row.trailing == Trailing::children && onChevron && row.kind == Kind::unit) {
        shell_.setExpandedParents(toggle(shell_.expandedParents(), row.host + ":" + row.name));
        return;
    }
    if (row.key.empty()) return;
    if (row.kind == Kind::pane) {
        shell_.setTerminalAutofocus(true);
        shell_.panel().select(row.key);
        shell_.show(store_);
        return;
    }
    shell_.activate(row.key, store_);
}

void SidebarList::mousePressEvent(QMouseEvent* event) {
    pressed_ = rowAt(event->position().toPoint());
    pressPoint_ = event->position().toPoint();
    if (event->button() == Qt::LeftButton) activate(pressed_, toContent(pressPoint_));
}

void SidebarList::mouseMoveEvent(QMouseEvent* event) {
    const int index = rowAt(event->position().toPoint());
    if (index != hover_) {
        const int old = hover_;
        hover_ = index;
        updateRow(old);
        updateRow(index);
    }
    if ((event->buttons() & Qt::LeftButton) && pressed_ >= 0 &&
        (event->position().toPoint() - pressPoint_).manhattanLength() >= QApplication::startDragDistance()) {
        const int index = pressed_;
        pressed_ = -1;
        startDrag(index);
    }
}

void SidebarList::mouseReleaseEvent(QMouseEvent*) { pressed_ = -1; }

void SidebarList::leaveEvent(QEvent* event) {
    QAbstractScrollArea::leaveEvent(event);
    const int old = hover_;
    hover_ = -1;
    updateRow(old);
}

void SidebarList::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeyboardModifiers(Qt::KeypadModifier);
    // Cmd-Up/Down (Ctrl here) jump to the first and last row: the key router leaves them to
    // the focused list.
    const bool jump = mods == Qt::ControlModifier && (key == Qt::Key_Up || key == Qt::Key_Down);
    if (mods && !jump) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    if (key == Qt::Key_Left || key == Qt::Key_Right) {
        if (SidebarTree::disclose(key == Qt::Key_Right, store_, shell_)) return;
    }
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
        std::vector<int> selectable;
        int current = -1;
        for (size_t i = 0; i < rows_.size(); ++i) {
            if (rows_[i].key.empty()) continue;
            if (rows_[i].selected) current = static_cast<int>(selectable.size());
            selectable.push_back(static_cast<int>(i));
        }
        if (selectable.empty()) return;
        const int step = key == Qt::Key_Down ? 1 : -1;
        const int last = static_cast<int>(selectable.size()) - 1;
        int next = current < 0 ? (step > 0 ? 0 : last) : std::clamp(current + step, 0, last);
        if (jump) next = step > 0 ? last : 0;
        shell_.activate(rows_[selectable[next]].key, store_, false);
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

void SidebarList::contextMenuEvent(QContextMenuEvent* event) { showMenu(rowAt(event->pos()), event->globalPos()); }

void SidebarList::showMenu(int index, const QPoint& globalPos) {
    if (index < 0 || index >= static_cast<int>(rows_.size())) return;
    const SidebarRow& row = rows_[index];
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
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
    if (menu->isEmpty()) {
        delete menu;
        return;
    }
    menu->popup(globalPos);
}

void SidebarList::showDetails(int index) {
    if (index < 0 || index >= static_cast<int>(rows_.size())) return;
    const SidebarRow& row = rows_[index];
    const QRect rect = rowRect(index).translated(0, -verticalScrollBar()->value());
    const QPoint anchor = viewport()->mapToGlobal(QPoint(rect.right(), rect.center().y()));
    if (const Unit* unit = unitOf(index)) {
        logDetails(row.key, SidebarDetails::showUnit(row.host, *unit, store_, this, anchor));
    }
    if (row.pane) SidebarDetails::showPane(*row.pane, this, anchor);
}

void SidebarList::logDetails(const std::string& key, QWidget* popover) {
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
        const std::string tip = index < 0 ? std::string()
                                : unit    ? SidebarRows::unitTooltip(*unit, store_.clock().now())
                                          : rows_[index].tooltip;
        if (!tip.empty()) {
            QToolTip::showText(help->globalPos(), QString::fromStdString(tip), viewport());
        } else {
            QToolTip::hideText();
        }
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void SidebarList::startDrag(int index) {
    if (index < 0 || index >= static_cast<int>(rows_.size())) return;
    const SidebarRow row = rows_[index];
    if (row.kind != Kind::unit && row.kind != Kind::pane) return;
    auto* mime = new QMimeData;
    if (row.draggable) {
        const MoveSource source{row.host, row.kind == Kind::unit ? row.name : paneRef(*row.pane)};
        SidebarDrag::begin(store_, source);
        mime->setText(QString::fromStdString(SidebarDrag::payload(source)));
    }
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    const Qt::DropAction done = drag->exec(Qt::MoveAction | Qt::CopyAction);
    // A drag let go outside any host ends without a drop; its lines must not stay behind.
    if (done == Qt::IgnoreAction && row.draggable) {
        store_.setDrag(std::nullopt);
        store_.setDropChecks({});
    }
}

bool SidebarList::acceptsDrop(int index, const std::string& text) const {
    if (index < 0 || index >= static_cast<int>(rows_.size())) return false;
    const SidebarRow& row = rows_[index];
    const auto source = SidebarDrag::decode(text);
    if (!source) return false;
    if (row.kind == Kind::hostHeader) return true;
    return row.kind == Kind::unit && source->host != row.host;
}

void SidebarList::dragEnterEvent(QDragEnterEvent* event) {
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
    if (!acceptsDrop(index, text)) {
        event->ignore();
        return;
    }
    SidebarDrag::drop(store_, *SidebarDrag::decode(text), rows_[index].host);
    event->acceptProposedAction();
}

}  // namespace tolvane
