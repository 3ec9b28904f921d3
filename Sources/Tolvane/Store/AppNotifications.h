#pragma once

// The application's own notifications: the keyboard focus handed to the session's terminal
// or composer, text pasted into the listening terminal pane, and the session bar's chip steps.

#include <QObject>
#include <QString>

namespace tolvane {

class AppNotifications : public QObject {
    Q_OBJECT
public:
    static AppNotifications& shared() {
        static AppNotifications center;
        return center;
    }

    void postFocusTerminal() { Q_EMIT focusTerminal(); }
    void postPasteTerminal(const QString& text) { Q_EMIT pasteTerminal(text); }
    void postSessionChip(int step) { Q_EMIT sessionChip(step); }

Q_SIGNALS:
    void focusTerminal();
    void pasteTerminal(const QString& text);
    void sessionChip(int step);
};

}  // namespace tolvane
