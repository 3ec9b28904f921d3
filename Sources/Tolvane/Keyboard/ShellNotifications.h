#pragma once

// The one centre of the application-wide notifications that commands, cards and the store post
// and views observe: a conversation command, a session-chip step, and the focus and paste
// requests. Each kind of notice has one signal here, so every post reaches its observers.

#include <QObject>
#include <QString>

#include "Tolvane/Keyboard/Shortcuts.h"

namespace tolvane {

class ShellNotifications : public QObject {
    Q_OBJECT
public:
    static ShellNotifications& shared();

    void postChatAction(ShortcutID id) { Q_EMIT tolvaneChatAction(id); }
    void postSessionChip(int step) { Q_EMIT tolvaneSessionChip(step); }
    void postFocusTerminal() { Q_EMIT tolvaneFocusTerminal(); }
    void postFocusList() { Q_EMIT tolvaneFocusList(); }
    void postFocusFilter() { Q_EMIT tolvaneFocusFilter(); }
    void postPasteTerminal(const QString& text) { Q_EMIT tolvanePasteTerminal(text); }

Q_SIGNALS:
    // A conversation command (latest, earlier, tool toggle) for the shown chat's transcript.
    void tolvaneChatAction(tolvane::ShortcutID id);
    // The draft's session bar opens its next (+1) or previous (-1) editable chip.
    void tolvaneSessionChip(int step);
    // The shown terminal view, or the shown composer, takes the keyboard.
    void tolvaneFocusTerminal();
    // The sidebar is shown and its list takes the keyboard.
    void tolvaneFocusList();
    // The sidebar is shown and its filter field takes the keyboard.
    void tolvaneFocusFilter();
    // Text typed into the listening terminal pane (dropped paths, already quoted).
    void tolvanePasteTerminal(const QString& text);
};

}  // namespace tolvane
