/*
 * Shows a conversation as a scrolling list that keeps widgets only for the rows near the view.
 * Changes of the chat, the store, the find or the zoom lead to rebuild, which lists the entries,
 * or straight to relayout, which gives each one a top and a height from the cache or an estimate.
 * Then place creates and measures the rows near the view, corrects the positions and updates the
 * scroll state. Rows, cached heights and folding are all kept by entry id, so they outlast a new
 * list of entries. The history's browsing flag decides whether the list follows new messages or
 * stays where the reader is.
 */
#include "Tolvane/Chat/TranscriptList.h"

#include <QApplication>
#include <QCoroTimer>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>

#include "Tolvane/Chat/ChatPaneModel.h"
#include "Tolvane/Chat/ChatStyle.h"
#include "Tolvane/Conversation/ChatSession.h"
#include "Tolvane/DesignSystem/Controls/KeyCap.h"
#include "Tolvane/DesignSystem/Controls/TButton.h"
#include "Tolvane/DesignSystem/Controls/TText.h"
#include "Tolvane/DesignSystem/ZoomState.h"
#include "Tolvane/Keyboard/ShellNotifications.h"
#include "Tolvane/Store/PanelSelection.h"
#include "Tolvane/Store/ShellState.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane {

namespace {

// The cap includes the padding on both sides, so a row is at most 720 - 56 = 664 wide.
constexpr double maxWidth = 720;
constexpr double sidePad = 28;
constexpr double topPad = 28;
constexpr double bottomPad = 12;
constexpr double scrollerTop = 1;
// Wheel and key scrolling have no end event; this long without another one counts as the end.
constexpr int userIdleMs = 180;

// Tool and thinking rows sit close to what follows. At zoom 1.25 the gaps are 7.5, 10 and 30; an
// event without a kind gets the widest.
double padBelow(const TranscriptEvent& event, double z) {
    const std::string kind = event.kind.value_or("");
    if (kind == "tool") return 6 * z;
    if (kind == "thinking") return 8 * z;
    return 24 * z;
}

// A row of the list that is not an event: the earlier button, a state text, the sentinel.
class PlainRow : public QWidget {
public:
    explicit PlainRow(QWidget* parent = nullptr) : QWidget(parent) {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
    }
    // The cast holds because the constructor installs a QVBoxLayout.
    QVBoxLayout* column() const { return static_cast<QVBoxLayout*>(layout()); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        const int h = layout()->totalHeightForWidth(width);
        // The layout answers -1 when nothing in it depends on the width; its size hint serves
        // then.
        return h >= 0 ? h : layout()->totalSizeHint().height();
    }
};

// Lets a text that is not in the history be shown by the same row widget as an event.
TranscriptEvent synthetic(std::string id, std::string kind, std::string text) {
    TranscriptEvent e;
    e.id = std::move(id);
    e.kind = std::move(kind);
    e.text = std::move(text);
    return e;
}

}  // namespace

// With 1000 of content and 400 visible, an offset of 553 leaves 47 below and counts as the bottom,
// while 552 leaves 48 and does not. Content shorter than the view is at top and bottom at once.
ChatScrollGeometry ChatScrollGeometry::of(double offset, double visible, double content) {
    return {offset, content - (offset + visible) < 48, offset < 50};
}

