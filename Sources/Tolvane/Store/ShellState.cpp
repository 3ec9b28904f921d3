/*
 * Tracks the main window's keyboard focus, selection and sidebar visibility, and steers the
 * store's detail area from the selected row. `activate` settles the terminal autofocus, writes the
 * key to the panel, and then `show` parses it back and opens or closes the store's terminal;
 * `shownKey` goes the other way, from the open terminal to a row key. Focus is asked through the
 * `ShellPlatform` hooks, whose gaps the constructor fills, and an application event filter keeps
 * the key-press flag behind one of them. The focus flags are as fresh as the last `refreshFocus`.
 */
#include "Tolvane/Store/ShellState.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

#include "Tolvane/Platform/Preferences.h"
#include "Tolvane/Store/MenuFocus.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane {

namespace {

// Remembers whether the input event being handled is a key press. A shortcut is resolved
// from the override and shortcut events sent before the press itself, so those count too.
class CurrentEventTracker final : public QObject {
public:
    CurrentEventTracker(bool& keyDown, QObject* parent) : QObject(parent), keyDown_(keyDown) {}

    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut: keyDown_ = true; break;
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::TouchBegin:
        case QEvent::TabletPress: keyDown_ = false; break;
        // Paint, timer and other events leave the flag alone, so work that runs between a key
        // press and its release still reads it as true.
        default: break;
        }
        // False passes the event on to its receiver; the filter watches and consumes nothing.
        return false;
    }

private:
    bool& keyDown_;
};

constexpr char listProperty[] = "tolvaneList";
constexpr char typingProperty[] = "tolvaneTyping";

// Null without an application or under a plain QCoreApplication, where asking for an active window
// makes no sense.
QApplication* widgetApplication() { return qobject_cast<QApplication*>(QCoreApplication::instance()); }

QObject* applicationKeyWindow() { return widgetApplication() ? QApplication::activeWindow() : nullptr; }

// While the menu bar holds the keys, the widget it took them from: the menus act on that one.
QObject* windowFirstResponder(QObject* window) {
    auto* widget = qobject_cast<QWidget*>(window);
    // Null here becomes `ResponderKind::none`, while a window without a focused widget stands for
    // itself.
    if (!widget) return nullptr;
    QWidget* focus = MenuFocus::owner(widget->focusWidget());
    return focus ? focus : widget;
}

}  // namespace

// The order of the tests matters: a line edit open inside a table cell is `text`, because typing
// is tested before the walk up to the list.
ResponderKind responderKindOf(const QObject* responder) {
    if (!responder) return ResponderKind::none;
    if (qobject_cast<const QLineEdit*>(responder) || qobject_cast<const QTextEdit*>(responder) ||
        qobject_cast<const QPlainTextEdit*>(responder) || responder->property(typingProperty).toBool()) {
        return ResponderKind::text;
    }
    // The terminal view lives above the store; know it by its class name.
    if (responder->inherits("tolvane::TolvaneQuorrelView")) return ResponderKind::terminal;
    // A list is the list whichever of its parts has the focus: a row's disclosure button, a
    // control in a table's cell.
    for (const QObject* part = responder; part; part = part->parent()) {
        if (qobject_cast<const QAbstractItemView*>(part) || part->property(listProperty).toBool()) {
            return ResponderKind::table;
        }
        // Stops at the window, so a dialog whose parent is a list does not count as part of that
        // list. The window itself has been tested by then, so a list shown as its own window still
        // matches.
        if (part->isWidgetType() && static_cast<const QWidget*>(part)->isWindow()) break;
    }
    return ResponderKind::other;
}

void markAsList(QObject* widget) { widget->setProperty(listProperty, true); }

// Read from the focused widget alone, unlike the list mark, which is also looked for on its
// ancestors.
void markAsTyping(QObject* widget) { widget->setProperty(typingProperty, true); }

