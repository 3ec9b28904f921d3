/*
 * Shows the inbox as a scrolling column of cards, or a sentence with first-step buttons when
 * nothing waits. Store and shell changes are gathered into one deferred rebuild, which compares
 * what it would show with what it last showed and stops there when they match. Otherwise it reuses
 * cards by item id, makes the missing ones and retires the rest, keeping the scroll position and
 * the keyboard focus across the change. A request to focus a decision skips the deferral: the list
 * is rebuilt at once, then scrolled to that card.
 */
#include "Tolvane/Inbox/NeedsYouPane.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCoreApplication>
#include <QPointer>
#include <QPropertyAnimation>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>

#include "Tolvane/DesignSystem/Controls/KeyCap.h"
#include "Tolvane/DesignSystem/Controls/TButton.h"
#include "Tolvane/DesignSystem/FocusChain.h"
#include "Tolvane/DesignSystem/Motion.h"
#include "Tolvane/DesignSystem/Surfaces/StateBlock.h"
#include "Tolvane/DesignSystem/ZoomState.h"
#include "Tolvane/Inbox/CardParts.h"
#include "Tolvane/Inbox/DecisionCard.h"
#include "Tolvane/Inbox/DialogCard.h"
#include "Tolvane/Inbox/EvacuateBanner.h"
#include "Tolvane/Keyboard/ShellNotifications.h"
#include "Tolvane/Keyboard/Shortcuts.h"
#include "Tolvane/Store/ShellState.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane {

using CardParts::qs;

namespace {

// Appends the shortcut's key text after two spaces, or returns the text alone when the shortcut
// has none.
QString withKey(const QString& text, ShortcutID id) {
    const auto key = Shortcuts::keyText(id);
    return key ? text + QStringLiteral("  ") + *key : text;
}

}  // namespace

// ---- EmptyPane ----

EmptyPane::EmptyPane(TolvaneStore& store, FirstSteps steps, QWidget* parent)
    : QWidget(parent), store_(store), steps_(std::move(steps)) {
    auto* layout = CardParts::column(this, 0);
    // The buttons stack when the column is narrow, so the row's width is no minimum.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    area_ = new QWidget;
    auto add = [&](const QString& title, TButtonKind kind, std::optional<QString> help, std::function<void()> action) {
        TButton::Options o;
        o.kind = kind;
        o.size = TButtonSize::md;
        o.help = std::move(help);
        auto* b = new TButton(title, o, std::move(action), area_);
        buttons_.push_back(b);
    };
    if (loading(store_)) {
        // Nothing to offer until the machines have said where things stand.
    } else if (store_.hosts().empty()) {
        add(QStringLiteral("Set up this computer"), TButtonKind::primary, std::nullopt,
            [this] { store_.setOnboarding(1); });
    } else {
        add(QStringLiteral("New"), TButtonKind::primary, withKey(QStringLiteral("New orchestrator"), ShortcutID::new_),
            [this] { store_.beginNew("orchestrator", "", std::nullopt); });
        add(QStringLiteral("Take the tour"), TButtonKind::quiet,
            withKey(QStringLiteral("Take the Tour"), ShortcutID::tour), [this] {
                // FirstSteps may come without a tour (NeedsYouPane defaults it to {}), and calling
                // an empty std::function throws.
                if (steps_.startTour) steps_.startTour();
            });
        if (store_.allHostsEmpty())
            add(QStringLiteral("Add machine\u2026"), TButtonKind::quiet, std::nullopt,
                [this] { store_.setSheet(AppSheet::addHost()); });
    }
    auto* line = CardParts::text(sentence(store_), TType::body, P::TokenName::text2, 0);
    line->setAlignmentCentered();
    layout->addWidget(new EmptyState(32 * z(), 16 * z(), {line, area_}, this));
    // Needs buttons_ filled and area_ in place; this first call gives area_ its layout.
    arrange();
}

bool EmptyPane::loading(const TolvaneStore& store) {
    // Machines are listed, but no frame has come from any of them yet.
    return store.frames().empty() && !store.hosts().empty();
}

// The cases are tested in the same order as in the constructor, so the sentence and the buttons
// agree. rebuild also compares this text to tell whether the pane is out of date.
QString EmptyPane::sentence(const TolvaneStore& store) {
    if (loading(store)) return QStringLiteral("Loading\u2026");
    if (store.hosts().empty()) return QStringLiteral("Set up this computer to get started.");
    if (store.allHostsEmpty()) return QStringLiteral("Ready for your first agent.");
    return QStringLiteral("You\u2019re all caught up.");
}

