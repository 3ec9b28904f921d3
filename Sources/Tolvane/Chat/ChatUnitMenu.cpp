#include "Tolvane/Chat/ChatUnitMenu.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

#include "Tolvane/DesignSystem/Chrome/TPopover.h"
#include "Tolvane/DesignSystem/Controls/TButton.h"
#include "Tolvane/DesignSystem/Controls/TChip.h"
#include "Tolvane/DesignSystem/Controls/TIconButton.h"
#include "Tolvane/Keyboard/Shortcuts.h"
#include "Tolvane/Sidebar/SidebarDetails.h"
#include "Tolvane/Sidebar/UnitActions.h"
#include "Tolvane/Store/AppSheet.h"
#include "Tolvane/Store/KeysPlace.h"
#include "Tolvane/Store/PanelSelection.h"
#include "Tolvane/Store/ShellState.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane {

namespace {

// The keys of an entry where the keys are: none where they would not run it.
std::optional<QString> unitMenuKeys(ShortcutID id) { return KeysPlace::keys(id); }

TMenuItem entry(const QString& title, std::optional<QString> key, std::function<void()> action) {
    TMenuItem item;
    item.id = title;
    item.title = title;
    item.key = std::move(key);
    item.action = std::move(action);
    return item;
}

// A name the backend would read as an option, or the stand-in of a unit without one, names
// no unit safely.
bool usableName(const std::string& name) { return name != "?" && !name.starts_with("-"); }

// Takes the newer texts into the shown details when both are built alike (the same controls in
// the same order): nothing is made anew, so the focus and the pointer's hover stay where they
// are, and a screen reader hears only what changed.
bool takeTexts(QWidget* shown, const QWidget* next) {
    const auto was = shown->findChildren<QWidget*>();
    const auto now = next->findChildren<QWidget*>();
    if (was.size() != now.size()) return false;
    for (qsizetype i = 0; i < was.size(); ++i) {
        if (was[i]->metaObject() != now[i]->metaObject() || was[i]->objectName() != now[i]->objectName()) return false;
    }
    for (qsizetype i = 0; i < was.size(); ++i) {
        if (was[i]->toolTip() != now[i]->toolTip()) was[i]->setToolTip(now[i]->toolTip());
        if (auto* label = qobject_cast<QLabel*>(was[i])) {
            const QString text = static_cast<const QLabel*>(now[i])->text();
            if (label->text() != text) label->setText(text);
        } else if (auto* bar = qobject_cast<QProgressBar*>(was[i])) {
            bar->setValue(static_cast<const QProgressBar*>(now[i])->value());
        } else if (auto* chip = qobject_cast<TChip*>(was[i])) {
            const auto* fresh = static_cast<const TChip*>(now[i]);
            const auto& a = chip->options();
            const auto& b = fresh->options();
            if (chip->text() != fresh->text() || a.tone != b.tone || a.hint != b.hint || a.url != b.url ||
                a.loading != b.loading)
                chip->update(fresh->text(), b);
        }
    }
    return true;
}

// A control of the details, told apart from the others in a newer build of them: by its name,
// else by what it reads (a chip's text).
QString controlKey(const QWidget* w) {
    const auto* chip = qobject_cast<const TChip*>(w);
    const QString which = !w->objectName().isEmpty() ? w->objectName() : chip ? chip->text() : w->accessibleName();
    return QString::fromLatin1(w->metaObject()->className()) + u'|' + which;
}

}  // namespace