ShellState::ShellState(Preferences& defaults, std::function<Environment()> environment, ShellPlatform platform,
                       QObject* parent)
    : QObject(parent),
      defaults_(defaults),
      environment_(std::move(environment)),
      platform_(std::move(platform)),
      panel_(new PanelSelection(this)) {
    // From here on every hook can be called without a test for emptiness; a caller may supply some
    // and leave the rest to the defaults.
    if (!environment_) environment_ = [] { return processEnvironment(); };
    if (!platform_.keyWindow) platform_.keyWindow = applicationKeyWindow;
    if (!platform_.previewWindow) platform_.previewWindow = [] { return static_cast<QObject*>(nullptr); };
    if (!platform_.firstResponder) platform_.firstResponder = windowFirstResponder;
    if (!platform_.kind) platform_.kind = responderKindOf;
    if (!platform_.menuHoldsKeys) platform_.menuHoldsKeys = MenuFocus::holdsKeys;
    if (!platform_.currentEventIsKeyDown) {
        platform_.currentEventIsKeyDown = [this] { return keyDown_; };
    }
    trackEvents();

    // The preview takes its sidebar from the environment and leaves the stored preference unread.
    // Elsewhere a missing "sidebarHidden" counts as false, so the sidebar shows.
    if (isPreview()) {
        columns_ = equals(environment_(), "TOLVANE_SIDEBAR_HIDDEN", "1") ? NavigationSplitViewVisibility::detailOnly
                                                                         : NavigationSplitViewVisibility::all;
    } else {
        columns_ = defaults_.boolean("sidebarHidden").value_or(false) ? NavigationSplitViewVisibility::detailOnly
                                                                      : NavigationSplitViewVisibility::all;
    }
}

// The tracker is a child object, deleted by QObject's destructor after this class's members are
// gone. Taking the filter off first keeps it from writing to `keyDown_` once that has ended.
ShellState::~ShellState() {
    if (eventTracker_ && QCoreApplication::instance()) {
        QCoreApplication::instance()->removeEventFilter(eventTracker_);
    }
}

ShellState& ShellState::shared() {
    // Lives as long as the process; never destroyed, so no window or application outlives it.
    static ShellState* const instance = new ShellState(Preferences::standard(), [] { return processEnvironment(); });
    return *instance;
}

// Called again from `activate` and `currentEventIsKeyDown`, because the state may be made before
// the application exists. The test of `eventTracker_` keeps a second filter from being installed.
void ShellState::trackEvents() {
    MenuFocus::track();
    if (eventTracker_ || !QCoreApplication::instance()) return;
    eventTracker_ = new CurrentEventTracker(keyDown_, this);
    QCoreApplication::instance()->installEventFilter(eventTracker_);
}

bool ShellState::isPreview() const { return equals(environment_(), "TOLVANE_PREVIEW", "1"); }

QObject* ShellState::previewWindow() const { return isPreview() ? platform_.previewWindow() : nullptr; }

QObject* ShellState::keyWindowOrPreview() const {
    if (QObject* window = platform_.keyWindow()) return window;
    return previewWindow();
}

ResponderKind ShellState::responderKind(QObject* window) const {
    if (!window) return ResponderKind::none;
    return platform_.kind(platform_.firstResponder(window));
}

// A deleted main window already reads as null, so clearing it afterwards emits nothing.
void ShellState::setMainWindow(QObject* window) {
    if (mainWindow_.data() == window) return;
    mainWindow_ = window;
    Q_EMIT changed(Field::mainWindow);
}

void ShellState::setColumns(NavigationSplitViewVisibility columns) {
    if (columns_ != columns) {
        columns_ = columns;
        Q_EMIT changed(Field::columns);
    }
    if (!isPreview()) {
        // The preference keeps one bit: `automatic` and `doubleColumn` are stored as false and
        // come back as `all` at the next start.
        defaults_.set("sidebarHidden", columns == NavigationSplitViewVisibility::detailOnly);
    }
}

std::optional<RowID> ShellState::selection() const {
    const auto& id = panel_->id();
    return id ? RowID::fromKey(*id) : std::nullopt;
}

void ShellState::setSelection(const std::optional<RowID>& row) {
    if (row) {
        panel_->select(row->key());
    } else {
        panel_->setId(std::nullopt);
    }
}