QStringList EmptyPane::buttonTitles() const {
    QStringList out;
    // The cast holds because the constructor puts nothing but TButtons into buttons_.
    for (QWidget* b : buttons_) out << static_cast<TButton*>(b)->label();
    return out;
}

// Matches the whole label exactly: "Add machine…" is spelled with the single ellipsis character,
// so three dots would press nothing.
void EmptyPane::press(const QString& title) {
    for (QWidget* b : buttons_)
        if (static_cast<TButton*>(b)->label() == title) static_cast<TButton*>(b)->accessiblePress();
}

void EmptyPane::arrange() {
    int rowWidth = 0;
    for (QWidget* b : buttons_) rowWidth += b->sizeHint().width();
    // One gap fewer than there are buttons; the max keeps the unsigned subtraction from wrapping
    // when there are none.
    rowWidth += int(8 * z()) * int(std::max<size_t>(buttons_.size(), 1) - 1);
    // With z() at 1, buttons of 120, 110 and 130 need 360 + 16 = 376. A pane 430 wide leaves 430 -
    // 64 = 366, so they stack; at 440 it leaves 376 and they stay in a row.
    const bool stack = width() > 0 && rowWidth > width() - int(64 * z());
    if (area_->layout() && stack == stacked_) return;
    stacked_ = stack;
    // A widget takes one layout at a time, so the old one must go before the new box is set.
    // Deleting a layout leaves its widgets alone: the buttons still belong to area_.
    delete area_->layout();
    auto* box = new QBoxLayout(stack ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight, area_);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(int(8 * z()));
    for (QWidget* b : buttons_) box->addWidget(b, 0, Qt::AlignCenter);
}

void EmptyPane::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange();
}

// ---- NeedsYouPane ----

NeedsYouPane::NeedsYouPane(TolvaneStore& store, ShellState& shell, FirstSteps steps, QWidget* parent)
    : QWidget(parent), store_(store), shell_(shell), steps_(std::move(steps)) {
    auto* layout = CardParts::column(this, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setAccessibleName(QStringLiteral("Needs You"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    list_ = new QWidget;
    auto* outer = new QHBoxLayout(list_);
    outer->setContentsMargins(20, 20, 20, 20);
    auto* inner = new QWidget(list_);
    inner->setMaximumWidth(760);
    column_ = CardParts::column(inner, 12);
    // The stretch stays last, since rebuild inserts by index from the top; it takes the spare
    // height so that few cards sit at the top.
    column_->addStretch(1);
    outer->addWidget(inner, 1);
    outer->addStretch(0);
    scroll_->setWidget(list_);
    layout->addWidget(scroll_);
    // Cards that come, go or change size above the view leave the cards in view where they are.
    anchor_ = new ScrollAnchorKeeper(
        scroll_, [this] { return cardRows(); }, [this](const std::string& id) { return cardTop(id); });
    auto later = [this] {
        // Many signals in one turn of the event loop lead to a single rebuild. The flag is cleared
        // before rebuild runs, so a change signalled during it schedules another.
        if (pending_) return;
        pending_ = true;
        // The store and shell state may be gone by the time this runs (teardown).
        QPointer<TolvaneStore> store = &store_;
        QPointer<ShellState> shell = &shell_;
        QTimer::singleShot(0, this, [this, store, shell] {
            pending_ = false;
            if (store && shell) rebuild();
        });
    };
    connect(&store_, &TolvaneStore::changed, this, [this, later](TolvaneStore::Field f) {
        // The rebuild can't wait here: focus needs the decision's card to exist already.
        if (f == TolvaneStore::Field::focusedDecision) {
            rebuild();
            focus(store_.focusedDecision());
            return;
        }
        later();
    });
    connect(&shell_, &ShellState::changed, this, later);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        // Records only a step from outside the page to inside it within the same window. Moves
        // between cards don't overwrite it, so handOnFocus can return to the control used before
        // the page.
        if (now && isAncestorOf(now) && old && !isAncestorOf(old) && old->window() == window()) cameFrom_ = old;
    });
    connect(&shell_.panel(), &PanelSelection::changed, this, later);
    connect(&ZoomState::shared(), &ZoomState::levelChanged, this, [this] {
        // After the cards have taken the new zoom.
        QTimer::singleShot(0, this, [this] { relayout(); });
    });
    rebuild();
}

// isHidden looks at the pane's own flag, so this also holds while the whole page is off screen,
// where isVisible would be false.
bool NeedsYouPane::showsEmptyPane() const { return empty_ && !empty_->isHidden(); }

InboxCard* NeedsYouPane::card(const std::string& id) const {
    const auto it = cards_.find(id);
    // Null both for an unlisted id and for a card destroyed elsewhere, whose QPointer has cleared
    // itself.
    return it == cards_.end() ? nullptr : it->second.data();
}

std::optional<int> NeedsYouPane::cardTop(const std::string& id) const {
    InboxCard* shown = card(id);
    if (!shown || shown->isHidden()) return std::nullopt;
    // Measured in the list's coordinates, not the viewport's, so scrolling doesn't change the
    // value.
    return shown->mapTo(list_, QPoint(0, 0)).y();
}

std::vector<ScrollAnchor::Row> NeedsYouPane::cardRows() const {
    std::vector<ScrollAnchor::Row> rows;
    for (const NeedsItem& item : items_) {
        InboxCard* shown = card(item.id);
        if (!shown || shown->isHidden()) continue;
        rows.push_back({item.id, shown->mapTo(list_, QPoint(0, 0)).y(), shown->height()});
    }
    return rows;
}

void NeedsYouPane::relayout() {
    // Texts wrap anew at another width or zoom: every cached size hint below goes.
    for (QWidget* w : list_->findChildren<QWidget*>()) {
        if (w->layout()) w->layout()->invalidate();
        w->updateGeometry();
    }
    if (list_->layout()) list_->layout()->invalidate();
    // Comes after the invalidation, because the cards' heights, and so their tops, may differ now.
    anchor_->restore();
    list_->update();
}

void NeedsYouPane::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Text wraps by width alone; a change of height needs no new layout.
    if (event->oldSize().width() != event->size().width()) relayout();
}

