#pragma once

// The menu bar: every command of the shortcut table with its key equivalent, the special Undo
// and Redo, "Move To", Appearance and Theme, numbered units and hosts, and Help.

#include <QKeySequence>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "Tolvane/Keyboard/Shortcuts.h"

class QAction;
class QMenu;
class QMenuBar;
class QTextStream;

namespace tolvane {

class ShellState;
class TolvaneStore;

// The key equivalent a chord gives in a menu: a digit range or an unknown key gives none.
std::optional<QKeySequence> menuKey(const Chord& chord);
// A command's key equivalent: its menu chord, else its chord, only when it binds in the menu.
std::optional<QKeySequence> menuKey(const Shortcut& row);

struct ShellMenusHooks {
    std::function<void()> quit;      // the one quit path of the application
    std::function<void()> openHelp;  // the documentation page
};

class ShellMenus : public QObject {
    Q_OBJECT
public:
    ShellMenus(TolvaneStore& store, ShellState& shell, QMenuBar* bar, ShellMenusHooks hooks = {});

    // Titles and enabled states from the store now.
    void refresh();
    // The Go menu's numbered units and hosts, from the store now.
    void rebuildGo();
    // "Move To" entries for the current unit.
    void rebuildMoveTo();
    QAction* action(ShortcutID id) const;
    QMenu* menu(const QString& title) const;
    QMenu* moveToMenu() const { return moveTo_; }
    QAction* undoAction() const { return undo_; }

private:
    QAction* item(QMenu* menu, ShortcutID id, std::optional<QString> title = std::nullopt);
    QMenu* addMenu(const QString& title);
    void build();
    void chooseMoveTarget(const std::string& host);
    void undo();

    TolvaneStore& store_;
    ShellState& shell_;
    QPointer<QMenuBar> bar_;
    ShellMenusHooks hooks_;
    std::map<ShortcutID, QAction*> actions_;
    std::map<QString, QMenu*> menus_;
    QAction* undo_ = nullptr;
    // Edit commands sent to the focused widget, with the method each calls there.
    std::vector<std::pair<QAction*, const char*>> focusEdits_;
    void refreshFocusEdits();
    // Shows the keys of a menu's entries for where the keys are: a terminal keeps bare Ctrl chords,
    // so there an entry shows the chord that reaches it from the terminal.
    void showKeys(QMenu* menu);
    void watchKeys(QMenu* menu);
    QMenu* moveTo_ = nullptr;
    QMenu* go_ = nullptr;
    std::vector<QAction*> goEntries_;
    std::optional<std::pair<QStringList, QStringList>> goShown_;  // unit and host titles listed
    bool pending_ = false;
};

// The text of an item's key equivalent as its menu shows it ("Ctrl+Q"), or empty.
QString menuKeyText(const QKeySequence& key);
// Prints "path<TAB>keys<TAB>[disabled]" for every item and a DUPLICATE line per key claimed
// twice; 1 when there was a duplicate, else 0.
int dumpMenu(const QMenuBar* bar, QTextStream& out);

}  // namespace tolvane
