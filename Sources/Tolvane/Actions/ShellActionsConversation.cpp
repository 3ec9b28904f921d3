// The conversation's commands: chat or terminal, the composer, sending and interrupting, paging,
// tool rows, the session chips, and finding in the conversation or filtering the sidebar.

#include <QApplication>
#include <QString>
#include <algorithm>

#include "Tolvane/Actions/ShellActionTable.h"
#include "Tolvane/Conversation/ChatSession.h"
#include "Tolvane/Keyboard/ShellNotifications.h"
#include "Tolvane/Store/SessionLaunch.h"
#include "Tolvane/Store/ShellState.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane::ShellActions {

namespace {

using I = ShortcutID;

// Qt's trimming also takes Unicode spaces, so a draft holding only a no-break space counts as
// blank. The result is used just for that test.
std::string trimmedDraft(const std::string& text) { return QString::fromStdString(text).trimmed().toStdString(); }

// Whether the live chat can take a message or an interrupt. True implies that both the terminal
// and the chat exist, which interruptTurn and chatSend rely on when they use the chat.
bool chatComposable(const ActionQuery& q) {
    const auto* chat = q.chat();
    const auto& t = q.store.terminal();
    return t && chat && q.store.canCompose(*t) && chatLive(q.store) && !q.store.historyHit() && !chat->contextSession();
}

// The launch started at the current target, when there is one.
const SessionLaunch* targetLaunch(const TolvaneStore& store) {
    // The result is borrowed from the store's session map: use it at once and do not keep it. Null
    // means no target or no launch recorded for it.
    const auto& t = store.terminal();
    if (!t) return nullptr;
    const auto it = store.sessions().find(t->id());
    return it == store.sessions().end() ? nullptr : it->second.get();
}

bool hasToolItem(ChatSession& chat) {
    return std::ranges::any_of(chat.history().items(), [](const ChatItem& item) { return item.event.kind == "tool"; });
}

// The draft while one is open, else a unit's own terminal target.
bool draftOrUnitTarget(const ActionQuery& q) { return draftOpen(q.store) || q.unitTarget(); }

bool findEnabled(const ActionQuery& q) {
    auto* chat = q.chat();
    if (!chatLive(q.store) || !chat) return false;
    auto& find = chat->find();
    // Stepping through matches is off while another text field has the focus, so that field keeps
    // its keys; the find field itself is the exception.
    return find.open() && !q.shell.sidebarFocused() && (!q.shell.fieldFocused() || find.fieldFocused()) &&
           !find.matches().empty();
}

// Serves both find entries: findNext steps by 1, the other by -1.
void findStep(const ActionRun& r) {
    if (auto* chat = r.chat()) chat->find().step(r.id == I::findNext ? 1 : -1);
}

// An open draft always has its chips. Otherwise the target needs a recorded launch that is no
// longer busy, so a conversation without one offers none.
bool sessionChipsEnabled(const ActionQuery& q) {
    if (draftOpen(q.store)) return true;
    const SessionLaunch* launch = targetLaunch(q.store);
    return chatLive(q.store) && launch && !launch->busy;
}

// Checks the entry's condition again when run, then only posts a direction; whoever listens for
// the notification changes the chip.
void sessionChip(const ActionRun& r) {
    if (r.enabled()) ShellNotifications::shared().postSessionChip(r.id == I::sessionNext ? 1 : -1);
}

void postChatAction(const ActionRun& r) {
    if (r.enabled()) ShellNotifications::shared().postChatAction(r.id);
}

void later(std::function<void()> work) {
    // Without a hook the work is queued on the application object, so it runs from the event loop
    // after the current handler has returned, not inside this call.
    if (hooks().later) hooks().later(std::move(work));
    else QMetaObject::invokeMethod(qApp, std::move(work), Qt::QueuedConnection);
}

// Each entry pairs an id with a test for offering it and the work to run. Entries that share a
// function are told apart by the id in the run, so a new entry reusing one must fit its choice
// between two ids.
const ActionEntry conversationEntries[] = {
    {I::chatMode, draftOrUnitTarget,
     [](const ActionRun& r) {
         // A draft has no stored mode to flip, so the command launches it, with true where
         // chatSend passes false.
         if (draftOpen(r.store) && r.store.pendingSession()) {
             r.store.launchDraft(r.store.pendingSession(), true);
         } else if (r.query().unitTarget()) {
             const std::string key = r.store.terminal()->id();
             const auto mode = r.store.terminalModes().find(key);
             // Flips the mode, with no entry read as chat: the first run stores true, the second
             // finds true and stores false.
             r.store.setTerminalMode(key, !(mode != r.store.terminalModes().end() && mode->second));
         }
     }},
    {I::focusComposer, draftOrUnitTarget,
     [](const ActionRun& r) {
         // No mode changes for a draft, so the focus is posted at once. The unit branch first
         // switches to the chat and must post later.
         if (draftOpen(r.store)) {
             r.shell.setTerminalAutofocus(true);
             ShellNotifications::shared().postFocusTerminal();
         } else if (r.query().unitTarget()) {
             r.shell.setTerminalAutofocus(true);
             r.store.setTerminalMode(r.store.terminal()->id(), false);
             // After the switch to the chat is published.
             later([] { ShellNotifications::shared().postFocusTerminal(); });
         }
     }},
    {I::findNext, findEnabled, findStep},
    {I::findPrevious, findEnabled, findStep},
    {I::findClose,
     [](const ActionQuery& q) {
         // Needs the focus in the find field itself, so the closing key keeps its other uses while
         // the find bar is merely open.
         auto* chat = q.chat();
         return chatLive(q.store) && chat && chat->find().open() && chat->find().fieldFocused();
     },
     [](const ActionRun& r) {
         if (auto* chat = r.chat()) chat->find().close();
         ShellNotifications::shared().postFocusTerminal();
     }},
    // Find in a live conversation; otherwise the sidebar's filter.
    {I::filter,
     [](const ActionQuery& q) { return !q.shell.terminalFocused() && (!q.terminalFront() || q.shell.filterFocused()); },
     [](const ActionRun& r) {
         auto* chat = r.chat();
         // Without a live chat, or with the focus in the sidebar or its filter, the command goes
         // to the filter; only otherwise does it open the find bar.
         if (!chatLive(r.store) || r.shell.sidebarFocused() || r.shell.filterFocused() || !chat) {
             // Running it again from inside the filter clears the text: the first run moves the
             // focus there, the second empties it.
             if (r.shell.filterFocused()) r.shell.setFilterText("");
             ShellNotifications::shared().postFocusFilter();
         } else {
             chat->find().show();
         }
     }},
    {I::interruptTurn,
     [](const ActionQuery& q) {
         const auto unit = q.unit();
         // chatComposable has to come first, since it vouches for the chat used next. An unset
         // interrupt_supported passes, because an empty optional differs from false; only an
         // explicit false withholds the command.
         return chatComposable(q) && !q.chat()->interrupting() && unit && unit->second.activity == "working" &&
                unit->second.interrupt_supported != false;
     },
     [](const ActionRun& r) {
         if (r.enabled() && r.store.terminal()) r.chat()->interrupt(*r.store.terminal(), r.store);
     }},
    {I::chatSend,
     [](const ActionQuery& q) {
         // draftOpen is true only when a pending session exists, so it can be used here without a
         // test.
         if (draftOpen(q.store)) return !trimmedDraft(q.store.pendingSession()->pendingText).empty();
         auto* chat = q.chat();
         // A launch still starting at the target takes no message yet.
         const SessionLaunch* launch = targetLaunch(q.store);
         // Keep chatComposable in front: the later terms use the chat, and it is what rules out
         // null.
         return chatComposable(q) && !chat->loading() && !chat->sending() && !(launch && launch->busy) &&
                !trimmedDraft(chat->draft()).empty();
     },
     [](const ActionRun& r) {
         // An open draft starts whatever its text.
         if (draftOpen(r.store) && r.store.pendingSession()) r.store.launchDraft(r.store.pendingSession(), false);
         else if (r.enabled() && r.store.terminal()) r.chat()->send(*r.store.terminal(), r.store);
     }},
    {I::chatLatest, [](const ActionQuery& q) { return chatLive(q.store) && q.chat() && !q.chat()->loading(); },
     postChatAction},
    {I::chatEarlier,
     [](const ActionQuery& q) {
         // Earlier messages are offered only while before() is set and no page is being fetched,
         // so a repeated key does not start a second fetch.
         return chatLive(q.store) && q.chat() && q.chat()->history().before() && !q.chat()->paging();
     },
     postChatAction},
    {I::toolToggle, [](const ActionQuery& q) { return chatLive(q.store) && q.chat() && hasToolItem(*q.chat()); },
     [](const ActionRun& r) {
         if (!r.enabled()) return;
         auto* chat = r.chat();
         const auto& items = chat->history().items();
         const auto& selected = chat->selectedToolID();
         // The stored selection can be out of date: it counts only if its id still belongs to a
         // tool event in the history.
         const bool present = std::any_of(items.begin(), items.end(), [&](const ChatItem& item) {
             return item.event.kind == "tool" && selected && item.event.id == *selected;
         });
         // Without a valid selection the newest tool row is taken. With tools t1 and t2 the loop
         // ends on t2, and it must be stored before the notification goes out, so that listeners
         // find a row to toggle.
         if (!present) {
             std::optional<std::string> last;
             for (const auto& item : items) {
                 if (item.event.kind == "tool") last = item.event.id;
             }
             chat->setSelectedToolID(last);
         }
         ShellNotifications::shared().postChatAction(r.id);
     }},
    {I::copyLastReply, [](const ActionQuery& q) { return chatLive(q.store) && lastReply(q.store).has_value(); },
     [](const ActionRun& r) {
         if (!chatLive(r.store)) return;
         if (const auto reply = lastReply(r.store)) copyToClipboard(*reply);
     }},
    {I::sessionNext, sessionChipsEnabled, sessionChip},
    {I::sessionPrevious, sessionChipsEnabled, sessionChip},
};

}  // namespace

// A view of the static table, valid for the whole run; nothing is copied.
std::span<const ActionEntry> conversationActions() { return conversationEntries; }

}  // namespace tolvane::ShellActions