TranscriptList::TranscriptList(TermTarget term, ChatSession& chat, TolvaneStore& store, QWidget* parent)
    : QAbstractScrollArea(parent), term_(std::move(term)), chat_(&chat), store_(&store) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
    setFocusPolicy(Qt::StrongFocus);
    // A focus stop of its own (it scrolls by keys): a reader hears what it holds.
    setAccessibleName(QStringLiteral("Messages"));
    // Each wheel or key event starts the timer anew, so a run of them counts as one scroll.
    idle_.setSingleShot(true);
    idle_.setInterval(userIdleMs);
    connect(&idle_, &QTimer::timeout, this, [this] { setUserScrolling(false); });
    // A row control that takes the keys (Tab onto "Earlier messages" above the view) scrolls
    // into view with its row.
    // After the focus change: scrolling places the rows anew, and the others told of the change
    // still hold the widget.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (!now || !viewport()->isAncestorOf(now)) return;
        QTimer::singleShot(0, this, [this, focused = QPointer<QWidget>(now)] {
            // The widget may have been deleted with its row, or have lost the focus, before this
            // runs.
            if (!focused || !focused->hasFocus()) return;
            for (const auto& [id, row] : live_) {
                if (row != focused && !row->isAncestorOf(focused)) continue;
                const QRect in(focused->mapTo(viewport(), QPoint()), focused->size());
                if (in.top() < 0) scrollTo(id, Anchor::top);
                else if (in.bottom() >= viewport()->height()) scrollTo(id, Anchor::bottom);
                // Scrolling replaces live_, the map this loop walks, so the loop has to end here.
                return;
            }
        });
    });
    connect(verticalScrollBar(), &QScrollBar::sliderPressed, this, [this] { setUserScrolling(true); });
    connect(verticalScrollBar(), &QScrollBar::sliderReleased, this, [this] { setUserScrolling(false); });
    connect(&chat.history(), &ChatHistory::changed, this, [this] { historyChanged(); });
    connect(&chat.find(), &ConversationFind::changed, this, [this] { findChanged(); });
    connect(&chat, &ChatSession::changed, this, [this](ChatSession::Field field) {
        using F = ChatSession::Field;
        if (field == F::loading || field == F::paging || field == F::interruptNotice || field == F::failure ||
            field == F::unavailable || field == F::contextSession) {
            rebuild();
        }
    });
    connect(&store, &TolvaneStore::changed, this, [this](TolvaneStore::Field field) {
        using F = TolvaneStore::Field;
        // Frames of other hosts do not touch this conversation.
        if (field == F::frames && store_) {
            // The revision is kept per host, which lets frames from elsewhere be dropped before
            // any further work.
            const auto revision = store_->frameRevision(term_.host);
            if (revision == frameRevision_) return;
            frameRevision_ = revision;
            // Most frames of the host change other units: the rows stay as they are.
            const auto state = frameState();
            // While the first message is awaited the list is rebuilt even if the pair is the same,
            // because the state row takes its text from the store's sessions.
            if (state == shownFrameState_ && !state.second) return;
        }
        if (field == F::sessions || field == F::takenOver || field == F::frames || field == F::chatPreviewExpanded) {
            rebuild();
        }
    });
    connect(&ZoomState::shared(), &ZoomState::levelChanged, this, [this] { zoomChanged(); });
    connect(&ShellNotifications::shared(), &ShellNotifications::tolvaneChatAction, this,
            [this](ShortcutID id) { chatAction(static_cast<int>(id)); });
    // A child of the list and not of the viewport, so it stays in place while the rows scroll.
    jump_ = new TButton(
        QStringLiteral("Jump to latest"), {TButtonKind::secondary, TButtonSize::sm}, [this] { latestTask(); }, this);
    jump_->hide();
    // Noted before the signals can arrive, so that only later revisions count as new.
    historyRevision_ = chat.history().revision();
    findRevision_ = chat.find().revision();
    rebuild();
    // The workspace opens the conversation; the strip's queue is reconciled once on screen.
    scrollToBottomEdge();
}

TranscriptList::~TranscriptList() = default;

bool TranscriptList::selected() const { return store_ && store_->terminal() && store_->terminal()->id() == term_.id(); }

bool TranscriptList::expanded(const std::string& id) const {
    const auto it = expanded_.find(id);
    // A choice made by the user wins over the row's default, and it stays when the entries are
    // rebuilt.
    if (it != expanded_.end()) return it->second;
    const auto index = entryIndex(id);
    if (!index) return false;
    const auto in = inputs(entries_[*index]);
    return in && ChatEventRow::initiallyExpanded(*in);
}

void TranscriptList::toggle(const std::string& id) {
    // The right side is evaluated first, so a row never toggled before still answers with its
    // default and not with the new map element.
    expanded_[id] = !expanded(id);
    relayout();
}

// ---- Entries ----

std::pair<bool, bool> TranscriptList::frameState() const {
    if (!chat_ || !store_) return {false, false};
    // The parts of the state that a frame can change and the rows depend on; the store's handler
    // compares them with the pair noted at the last rebuild.
    return {store_->canCompose(term_), chat_->awaitingFirst(term_, *store_)};
}