void NeedsYouPane::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) relayout();
}

void NeedsYouPane::rebuild() {
    // Most store changes (a frame of a host with nothing waiting, the health tick) leave the
    // list as it is: then the cards, the banner and the scroll position stay untouched.
    Shown wanted{NeedsYou::items(store_, shell_.filterText()), std::nullopt, store_.evacuateOffer(), {}};
    wanted.current = NeedsYou::currentItemID(store_, shell_);
    // The sentence counts only while the pane is empty. With cards listed it stays blank on both
    // sides, so a change to it alone forces no rebuild.
    if (wanted.items.empty() && !wanted.offer) wanted.sentence = EmptyPane::sentence(store_);
    // A card destroyed elsewhere leaves a null pointer. The list must then be rebuilt even though
    // its contents compare equal.
    const bool cardsKept = std::ranges::all_of(cards_, [](const auto& entry) { return !entry.second.isNull(); });
    if (shown_ == wanted && cardsKept) {
        // Ages move on without any change to the items, so they are refreshed even when nothing
        // else is.
        for (auto& [id, card] : cards_) card->refreshAge();
        return;
    }
    // The card that holds the keys, by its place: when it goes (answered), the card that takes
    // its place gets them.
    QWidget* focus = QApplication::focusWidget();
    std::optional<size_t> focusedAt;
    for (size_t i = 0; i < items_.size() && focus; ++i) {
        const auto it = cards_.find(items_[i].id);
        if (it != cards_.end() && it->second && (it->second == focus || it->second->isAncestorOf(focus))) {
            focusedAt = i;
        }
    }
    // Copied before wanted.items is moved out below; the other way round, shown_ would hold an
    // empty list and the next comparison would fail.
    shown_ = wanted;

    // Taken while items_, cards_ and the layout still describe the old list, which cardRows reads.
    anchor_->capture();
    items_ = std::move(wanted.items);
    const auto& current = shown_->current;
    const bool empty = items_.empty() && !store_.evacuateOffer();
    scroll_->setVisible(!empty);
    if (empty) {
        if (!empty_) {
            empty_ = new EmptyPane(store_, steps_, this);
            layout()->addWidget(empty_);
        }
        empty_->show();
    } else if (empty_) {
        empty_->deleteLater();
        empty_ = nullptr;
    }
    // A changed host list changes the empty pane's sentence and buttons.
    if (empty && empty_ && EmptyPane::sentence(store_) != empty_->property("sentence").toString()) {
        empty_->deleteLater();
        empty_ = new EmptyPane(store_, steps_, this);
        layout()->addWidget(empty_);
    }
    if (empty_) empty_->setProperty("sentence", EmptyPane::sentence(store_));

    auto* inner = column_->parentWidget();
    // Hidden at once: until its deferred delete the old banner would still take its room.
    if (banner_) {
        banner_->hide();
        banner_->deleteLater();
    }
    if (const auto& offer = store_.evacuateOffer()) {
        banner_ = new EvacuateBanner(store_, *offer, inner);
        column_->insertWidget(0, banner_);
    }
    std::map<std::string, QPointer<InboxCard>> next;
    // A withdrawn banner is hidden but still in the layout at index 0 until its deferred delete,
    // so counting from 1 is right for it as well.
    int position = banner_ ? 1 : 0;
    for (const NeedsItem& item : items_) {
        const bool isCurrent = current == item.id;
        QPointer<InboxCard> card = cards_.contains(item.id) ? cards_[item.id] : nullptr;
        if (const auto* d = item.decision()) {
            // The cast of a null card gives null, so a card that is missing or was destroyed is
            // made anew, while a living one is updated in place and keeps its focus.
            auto* existing = qobject_cast<DecisionCard*>(card.data());
            if (existing) {
                existing->setDecision(d->decision);
                existing->setCurrentCard(isCurrent);
            } else {
                card = new DecisionCard(store_, shell_, d->host, d->decision, isCurrent, inner);
            }
        } else if (const auto* g = item.dialog()) {
            auto* existing = qobject_cast<DialogCard*>(card.data());
            if (existing) {
                existing->setBlocked(g->blocked, g->adoptFirst, g->canAnswer);
                existing->setCurrentCard(isCurrent);
            } else {
                card = new DialogCard(store_, shell_, g->host, g->target, g->blocked,
                                      {.adoptFirst = g->adoptFirst, .canAnswer = g->canAnswer, .current = isCurrent},
                                      inner);
            }
        }
        // Inserting a card the layout already holds moves it, which puts kept cards into the new
        // order.
        column_->insertWidget(position++, card);
        card->show();
        next[item.id] = card;
        // What remains in cards_ after the loop are the cards whose items are no longer listed.
        cards_.erase(item.id);
    }
    // Tab follows the screen: cards made later are not reached last.
    FocusChain::follow(scroll_, FocusChain::inLayoutOrder(inner));
    std::swap(cards_, next);  // `next` now holds the cards that go
    const bool focusLeaves = std::ranges::any_of(next, [focus](const auto& entry) {
        return entry.second && focus && (entry.second == focus || entry.second->isAncestorOf(focus));
    });
    // Must run before the cards below are hidden: hiding a focused widget makes Qt pass the focus
    // along the tab chain to a control of its own choosing.
    if (focusLeaves) handOnFocus(focusedAt.value_or(0));
    for (auto& [id, gone] : next) {
        if (!gone) continue;
        gone->hide();
        gone->deleteLater();
    }
    anchor_->restore();
}