void ShellState::refreshFocus() {
    QObject* preview = previewWindow();
    QObject* window = platform_.keyWindow();
    if (!window) window = preview;
    const ResponderKind kind = responderKind(window);
    QObject* main = mainWindow_.data();
    // Until a main window is set, whichever window is key counts as it. Later a key settings
    // window gives false here, though a text field in it still sets `fieldFocused`, since the
    // responder's kind is taken from the key window whatever it is.
    setMainWindowIsKey(window && (!main || window == main || window == preview));
    setFieldFocused(kind == ResponderKind::text);
    setTerminalFocused(kind == ResponderKind::terminal);
}

// Works from the flags of the last `refreshFocus`, while `sidebarFocused` asks the platform at the
// time of the call.
bool ShellState::listFocused(const TolvaneStore& store) const {
    return mainWindowIsKey_ && !store.sheet() && !store.settingsOpen() && !store.paletteOpen() && !fieldFocused_;
}

bool ShellState::menuHoldsKeys() const { return platform_.menuHoldsKeys(); }

bool ShellState::sidebarFocused() const { return responderKind(keyWindowOrPreview()) == ResponderKind::table; }

void ShellState::activate(const std::optional<std::string>& key, TolvaneStore& store,
                          std::optional<bool> focusTerminal) {
    if (!key) return;
    trackEvents();
    // Set before the selection and the terminal change, so that whatever reacts to those finds the
    // new value. With no explicit choice, a key press gives false and a click gives true.
    setTerminalAutofocus(focusTerminal.value_or(!platform_.currentEventIsKeyDown()));
    panel_->select(*key);
    show(store);
}

bool ShellState::currentEventIsKeyDown() {
    trackEvents();
    return platform_.currentEventIsKeyDown();
}

// Unit and pane rows leave `page` as it was, so `shownKey` falls back to that page once the
// terminal closes.
void ShellState::show(TolvaneStore& store) {
    const auto row = selection();
    if (!row) return;
    const auto& shown = store.terminal();
    if (const auto* unit = row->as<RowID::UnitRow>()) {
        // Choosing the row already on show keeps its terminal instead of opening it again.
        if (shown && shown->host == unit->host && shown->target == unit->name) return;
        store.openTerminal(unit->host, unit->name, std::nullopt);
    } else if (const auto* pane = row->as<RowID::PaneRow>()) {
        // Comes before the early return, so a pane that is already open is switched to terminal
        // mode too.
        store.setTerminalMode(pane->host + "|" + pane->ref, true);
        const auto& now = store.terminal();
        if (now && now->host == pane->host && now->target == pane->ref) return;
        // Stays absent when the host has no frame or the frame does not list the pane; the
        // terminal is then opened without a title.
        std::optional<std::string> title;
        const auto frame = store.frames().find(pane->host);
        if (frame != store.frames().end() && frame->second.other) {
            for (const auto& other : *frame->second.other) {
                if (paneRef(other) == pane->ref) {
                    title = tolvane::title(other);
                    break;
                }
            }
        }
        store.openTerminal(pane->host, pane->ref, std::move(title));
    } else if (row->as<RowID::DecisionRow>()) {
        setPage(SidebarPage::needsYou);
        if (store.terminal()) store.closeTerminal();
    } else if (const auto* page = row->as<RowID::PageRow>()) {
        setPage(page->page);
        if (store.terminal()) store.closeTerminal();
    }
    // History and host rows show from the selection itself.
}

// Tries the host's units first, then the history hit, then a pane. A target that is both a listed
// unit and the current history hit therefore gives the unit's key, and "page:history" is left for
// hits whose unit the frame does not list.
std::string ShellState::shownKey(const TolvaneStore& store) const {
    const auto& shown = store.terminal();
    if (!shown) return "page:" + std::string(rawValue(page_));
    const auto frame = store.frames().find(shown->host);
    if (frame != store.frames().end() && frame->second.units) {
        for (const auto& unit : *frame->second.units) {
            if (displayName(unit) == shown->target) return RowID::unit(shown->host, shown->target).key();
        }
    }
    const auto& hit = store.historyHit();
    if (hit && hit->host == shown->host && hit->unit == shown->target) return "page:history";
    return RowID::pane(shown->host, shown->target).key();
}

}  // namespace tolvane

#include "moc_ShellState.cpp"