void TranscriptList::rebuild() {
    if (!chat_ || !store_) return;
    using K = Entry::Kind;
    // Noted with the entries it belongs to, so the next frame is compared with what is on screen.
    shownFrameState_ = frameState();
    const double z = ChatStyle::zoom();
    entries_.clear();
    auto& chat = *chat_;
    const auto& history = chat.history();
    if (history.before()) entries_.push_back({K::earlier, "earlier-messages", -1, 0});
    // Always present, even when it has nothing to say; makeRow decides what it holds.
    entries_.push_back({K::state, "chat-state", -1, 0});
    const auto& items = history.items();
    for (size_t i = 0; i < items.size(); ++i) {
        // The position is only a shortcut to the item; the id is what identifies it.
        entries_.push_back({K::item, items[i].id(), static_cast<int>(i), padBelow(items[i].event, z)});
    }
    if (chat.interruptNotice()) entries_.push_back({K::interrupt, "interrupt-notice", -1, 12});
    // A row of height 1 that gives following and zooming an id to scroll to at the end of the
    // list.
    entries_.push_back({K::bottom, "chat-bottom", -1, 0});
    relayout();
}

std::optional<size_t> TranscriptList::entryIndex(const std::string& id) const {
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].id == id) return i;
    }
    return std::nullopt;
}

std::optional<ChatRowInputs> TranscriptList::inputs(const Entry& entry) const {
    if (!chat_ || !store_) return std::nullopt;
    auto& chat = *chat_;
    auto& find = chat.find();
    if (entry.kind == Entry::Kind::interrupt) {
        return ChatRowInputs{
            ChatItem(synthetic("interrupt-notice", "notice", chat.interruptNotice().value_or("")), nullptr), false,
            QString(), std::nullopt};
    }
    const ChatItem* shown = item(entry);
    // No inputs means the entry is not drawn as an event, and makeRow builds a plain row for it.
    if (!shown) return std::nullopt;
    ChatRowInputs in{*shown, store_->chatPreviewExpanded(), QString(), std::nullopt};
    // The query becomes part of every item's inputs, so editing it or closing the find makes the
    // cached heights invalid. The current match goes only to its own event, so stepping through
    // matches remakes just the rows it leaves and enters.
    if (find.open()) {
        in.findQuery = QString::fromStdString(find.query());
        if (auto current = find.current(); current && current->event == shown->id()) in.currentMatch = current->range;
    }
    return in;
}

int TranscriptList::contentWidth() const {
    const double available = std::min<double>(viewport()->width(), maxWidth);
    // A viewport of 900 gives 720 - 56 = 664; one of 80 would give 24 and gets 40.
    return std::max(40, static_cast<int>(available - 2 * sidePad));
}

// The item an entry shows, found by its event id: a layout can come between a change of the
// history and the rebuild of the entries, and the position noted then may hold another event
// by now, or none.
const ChatItem* TranscriptList::item(const Entry& entry) const {
    if (!chat_ || entry.kind != Entry::Kind::item) return nullptr;
    const auto& items = chat_->history().items();
    if (entry.item >= 0 && static_cast<size_t>(entry.item) < items.size() &&
        items[static_cast<size_t>(entry.item)].id() == entry.id) {
        // Points into the history's own items, so it must not be kept across a change of the
        // history.
        return &items[static_cast<size_t>(entry.item)];
    }
    const auto index = chat_->history().index(entry.id);
    return index && *index < items.size() ? &items[*index] : nullptr;
}

double TranscriptList::estimate(const Entry& entry) const {
    if (entry.kind == Entry::Kind::bottom) return 1;
    const ChatItem* shown = item(entry);
    if (!shown) return 40;
    const auto& e = shown->event;
    const double z = ChatStyle::zoom();
    const std::string kind = e.kind.value_or("");
    if (kind == "tool" || kind == "thinking") {
        // The entry is at hand: no search of the list for it (opening a long page asked for
        // each row's position again, quadratic in the rows).
        const auto open = expanded_.find(entry.id);
        const bool shown = open != expanded_.end() ? open->second : ChatEventRow::initiallyExpanded(*inputs(entry));
        // A folded row is about one line high, however long its text is.
        if (!shown) return 36 * z;
    }
    const double chars = static_cast<double>(e.text ? e.text->size() : 0);
    // At zoom 1 and a width of 664 a line holds about 88.5 characters. A text of 200 without line
    // breaks then gives 3 + 1 lines of 19, which is 76, or 100 for a user message. Size counts
    // bytes, so text beyond ASCII is guessed taller.
    const double perLine = std::max(20.0, contentWidth() / (7.5 * z));
    const double newlines = e.text ? static_cast<double>(std::count(e.text->begin(), e.text->end(), '\n')) : 0;
    return (std::ceil(chars / perLine) + newlines + 1) * 19 * z + (kind == "user" ? 24 : 0);
}

