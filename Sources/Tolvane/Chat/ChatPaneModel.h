#pragma once

// What the chat pane derives from the store and the chat session: the target's unit, the
// decisions it shows, the slash popup's state, the composer's heights and the dock's rules.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Tolvane/Conversation/ComposerCommand.h"
#include "Tolvane/Model/Decision.h"
#include "Tolvane/Model/MessageQueue.h"
#include "Tolvane/Model/Unit.h"
#include "Tolvane/Store/TermTarget.h"

namespace tolvane {

class ChatSession;
class TolvaneStore;

namespace ChatPaneModel {

// The first unit of the store on the target's host whose display name is the target.
std::optional<Unit> unit(const TolvaneStore& store, const TermTarget& term);
// Host-add proposals and answers of unconfirmed delivery that this unit asked.
std::vector<std::pair<std::string, Decision>> proposals(const std::vector<std::pair<std::string, Decision>>& decisions,
                                                        const TermTarget& term);

// "working", "starting" and "refreshing": a sent message waits in the queue.
bool isBusy(const std::optional<std::string>& activity);
// "Working", "Starting" or "Refreshing context" for a busy activity.
std::string activityLabel(const std::string& activity);

// A "/" word still being typed.
bool isSlashWord(std::string_view draft);
bool slashOpen(std::string_view draft, const std::optional<std::string>& dismissed, bool focused, bool preview);
std::vector<ComposerCommand> slashMatches(std::string_view draft, const std::vector<ComposerCommand>& rows);
// The argument hint of a command completed to "/name ".
std::optional<std::string> commandHint(std::string_view draft, const std::vector<ComposerCommand>& rows);

// The zoom factor of a level, the level clamped to -2...4.
double zoom(int level);
// The composer's height: 20 per line plus 24, between 60 and 144, times the zoom.
double promptHeight(std::string_view draft, int zoomLevel);
double noticeLimit(double paneHeight, double promptHeight, const std::optional<std::string>& activity);
double popupLimit(double paneHeight, double promptHeight);

struct SendState {
    bool loading = false;
    bool sending = false;
    std::string draft;
    size_t attachments = 0;
    bool launchBusy = false;
    bool commandsReady = false;
};
bool sendDisabled(const SendState& state);
// The arrow is drawn active with text or attachments, even while disabled.
bool sendActive(const SendState& state);

// "tolvane" and the full, quoted command line of a request on a host; empty without words (no
// command ran).
std::string commandLine(const std::vector<std::string>& args, const std::string& host);

// The session's own queue, else the unit's, else an empty one of revision 0.
MessageQueue effectiveQueue(const std::optional<MessageQueue>& override, const std::optional<Unit>& unit);
// Whether a queue of revision `feed` from the status feed replaces the session's own copy.
bool feedCaughtUp(const std::optional<MessageQueue>& override, const std::optional<MessageQueue>& feed);

}  // namespace ChatPaneModel
}  // namespace tolvane
