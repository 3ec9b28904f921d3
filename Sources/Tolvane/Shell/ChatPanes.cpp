/*
 * Fills a WorkspacePanes with callbacks that build, refresh and update the cards and the session
 * bar, so the chat can use these widgets without knowing their classes.
 */
#include "Tolvane/Shell/ChatPanes.h"

#include "Tolvane/Inbox/DecisionCard.h"
#include "Tolvane/Inbox/DialogCard.h"
#include "Tolvane/Inbox/InboxCard.h"
#include "Tolvane/Launch/SessionBar.h"

namespace tolvane::ChatPanes {

// The callbacks hold the store and the shell by reference, so both must outlive the returned
// panes. The widgets are created without a parent; placing them is left to the caller.
WorkspacePanes make(TolvaneStore& store, ShellState& shell) {
    WorkspacePanes panes;
    panes.cards.decision = [&store, &shell](const std::string& host, const Decision& decision,
                                            bool current) -> QWidget* {
        return new DecisionCard(store, shell, host, decision, current);
    };
    panes.cards.dialog = [&store, &shell](const TermTarget& term, const Blocked& blocked,
                                          const std::optional<std::string>& output) -> QWidget* {
        // Inside a conversation: answerable, never current, no pane to adopt first.
        DialogCard::Options options;
        options.terminalOutput = output;
        options.conversation = true;
        return new DialogCard(store, shell, term.host, term.target, blocked, options);
    };
    panes.cards.refreshAge = [](QWidget* card) {
        // The cast gives null for a widget of another class, which is then left alone.
        if (auto* inbox = qobject_cast<InboxCard*>(card)) inbox->refreshAge();
    };
    // Changes the existing dialog card in place, so the widget is not replaced when its question
    // or output changes.
    panes.cards.updateDialog = [](QWidget* card, const Blocked& blocked, const std::optional<std::string>& output) {
        if (auto* dialog = qobject_cast<DialogCard*>(card)) {
            dialog->setBlocked(blocked);
            dialog->setTerminalOutput(output);
        }
    };
    panes.cards.focusTarget = [](QWidget* card) -> QWidget* {
        auto* inbox = qobject_cast<InboxCard*>(card);
        // Null tells the caller that this card offers no widget to focus.
        return inbox ? inbox->focusTarget() : nullptr;
    };
    panes.sessionBar = [&store](const std::shared_ptr<SessionLaunch>& launch) -> QWidget* {
        return new SessionBar(store, launch, true);
    };
    return panes;
}

}  // namespace tolvane::ChatPanes