// Heights come from the cache when the row's width and inputs are unchanged, else from an
// estimate until the row is shown and measured.
void TranscriptList::relayout() {
    if (!chat_) return;
    const int width = contentWidth();
    tops_.assign(entries_.size(), 0);
    heights_.assign(entries_.size(), 0);
    double y = scrollerTop + topPad;
    for (size_t i = 0; i < entries_.size(); ++i) {
        const auto& entry = entries_[i];
        double h = -1;
        // A height measured at another width says nothing about this one.
        if (const auto it = cache_.find(entry.id); it != cache_.end() && it->second.width == width) {
            const auto in = inputs(entry);
            const bool same =
                entry.kind == Entry::Kind::item || entry.kind == Entry::Kind::interrupt
                    ? in && it->second.inputs && *it->second.inputs == *in && it->second.expanded == expanded(entry.id)
                    : true;  // other rows are rebuilt when shown; their last height is the best guess
            if (same) h = it->second.height;
        }
        if (h < 0) h = estimate(entry);
        tops_[i] = y;
        heights_[i] = h;
        y += h + entry.below;
    }
    // Must be set before place, which derives the scroll range from it.
    total_ = y + bottomPad;
    place();
}

// Rows become children of the viewport but are neither placed nor shown here; place does both
// after measuring them.
QWidget* TranscriptList::makeRow(const Entry& entry) {
    using K = Entry::Kind;
    auto& chat = *chat_;
    if (auto found = inputs(entry)) {
        auto in = std::move(*found);
        ChatRowHooks hooks;
        hooks.expanded = expanded(entry.id);
        // The hooks outlive this call, and the entry may be gone by then after a rebuild, so they
        // hold a copy of the id and a guarded pointer to the list.
        const std::string id = entry.id;
        QPointer<TranscriptList> self(this);
        hooks.toggle = [self, id] {
            // Deferred because toggling lays the list out again, which deletes the very row whose
            // hook is running.
            if (self) QTimer::singleShot(0, self, [self, id] { self->toggle(id); });
        };
        hooks.selectTool = [self, id] {
            if (self && self->chat_) self->chat_->setSelectedToolID(id);
        };
        hooks.toolFocusChanged = [self, id](bool focused) {
            ShellState::shared().setChatToolFocused(focused);
            // Losing the focus leaves the selected tool as it is, so the toggle shortcut still has
            // a target.
            if (focused && self && self->chat_) self->chat_->setSelectedToolID(id);
        };
        // Copied out before the inputs are moved into the row below.
        const TranscriptEvent event = in.item.event;
        hooks.onFull = [self, event] {
            if (self) self->fullTask(event);
        };
        return new ChatEventRow(std::move(in), std::move(hooks), viewport());
    }
    auto* row = new PlainRow(viewport());
    auto* column = row->column();
    if (entry.kind == K::earlier) {
        TButton::Options options{TButtonKind::quiet, TButtonSize::sm};
        options.help = KeyCap::help(QStringLiteral("Earlier history"), ChatStyle::chord(ShortcutID::chatEarlier));
        auto* button =
            new TButton(chat.paging() ? QStringLiteral("Loading earlier…") : QStringLiteral("Earlier messages"),
                        options, [this] { page(); });
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        column->addWidget(button);
        // Remembers which label the button was made with; place compares it to decide whether to
        // make the row again.
        row->setProperty("paging", chat.paging());
    } else if (entry.kind == K::state) {
        const auto& sessions = store_->sessions();
        const auto launch = sessions.find(term_.id());
        const bool first = chat.awaitingFirst(term_, *store_) && launch != sessions.end() && launch->second &&
                           !launch->second->pendingText.empty();
        // The pending first message comes before the loading text, and that before the invitation.
        // If none of them applies, as after a failure, the row stays empty.
        if (first) {
            ChatRowInputs in{ChatItem(synthetic("first-message", "user", launch->second->pendingText), nullptr), false,
                             QString(), std::nullopt};
            column->addWidget(new ChatEventRow(std::move(in), {}));
            column->addWidget(new TText(QStringLiteral("Starting…"), TType::caption, P::TokenName::text3));
        } else if (chat.loading()) {
            column->addSpacing(32);
            column->addWidget(new TText(QStringLiteral("Loading conversation…"), TType::small, P::TokenName::text3));
        } else if (store_->canCompose(term_) && chat.history().items().empty() && !chat.failure() &&
                   !chat.unavailable()) {
            column->addSpacing(32);
            auto* empty = new QWidget;
            empty->setMinimumHeight(200);
            auto* stack = new QVBoxLayout(empty);
            stack->setSpacing(8);
            stack->addStretch(1);
            auto* title = new QLabel(QStringLiteral("What shall we work on?"));
            title->setFont(ChatStyle::font(22 * ChatStyle::zoom(), QFont::Medium));
            QPalette palette = title->palette();
            palette.setColor(QPalette::WindowText, ChatStyle::color(P::TokenName::text));
            title->setPalette(palette);
            stack->addWidget(title);
            stack->addWidget(
                new TText(QStringLiteral("Send a message to get started."), TType::body, P::TokenName::text3));
            stack->addStretch(1);
            column->addWidget(empty);
        }
    }
    return row;
}