void NeedsYouPane::handOnFocus(size_t at) {
    if (!items_.empty()) {
        // The index is clamped to the last card. When the third of three cards goes, at is 2 and
        // two items remain, so min(2, 1) picks the second; when the first goes, the new first
        // takes over.
        if (InboxCard* next = card(items_[std::min(at, items_.size() - 1)].id)) {
            next->focusTarget()->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    // Nothing left to answer: the keys go back where they were before they came to the page.
    if (cameFrom_ && cameFrom_->isVisible() && cameFrom_->isEnabled() && !isAncestorOf(cameFrom_)) {
        cameFrom_->setFocus(Qt::OtherFocusReason);
        return;
    }
    ShellNotifications::shared().postFocusList();
}

void NeedsYouPane::focus(const std::optional<std::string>& decisionID) {
    if (!decisionID) return;
    if (InboxCard* target = card("decision-" + *decisionID)) {
        // Cards just inserted have no final position until the layouts run. The outer one goes
        // first, as it sets the width the inner column lays its cards out in.
        list_->layout()->activate();
        column_->parentWidget()->layout()->activate();
        const int y = target->mapTo(list_, QPoint(0, 0)).y();
        QScrollBar* bar = scroll_->verticalScrollBar();
        if (Motion::reduceMotion()) {
            // The scroll bar limits the value to its range, so a card near the end may stop below
            // the top of the view.
            bar->setValue(y);
        } else {
            auto* slide = new QPropertyAnimation(bar, "value", this);
            slide->setDuration(200);
            slide->setEasingCurve(QEasingCurve::OutCubic);
            slide->setEndValue(y);
            slide->start(QAbstractAnimation::DeleteWhenStopped);
        }
    }
    // Cleared even when no card matched, so an old request can't scroll the page later. Should the
    // change signal come back here, focus gets no id and returns at once.
    if (store_.focusedDecision()) store_.setFocusedDecision(std::nullopt);
}

void NeedsYouPane::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only the first showing does this; later requests arrive through the store's change signal.
    if (shownOnce_) return;
    shownOnce_ = true;
    // A decision named while another page was shown is brought into view once the list is on screen.
    QTimer::singleShot(100, this, [this] { focus(store_.focusedDecision()); });
}

}  // namespace tolvane

#include "moc_NeedsYouPane.cpp"
