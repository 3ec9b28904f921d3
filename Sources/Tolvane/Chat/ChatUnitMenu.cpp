#include "Tolvane/Chat/ChatUnitMenu.h"

#include <QVBoxLayout>

#include "Tolvane/DesignSystem/Chrome/TPopover.h"
#include "Tolvane/DesignSystem/Controls/TIconButton.h"
#include "Tolvane/Keyboard/Shortcuts.h"
#include "Tolvane/Sidebar/SidebarDetails.h"
#include "Tolvane/Sidebar/UnitActions.h"
#include "Tolvane/Store/AppSheet.h"
#include "Tolvane/Store/PanelSelection.h"
#include "Tolvane/Store/ShellState.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane {

namespace {

std::optional<QString> chordText(const std::optional<Chord>& chord) {
    if (!chord) return std::nullopt;
    return chord->text();
}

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

}  // namespace

std::vector<TMenuItem> ChatUnitMenu::items(const TermTarget& term, const Unit& unit, TolvaneStore& store,
                                           std::function<void()> details) {
    QPointer<TolvaneStore> s(&store);
    const std::string name = displayName(unit);
    const std::string host = term.host;
    std::vector<TMenuItem> out;
    out.push_back(entry(store.explorerOpen() ? QStringLiteral("Hide Explorer") : QStringLiteral("Show Explorer"),
                        Shortcuts::keyText(ShortcutID::toggleExplorer), [s] {
                            if (s) s->toggleExplorer();
                        }));
    const auto& detailsRow = Shortcuts::find(ShortcutID::details);
    out.push_back(entry(detailsRow.title, chordText(detailsRow.menuChord ? detailsRow.menuChord : detailsRow.chord),
                        std::move(details)));
    const std::optional<QString> unnamed =
        usableName(name) ? std::nullopt : std::optional<QString>(QStringLiteral("This unit has no usable name"));
    auto restart =
        entry(Shortcuts::find(ShortcutID::restart).title, Shortcuts::keyText(ShortcutID::restart), [s, name, host] {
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
    auto stop = entry(Shortcuts::find(ShortcutID::stop).title, Shortcuts::keyText(ShortcutID::stop), [s, unit, host] {
        if (s) UnitActions::stop(host, unit, *s);
    });
    stop.destructive = true;
    stop.separatorBefore = true;
    stop.disabledReason = unnamed;
    out.push_back(std::move(stop));
    auto close = entry(Shortcuts::find(ShortcutID::closeToHistory).title,
                       Shortcuts::keyText(ShortcutID::closeToHistory), [s, unit, host] {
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
}

void ChatUnitMenu::setActionsOpen(bool open) {
    if (actionsOpen_ == open) return;
    actionsOpen_ = open;
    if (!open) {
        if (menu_) menu_->close();
        return;
    }
    menu_ = new TPopover(button_);
    auto* menu = new TMenu(items(term_, unit_, store_, [this] { setDetailsOpen(true); }), std::nullopt,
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
    QWidget* content = SidebarDetails::unitBody(unit_, store_.clock().now());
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