// Creates the rows in view (and a screen's worth around them), measures them, and drops the rest.
void TranscriptList::place() {
    // Changing the scroll bar below calls scrollContentsBy, which calls place again; the flag
    // turns those inner calls away.
    if (placing_ || !chat_) return;
    placing_ = true;
    const int width = contentWidth();
    const double x =
        std::max(0.0, (viewport()->width() - std::min<double>(viewport()->width(), maxWidth)) / 2) + sidePad;
    // Following keeps the bottom edge; otherwise rows measured above the view keep what is shown.
    const bool follow = !chat_->history().browsing() && !userScrolling_ &&
                        verticalScrollBar()->value() >= verticalScrollBar()->maximum() - 48;
    // Measured heights can differ from the estimates and bring other rows into range, so this
    // repeats until nothing moves, at most four times.
    bool changed = true;
    for (int pass = 0; pass < 4 && changed; ++pass) {
        changed = false;
        const double visible = viewport()->height();
        // Changing the range can change the bar's value as well as its maximum, which is why
        // follow was worked out before this.
        verticalScrollBar()->setRange(0, std::max(0, static_cast<int>(std::ceil(total_ - visible))));
        verticalScrollBar()->setPageStep(static_cast<int>(visible));
        verticalScrollBar()->setSingleStep(40);
        const double offset = verticalScrollBar()->value();
        // Half a screen is kept ready on either side: a view of 600 at offset 1000 covers 700 to
        // 1900.
        const double from = offset - visible / 2;
        const double to = offset + visible * 1.5;
        std::unordered_map<std::string, QWidget*> keep;
        double shiftAbove = 0;
        for (size_t i = 0; i < entries_.size(); ++i) {
            if (tops_[i] + heights_[i] < from || tops_[i] > to) continue;
            const auto& entry = entries_[i];
            const auto in = inputs(entry);
            auto& cached = cache_[entry.id];
            // The state row is always made again, since its text depends on things that its inputs
            // do not hold.
            bool stale = (in && !(cached.inputs && *cached.inputs == *in)) || cached.expanded != expanded(entry.id) ||
                         entry.kind == Entry::Kind::state;
            QWidget* row = nullptr;
            if (auto it = live_.find(entry.id); it != live_.end()) {
                row = it->second;
                // Taken out of the old map, so that what is left there after the loop is exactly
                // the rows out of range.
                live_.erase(it);
                // "Earlier messages" is made again only when its label changes: the user may be
                // on its button, scrolling.
                if (entry.kind == Entry::Kind::earlier)
                    stale = !chat_ || row->property("paging").toBool() != chat_->paging();
                if (stale || cached.width != width) {
                    delete row;
                    row = nullptr;
                }
            }
            if (!row) {
                row = makeRow(entry);
                const int h = entry.kind == Entry::Kind::bottom ? 1 : row->heightForWidth(width);
                if (in) cached.inputs = *in;
                cached.expanded = expanded(entry.id);
                cached.width = width;
                if (h != cached.height || std::abs(h - heights_[i]) > 0.5) {
                    // A row that starts above the view and turns out 120 high instead of 76 pushes
                    // the content down by 44; the offset later grows by the same amount, so what
                    // is being read stays put.
                    if (tops_[i] < offset) shiftAbove += h - heights_[i];
                    changed = changed || std::abs(h - heights_[i]) > 0.5;
                }
                cached.height = h;
            }
            keep[entry.id] = row;
        }
        // These rows lie outside the range; their heights stay in the cache for when they come
        // back.
        for (auto& [id, row] : live_) delete row;
        live_ = std::move(keep);
        if (changed) {
            double y = scrollerTop + topPad;
            for (size_t i = 0; i < entries_.size(); ++i) {
                const auto it = cache_.find(entries_[i].id);
                // Only the rows alive now take their measured height here; the others keep what
                // relayout gave them.
                if (it != cache_.end() && it->second.width == width && live_.contains(entries_[i].id)) {
                    heights_[i] = it->second.height;
                }
                tops_[i] = y;
                y += heights_[i] + entries_[i].below;
            }
            total_ = y + bottomPad;
            verticalScrollBar()->setRange(0, std::max(0, static_cast<int>(std::ceil(total_ - visible))));
            // Either the bottom edge or the content in view is held, never both.
            if (follow) {
                verticalScrollBar()->setValue(verticalScrollBar()->maximum());
            } else if (std::abs(shiftAbove) > 0.5) {
                verticalScrollBar()->setValue(static_cast<int>(std::round(offset + shiftAbove)));
            }
        }
    }
    const double offset = verticalScrollBar()->value();
    for (size_t i = 0; i < entries_.size(); ++i) {
        const auto it = live_.find(entries_[i].id);
        if (it == live_.end()) continue;
        // Tops are in content coordinates; taking off the offset turns them into viewport
        // coordinates.
        it->second->setGeometry(static_cast<int>(x), static_cast<int>(tops_[i] - offset), width,
                                static_cast<int>(heights_[i]));
        it->second->show();
    }
    // Cleared before the updates, because they can start browsing or paging, and a layout that
    // follows from that must not be turned away.
    placing_ = false;
    updateGeometryState();
    updateVisible();
    updateJump();
}