std::vector<TMenuItem> ChatUnitMenu::items(const TermTarget& term, const Unit& unit, TolvaneStore& store,
                                           std::function<void()> details) {
    QPointer<TolvaneStore> s(&store);
    const std::string name = displayName(unit);
    const std::string host = term.host;
    std::vector<TMenuItem> out;
    out.push_back(entry(store.explorerOpen() ? QStringLiteral("Hide Explorer") : QStringLiteral("Show Explorer"),
                        unitMenuKeys(ShortcutID::toggleExplorer), [s] {
                            if (s) s->toggleExplorer();
                        }));
    const auto& detailsRow = Shortcuts::find(ShortcutID::details);
    // Space is the focused control's own: the menu's chord is the one shown.
    const auto detailsKey = detailsRow.menuChord ? ShownKeys::as(detailsRow.menuChord->text(), ShortcutID::details,
                                                                 KeysPlace::shared().now())
                                                 : unitMenuKeys(ShortcutID::details);
    out.push_back(entry(detailsRow.title, detailsKey, std::move(details)));
    const std::optional<QString> unnamed =
        usableName(name) ? std::nullopt : std::optional<QString>(QStringLiteral("This unit has no usable name"));
    auto restart =
        entry(Shortcuts::find(ShortcutID::restart).title, unitMenuKeys(ShortcutID::restart), [s, name, host] {
            if (s) s->perform({"restart", name}, host);
        });
    restart.separatorBefore = true;
    restart.disabledReason = unnamed;
    out.push_back(std::move(restart));
    if (isDraggable(unit) && !unnamed) {
        for (const auto& other : store.hosts()) {
            if (other == host) continue;
            out.push_back(entry(QStringLiteral("Move to ") + QString::fromStdString(store.label(other)), std::nullopt,
                                [s, name, host, other] {
                                    if (s) s->setSheet(AppSheet::move(PendingMove{MoveSource{host, name}, other}));
                                }));
        }
    }
    auto stop = entry(Shortcuts::find(ShortcutID::stop).title, unitMenuKeys(ShortcutID::stop), [s, unit, host] {
        if (s) UnitActions::stop(host, unit, *s);
    });
    stop.destructive = true;
    stop.separatorBefore = true;
    stop.disabledReason = unnamed;
    out.push_back(std::move(stop));
    auto close = entry(Shortcuts::find(ShortcutID::closeToHistory).title, unitMenuKeys(ShortcutID::closeToHistory),
                       [s, unit, host] {
                           if (s) UnitActions::close(host, unit, *s);
                       });
    close.destructive = true;
    close.disabledReason = unnamed;
    out.push_back(std::move(close));
    return out;
}

ChatUnitMenu::ChatUnitMenu(TermTarget term, Unit unit, TolvaneStore& store, ShellState& shell, QWidget* parent)
    : QWidget(parent), term_(std::move(term)), unit_(std::move(unit)), store_(store), shell_(shell) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    button_ = new TIconButton(
        Glyph::more, {}, QStringLiteral("Unit actions"), [this] { setActionsOpen(!actionsOpen_); }, this);
    layout->addWidget(button_);
    connect(&shell_, &ShellState::changed, this, [this](ShellState::Field field) {
        if (field == ShellState::Field::detailsRequest) detailsRequested();
    });
    connect(&store_, &TolvaneStore::changed, this, &ChatUnitMenu::follow);
}

const Unit& ChatUnitMenu::latest() {
    if (const Unit* unit = store_.unit(term_.host, displayName(unit_))) unit_ = *unit;
    return unit_;
}

// Many store fields change at once on every frame: the open menu and details follow once they
// settle.
void ChatUnitMenu::follow() {
    if (following_ || (!actionsOpen_ && !details_)) return;
    following_ = true;
    QTimer::singleShot(0, this, [this] {
        following_ = false;
        refresh();
    });
}

void ChatUnitMenu::refresh() {
    latest();
    if (actionsOpen_ && menu_) {
        if (auto* menu = qobject_cast<TMenu*>(menu_->content()))
            menu->setItems(items(term_, unit_, store_, [this] { setDetailsOpen(true); }));
    }
    if (details_ && detailsPopover_) refreshDetails();
}

