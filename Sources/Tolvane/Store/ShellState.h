#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "Tolvane/Keyboard/Shortcuts.h"
#include "Tolvane/Platform/ProcessEnvironment.h"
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

// The desktop as the shell state sees it. Empty hooks fall back to the running QApplication
// (no key window, no responder and no key event under a plain QCoreApplication).
struct ShellPlatform {
    std::function<QObject*()> keyWindow;      // the application's key window
    std::function<QObject*()> previewWindow;  // the preview harness's window
    std::function<QObject*(QObject* window)> firstResponder;
    std::function<ResponderKind(const QObject* responder)> kind;
    std::function<bool()> currentEventIsKeyDown;  // the event being handled is a key press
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

#define TOLVANE_SHELL_FIELD(Type, name, Name)                                      \
public:                                                                            \
    const Type& name() const { return name##_; }                                   \
    void set##Name(Type value) { assign(Field::name, name##_, std::move(value)); } \
                                                                                   \
private:                                                                           \
    Type name##_

    TOLVANE_SHELL_FIELD(SidebarPage, page, Page) = SidebarPage::needsYou;
    TOLVANE_SHELL_FIELD(bool, filterFocused, FilterFocused) = false;
    TOLVANE_SHELL_FIELD(bool, fieldFocused, FieldFocused) = false;
    TOLVANE_SHELL_FIELD(bool, explorerFocused, ExplorerFocused) = false;
    TOLVANE_SHELL_FIELD(bool, chatToolFocused, ChatToolFocused) = false;
    TOLVANE_SHELL_FIELD(bool, terminalFocused, TerminalFocused) = false;
    TOLVANE_SHELL_FIELD(bool, mainWindowIsKey, MainWindowIsKey) = true;
    TOLVANE_SHELL_FIELD(std::optional<TermTarget>, lastTerminal, LastTerminal);
    TOLVANE_SHELL_FIELD(std::optional<ArmedShortcut>, armed, Armed);
    TOLVANE_SHELL_FIELD(std::string, filterText, FilterText);
    TOLVANE_SHELL_FIELD(std::optional<RowID>, detailsRequest, DetailsRequest);
    TOLVANE_SHELL_FIELD(bool, terminalAutofocus, TerminalAutofocus) = true;
    TOLVANE_SHELL_FIELD(std::set<std::string>, collapsedHosts, CollapsedHosts);
    TOLVANE_SHELL_FIELD(std::set<std::string>, expandedParents, ExpandedParents);
    TOLVANE_SHELL_FIELD(std::set<std::string>, openPanes, OpenPanes);
#undef TOLVANE_SHELL_FIELD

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
    // Whether a table view (the sidebar list) is the key window's first responder.
    bool sidebarFocused() const;

    // Selects the row and shows it. Without an explicit choice, a row chosen from the
    // keyboard keeps the focus in the list and a click hands it to the terminal.
    void activate(const std::optional<std::string>& key, TolvaneStore& store,
                  std::optional<bool> focusTerminal = std::nullopt);
    // Makes the detail area show the selected row.
    void show(TolvaneStore& store);
    // The row key of what the detail area shows.
    std::string shownKey(const TolvaneStore& store) const;

Q_SIGNALS:
    void changed(tolvane::ShellState::Field field);

private:
    template <class T>
    void assign(Field field, T& member, T value) {
        if (member == value) return;
        member = std::move(value);
        Q_EMIT changed(field);
    }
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