// ---- Scrolling ----

void TranscriptList::scrollContentsBy(int, int) { place(); }

void TranscriptList::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // A new width makes the cached heights invalid, so the old offset no longer marks the end; a
    // list that follows is taken back there afterwards.
    const bool follow = chat_ && !chat_->history().browsing();
    relayout();
    if (follow) scrollToBottomEdge();
}

void TranscriptList::wheelEvent(QWheelEvent* event) {
    // Set before the base class moves the bar: that move runs place, and updateGeometryState then
    // asks whether the user is scrolling.
    setUserScrolling(true);
    idle_.start();
    QAbstractScrollArea::wheelEvent(event);
}

void TranscriptList::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
        // These keys move the bar in the base class, so as with the wheel the flag has to come
        // first.
        setUserScrolling(true);
        idle_.start();
        break;
    default: break;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

// The rows are child widgets and paint themselves.
void TranscriptList::paintEvent(QPaintEvent*) {}

void TranscriptList::setUserScrolling(bool scrolling) {
    userScrolling_ = scrolling;
    if (scrolling || !chat_) return;
    // At rest at the bottom with nothing pending: following resumes.
    auto& history = chat_->history();
    // With messages still pending the list goes on browsing, even at the bottom.
    if (atBottom_ && history.pending() == 0 && history.browsing()) history.setBrowsing(false);
}

void TranscriptList::updateGeometryState() {
    if (!chat_) return;
    const auto next = ChatScrollGeometry::of(verticalScrollBar()->value(), viewport()->height(), total_);
    // Place runs often; without this check the transitions below would be weighed again when
    // nothing has moved.
    if (next == geometry_) return;
    const auto old = geometry_;
    geometry_ = next;
    atBottom_ = next.bottom;
    auto& history = chat_->history();
    // Only an upward scroll by the user stops following, not an offset moved by the layout. From
    // 1000, an offset of 998 is still within the tolerance and 997 is not.
    if (userScrolling_ && next.offset < old.offset - 2 && !next.bottom && !history.browsing()) {
        history.setBrowsing(true);
    }
    // Asks for older messages on entering the top zone, not while resting in it, so one scroll to
    // the top does not ask over and over.
    if (next.top && !old.top && userScrolling_ && history.browsing()) page();
}

void TranscriptList::updateVisible() {
    if (!chat_) return;
    const double offset = verticalScrollBar()->value();
    const double visible = viewport()->height();
    std::vector<std::string> set;
    std::optional<std::string> first;
    for (size_t i = 0; i < entries_.size(); ++i) {
        const double top = std::max(tops_[i], offset);
        const double bottom = std::min(tops_[i] + heights_[i], offset + visible);
        // A row counts as visible once a hundredth of its height shows: a row 2000 high needs 20
        // pixels.
        if (heights_[i] <= 0 || bottom - top < heights_[i] * 0.01) continue;
        set.push_back(entries_[i].id);
        // The topmost event in view is the place that a change of zoom returns to.
        if (!first && entries_[i].kind == Entry::Kind::item) first = entries_[i].id;
    }
    if (set == visibleSet_) return;
    visibleSet_ = std::move(set);
    visibleEvent_ = first;
    if (PanelSelection::keysDebuggedNow())
        log_(std::string("Tolvane keys: chat visible ") + (visibleEvent_ ? "1" : "0"));
}