void ChatUnitMenu::refreshDetails() {
    QWidget* shown = detailsPopover_->content();
    if (!shown) return;
    QWidget* next = SidebarDetails::unitBody(unit_, store_.clock().now());
    // "Copied" stands for the session id it copied, which the Copy shown holds.
    if (unit_.session_id == shownSession_ && takeTexts(shown, next)) {
        delete next;
        return;
    }
    if (unit_.session_id == shownSession_) {
        auto* wasCopy = shown->findChild<TButton*>(QStringLiteral("copy"));
        auto* copy = next->findChild<TButton*>(QStringLiteral("copy"));
        if (wasCopy && copy) copy->setLabel(wasCopy->label());
    }
    shownSession_ = unit_.session_id;
    // The control with the keys hands them to its successor in the newer details, or to the
    // popover: the old one must not pass them down the chain as it goes.
    QWidget* focused = QApplication::focusWidget();
    const bool inside = focused && shown->isAncestorOf(focused);
    // The popover still holding the keys for a control that went: the user has not moved them.
    const bool waiting = !waitingControl_.isEmpty() && focused == detailsPopover_.data();
    const QString key = inside ? controlKey(focused) : waiting ? waitingControl_ : QString();
    waitingControl_.clear();
    if (inside) detailsPopover_->setFocus(Qt::OtherFocusReason);
    detailsPopover_->replaceContent(next);
    if (!inside && !waiting) return;
    for (QWidget* w : next->findChildren<QWidget*>()) {
        if (controlKey(w) == key && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
            w->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    waitingControl_ = key;
}

void ChatUnitMenu::setActionsOpen(bool open) {
    if (actionsOpen_ == open) return;
    actionsOpen_ = open;
    if (!open) {
        if (menu_) menu_->close();
        return;
    }
    menu_ = new TPopover(button_);
    // It holds the keys itself until a row is reached, and when the focused row's entry goes.
    menu_->setAccessibleName(QStringLiteral("Unit actions"));
    auto* menu = new TMenu(items(term_, latest(), store_, [this] { setDetailsOpen(true); }), std::nullopt,
                           [this] { setActionsOpen(false); });
    menu->setFixedWidth(300);
    connect(menu_, &TPopover::dismissed, this, [this] {
        actionsOpen_ = false;
        menu_ = nullptr;
    });
    menu_->present(menu);
}

void ChatUnitMenu::setDetailsOpen(bool open) {
    if (details_ == open) return;
    details_ = open;
    if (PanelSelection::keysDebuggedNow()) {
        log_("Tolvane keys: details unit:" + term_.host + ":" + displayName(unit_) + (open ? " open" : " closed"));
    }
    if (!open) {
        if (detailsPopover_) detailsPopover_->close();
        return;
    }
    detailsPopover_ = new TPopover(button_);
    QWidget* content = SidebarDetails::unitBody(latest(), store_.clock().now());
    shownSession_ = unit_.session_id;
    connect(detailsPopover_, &TPopover::dismissed, this, [this] { setDetailsOpen(false); });
    detailsPopover_->present(content);
    // Opened by keys (Ctrl+I, the menu's Return) the keys go on inside it: its first control
    // takes them, or the popover itself when it has none.
    QWidget* first = nullptr;
    for (QWidget* w = detailsPopover_->nextInFocusChain(); w && w != detailsPopover_; w = w->nextInFocusChain()) {
        if (detailsPopover_->isAncestorOf(w) && w->isVisibleTo(detailsPopover_) && w->isEnabled() &&
            (w->focusPolicy() & Qt::TabFocus)) {
            first = w;
            break;
        }
    }
    (first ? first : detailsPopover_.data())->setFocus(Qt::PopupFocusReason);
}

void ChatUnitMenu::detailsRequested() {
    const auto& request = shell_.detailsRequest();
    if (!request) return;
    const auto* row = std::get_if<RowID::UnitRow>(&request->value);
    if (!row || row->host != term_.host || row->name != displayName(unit_)) return;
    shell_.setDetailsRequest(std::nullopt);
    setDetailsOpen(true);
}

}  // namespace tolvane

#include "moc_ChatUnitMenu.cpp"
