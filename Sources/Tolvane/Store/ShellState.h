#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "Tolvane/Keyboard/Shortcuts.h"
#include "Tolvane/Platform/ProcessEnvironment.h"
#include "Tolvane/Store/Observable.h"
#include "Tolvane/Store/PanelSelection.h"
#include "Tolvane/Store/RowID.h"
#include "Tolvane/Store/TermTarget.h"

namespace tolvane {

class Preferences;
class TolvaneStore;

// The column visibility of the main window's split view: `all` shows the sidebar,
// `detailOnly` hides it.
enum class NavigationSplitViewVisibility { automatic, all, doubleColumn, detailOnly };

// A destructive shortcut pressed once, waiting for its confirming second press.
struct ArmedShortcut {
    ShortcutID id;
    std::string key;  // the key of the thing it acts on
    double at = 0;    // when it was pressed, seconds since the epoch
    bool operator==(const ArmedShortcut&) const = default;
};

// What the first responder of a window is, as far as the shell cares.
enum class ResponderKind { none, text, terminal, table, other };

// The app's own list widgets (the sidebar list) say what they are, whatever Qt class they
// derive from: the focus flags and the key router know them, and every widget inside them, as
// the list.
void markAsList(QObject* widget);
// A widget that stands where typing goes (the read-only footer in the composer's place) counts
// as a text field: keys typed there are its, not the list's or the window's.
void markAsTyping(QObject* widget);
// What a focused widget is to the menus and the key router: a text field, a terminal, a list ...
ResponderKind responderKindOf(const QObject* responder);

// The desktop as the shell state sees it. Empty hooks fall back to the running QApplication
// (no key window, no responder and no key event under a plain QCoreApplication).
struct ShellPlatform {
    std::function<QObject*()> keyWindow;      // the application's key window
    std::function<QObject*()> previewWindow;  // the preview harness's window
    std::function<QObject*(QObject* window)> firstResponder;
    std::function<ResponderKind(const QObject* responder)> kind;
    std::function<bool()> currentEventIsKeyDown;  // the event being handled is a key press
    std::function<bool()> menuHoldsKeys;          // an open menu or popup, or the menu bar, has the keys
};

// The state of the main window that is not the store's business: sidebar page and
// selection, keyboard focus, filter text, collapsed sections, sidebar visibility, the armed
// destructive shortcut and the main window itself. Main thread only; every field but `panel`
// notifies through `changed` when an assignment changes its value.
class ShellState : public QObject {
    Q_OBJECT
public:
    enum class Field {
        page,
        filterFocused,
        fieldFocused,
        explorerFocused,
        chatToolFocused,
        terminalFocused,
        mainWindowIsKey,
        lastTerminal,
        armed,
        filterText,
        detailsRequest,
        terminalAutofocus,
        collapsedHosts,
        expandedParents,
        openPanes,
        mainWindow,
        columns,
    };
    Q_ENUM(Field)

    // `defaults` holds "sidebarHidden"; `environment` is read afresh on every use.
    ShellState(Preferences& defaults, std::function<Environment()> environment, ShellPlatform platform = {},
               QObject* parent = nullptr);
    ~ShellState() override;

    // The one instance of the process, over the standard user defaults and the process
    // environment; made on first use.
    static ShellState& shared();

    PanelSelection& panel() const { return *panel_; }

    TOLVANE_OBSERVABLE(page, Page, SidebarPage) = SidebarPage::needsYou;
    TOLVANE_OBSERVABLE(filterFocused, FilterFocused, bool) = false;
    TOLVANE_OBSERVABLE(fieldFocused, FieldFocused, bool) = false;
    TOLVANE_OBSERVABLE(explorerFocused, ExplorerFocused, bool) = false;
    TOLVANE_OBSERVABLE(chatToolFocused, ChatToolFocused, bool) = false;
    TOLVANE_OBSERVABLE(terminalFocused, TerminalFocused, bool) = false;
    TOLVANE_OBSERVABLE(mainWindowIsKey, MainWindowIsKey, bool) = true;
    TOLVANE_OBSERVABLE(lastTerminal, LastTerminal, std::optional<TermTarget>);
    TOLVANE_OBSERVABLE(armed, Armed, std::optional<ArmedShortcut>);
    TOLVANE_OBSERVABLE(filterText, FilterText, std::string);
    TOLVANE_OBSERVABLE(detailsRequest, DetailsRequest, std::optional<RowID>);
    TOLVANE_OBSERVABLE(terminalAutofocus, TerminalAutofocus, bool) = true;
    TOLVANE_OBSERVABLE(collapsedHosts, CollapsedHosts, std::set<std::string>);
    TOLVANE_OBSERVABLE(expandedParents, ExpandedParents, std::set<std::string>);
    TOLVANE_OBSERVABLE(openPanes, OpenPanes, std::set<std::string>);

public:
    // The main window, held weakly: a closed and deleted window reads as none.
    QObject* mainWindow() const { return mainWindow_.data(); }
    void setMainWindow(QObject* window);

    NavigationSplitViewVisibility columns() const { return columns_; }
    // Stores the value and, outside the preview, persists "sidebarHidden" on every call.
    void setColumns(NavigationSplitViewVisibility columns);

    // The selected row, parsed from the panel's selected key.
    std::optional<RowID> selection() const;
    void setSelection(const std::optional<RowID>& row);

    // Recomputes `mainWindowIsKey`, `fieldFocused` and `terminalFocused`.
    void refreshFocus();
    // Whether the sidebar list may take list keys.
    bool listFocused(const TolvaneStore& store) const;
    // Whether a list (the sidebar list, or another table view) is the key window's first responder.
    bool sidebarFocused() const;
    // Whether an open menu, popover or other popup, or the menu bar, has the keyboard.
    bool menuHoldsKeys() const;

    // Selects the row and shows it. Without an explicit choice, a row chosen from the
    // keyboard keeps the focus in the list and a click hands it to the terminal.
    void activate(const std::optional<std::string>& key, TolvaneStore& store,
                  std::optional<bool> focusTerminal = std::nullopt);
    // Whether the event being handled is a key press; a click, or no event, is not.
    bool currentEventIsKeyDown();
    // Makes the detail area show the selected row.
    void show(TolvaneStore& store);
    // The row key of what the detail area shows.
    std::string shownKey(const TolvaneStore& store) const;

Q_SIGNALS:
    void changed(tolvane::ShellState::Field field);

private:
    bool isPreview() const;
    QObject* previewWindow() const;
    QObject* keyWindowOrPreview() const;
    ResponderKind responderKind(QObject* window) const;
    void trackEvents();

    Preferences& defaults_;
    std::function<Environment()> environment_;
    ShellPlatform platform_;
    PanelSelection* panel_;
    QPointer<QObject> mainWindow_;
    NavigationSplitViewVisibility columns_ = NavigationSplitViewVisibility::all;
    QObject* eventTracker_ = nullptr;
    bool keyDown_ = false;
};

}  // namespace tolvane