void TranscriptList::updateJump() {
    if (!chat_) return;
    const auto& history = chat_->history();
    const bool shown = history.browsing() && !chat_->contextSession();
    jumpText_ = QStringLiteral("Jump to latest");
    // With three messages pending the label reads "Jump to latest · 3".
    if (history.pending() >= 1) jumpText_ += QStringLiteral(" · ") + QString::number(history.pending());
    if (!shown) {
        jump_->hide();
        return;
    }
    jump_->setLabel(jumpText_);
    jump_->setToolTip(KeyCap::help(QStringLiteral("Jump to latest"), ChatStyle::chord(ShortcutID::chatLatest)));
    // Read after the label is set, since the width depends on the text.
    const QSize size = jump_->sizeHint();
    jump_->setGeometry((width() - size.width()) / 2, height() - size.height() - 8, size.width(), size.height());
    jump_->show();
    jump_->raise();
}

QString TranscriptList::jumpLabel() const { return jump_->isVisible() ? jumpText_ : QString(); }

void TranscriptList::scrollTo(const std::string& id, Anchor anchor) {
    const auto index = entryIndex(id);
    // An id that is no longer listed is ignored, so callers may pass one noted earlier.
    if (!index) return;
    // Measure the target first so the anchor lands on its real edge.
    // Measuring the rows around the target moves it; settle in a few rounds.
    for (int round = 0; round < 4; ++round) {
        // Read again in each round, because place may have moved the target.
        const double top = tops_[*index];
        const double value = anchor == Anchor::top ? top : top + heights_[*index] - viewport()->height();
        const int next = std::clamp(static_cast<int>(std::round(value)), 0, verticalScrollBar()->maximum());
        if (round > 0 && next == verticalScrollBar()->value()) break;
        verticalScrollBar()->setValue(next);
        // Setting the value the bar already has causes no scroll, so the rows are placed
        // explicitly.
        place();
    }
}

