#pragma once

// The application-wide notifications the commands post and the views observe: a conversation
// command, a session-chip step, and the focus and paste requests.

#include <QObject>
#include <QStringList>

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
    void postPasteTerminal(const QStringList& paths) { Q_EMIT tolvanePasteTerminal(paths); }

Q_SIGNALS:
    void tolvaneChatAction(tolvane::ShortcutID id);
    void tolvaneSessionChip(int step);
    void tolvaneFocusTerminal();
    void tolvaneFocusList();
    void tolvaneFocusFilter();
    void tolvanePasteTerminal(const QStringList& paths);
};

}  // namespace tolvane