void TranscriptList::scrollToBottomEdge() {
    place();
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    // Measuring the last rows can change the total height, so the first maximum may fall short;
    // the second one uses measured rows.
    place();
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

std::vector<std::string> TranscriptList::liveRows() const {
    std::vector<std::string> out;
    for (const auto& entry : entries_) {
        if (live_.contains(entry.id)) out.push_back(entry.id);
    }
    return out;
}

QWidget* TranscriptList::rowWidget(const std::string& id) const {
    const auto it = live_.find(id);
    return it == live_.end() ? nullptr : it->second;
}

void TranscriptList::deferScroll(const std::string& id, Anchor anchor) {
    QPointer<TranscriptList> self(this);
    // Waits for the next turn of the event loop, so that the change now being handled is finished
    // first.
    QTimer::singleShot(0, this, [self, id, anchor] {
        if (self) self->scrollTo(id, anchor);
    });
}

// ---- Reactions ----

void TranscriptList::historyChanged() {
    if (!chat_ || !store_) return;
    auto& chat = *chat_;
    auto& history = chat.history();
    const bool revised = history.revision() != historyRevision_;
    historyRevision_ = history.revision();
    rebuild();
    // A change without a new revision needs only the rows; the queue, the find and the scroll
    // position follow new revisions.
    if (!revised) return;
    chat.observeQueue(ChatPaneModel::effectiveQueue(chat.queueOverride(), ChatPaneModel::unit(*store_, term_)), term_);
    chat.find().update(history.items(), false);
    // An anchor to show comes first, then the preview's anchor, and only without either does the
    // list follow the end.
    if (const auto anchor = chat.contextAnchor()) {
        QPointer<TranscriptList> self(this);
        const std::string id = *anchor;
        QTimer::singleShot(0, this, [self, id] {
            if (!self || !self->chat_) return;
            const auto& now = self->chat_->contextAnchor();
            // Another anchor may have been set in the meantime, and that one has its own scroll
            // waiting.
            if (!now || *now != id) return;
            self->scrollTo(id, Anchor::top);
            // Used once; left in place, it would pull the view back at the next revision.
            self->chat_->setContextAnchor(std::nullopt);
        });
    } else if (store_->mock() && store_->chatPreviewAnchor()) {
        history.setBrowsing(true);
        deferScroll(*store_->chatPreviewAnchor(), Anchor::top);
    } else if (!history.browsing()) {
        followTask();
    }
}

QCoro::Task<void> TranscriptList::followTask() {
    QPointer<TranscriptList> self(this);
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    // Everything is checked again after the wait: the list may be gone, another terminal selected,
    // or the user browsing by now.
    if (!self || !self->chat_ || !self->selected() || self->chat_->history().browsing()) co_return;
    self->scrollTo("chat-bottom", Anchor::bottom);
}

void TranscriptList::findChanged() {
    if (!chat_) return;
    auto& find = chat_->find();
    // The marks are part of the rows' inputs, so the layout is renewed even when there is no match
    // to go to.
    relayout();
    if (find.revision() == findRevision_) return;
    findRevision_ = find.revision();
    const auto current = find.current();
    if (!current) return;
    // Stops following, so that a new message does not carry the view away from the match.
    chat_->history().setBrowsing(true);
    QPointer<TranscriptList> self(this);
    const FeedMatch match = *current;
    QTimer::singleShot(0, this, [self, match] {
        // Stepping on quickly leaves several of these waiting; only the one for the present match
        // scrolls.
        if (!self || !self->chat_ || self->chat_->find().current() != match) return;
        self->scrollTo(match.event, Anchor::top);
    });
}

void TranscriptList::zoomChanged() {
    if (!chat_) return;
    const bool browsing = chat_->history().browsing();
    // Read before the rebuild, which places the rows anew and can overwrite visibleEvent_.
    const auto target = browsing ? visibleEvent_ : std::optional<std::string>("chat-bottom");
    for (auto& [id, row] : live_) delete row;
    live_.clear();
    // The content width does not depend on the zoom, so the cached widths would still match and
    // old heights would pass as valid.
    cache_.clear();
    rebuild();
    if (target) deferScroll(*target, browsing ? Anchor::top : Anchor::bottom);
}

void TranscriptList::chatAction(int raw) {
    const auto id = static_cast<ShortcutID>(raw);
    // The signal is shared by all lists; only the one for the selected terminal answers.
    if (!selected()) return;
    if (id == ShortcutID::chatLatest) {
        latestTask();
    } else if (id == ShortcutID::chatEarlier) {
        page();
    } else if (id == ShortcutID::toolToggle && chat_ && chat_->selectedToolID() &&
               entryIndex(*chat_->selectedToolID())) {
        toggle(*chat_->selectedToolID());
    }
}

void TranscriptList::page() {
    if (!chat_ || chat_->paging() || !chat_->history().before()) return;
    const auto& items = chat_->history().items();
    // The first item is noted before older ones come in above it, so the view can return to it
    // afterwards.
    pageTask(items.empty() ? std::nullopt : std::optional<std::string>(items.front().id()));
}

QCoro::Task<void> TranscriptList::pageTask(std::optional<std::string> first) {
    // The list or the chat may be destroyed while the coroutine waits, so both are held by guarded
    // pointers and self is tested before it is used again.
    QPointer<TranscriptList> self(this);
    QPointer<ChatSession> chat = chat_;
    if (!chat) co_return;
    co_await chat->earlier(term_, store_);
    if (!self || !first) co_return;
    // The former first message goes to the top of the view, with the older ones just above it.
    self->scrollTo(*first, Anchor::top);
}

QCoro::Task<void> TranscriptList::latestTask() {
    QPointer<TranscriptList> self(this);
    QPointer<ChatSession> chat = chat_;
    if (!chat) co_return;
    co_await chat->latest(term_, store_);
    // Scrolls only once the latest messages have been asked for, as the end of the list may be a
    // different one then.
    if (self) self->scrollToBottomEdge();
}

// The event is taken by value, so it lives in the coroutine and not in the row that asked for it.
// Nothing of the list is used after the wait.
QCoro::Task<void> TranscriptList::fullTask(TranscriptEvent event) {
    QPointer<ChatSession> chat = chat_;
    if (!chat) co_return;
    co_await chat->full(std::move(event), term_, store_);
}

}  // namespace tolvane

#include "moc_TranscriptList.cpp"
