/*
 * Fetches the command list of one unit and keeps it until the identity changes, a refresh is asked
 * for or the list grows too old. load() first passes through invalidate(), then fills the state
 * from the samples in mock mode or awaits the CLI. token_ ties the two together: a new identity
 * and each load that gets past the freshness check replace it, and a reply is used only while its
 * token is still current. Listeners learn of each stage through changed().
 */
#include "Tolvane/Conversation/ComposerCommands.h"

#include <set>

#include "Tolvane/Bridge/CLICommands.h"
#include "Tolvane/Conversation/ConversationUnits.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane {

void ComposerCommands::setSelected(int selected) { assign(selected_, selected); }
void ComposerCommands::setDismissed(std::optional<std::string> dismissed) { assign(dismissed_, std::move(dismissed)); }

// An unknown unit, or one without runtime or folder, leaves those parts empty, so the identity
// changes once they become known.
std::string ComposerCommands::identity(const TermTarget& target, const TolvaneStore& store) {
    const Unit* unit = ConversationUnits::unit(store, target);
    std::string runtime = unit && unit->runtime ? *unit->runtime : "";
    std::string dir = unit && unit->dir ? *unit->dir : "";
    return target.id() + "|" + runtime + "|" + dir;
}

void ComposerCommands::invalidate(const std::string& identity) {
    // The same identity keeps rows, selection and dismissal, so a plain reload does not disturb
    // the popup's state.
    if (identity == identity_) return;
    identity_ = identity;
    token_ = QUuid::createUuid();
    rows_.clear();
    failure_.reset();
    loading_ = false;
    ready_ = false;
    loadedAt_.reset();
    dismissed_.reset();
    selected_ = 0;
    Q_EMIT changed();
}

// The arguments are taken by value because the coroutine can outlive the caller's variables while
// suspended.
QCoro::Task<void> ComposerCommands::load(TermTarget target, std::string identity, QPointer<TolvaneStore> store,
                                         bool refresh) {
    if (!store) co_return;
    QPointer<ComposerCommands> self(this);
    const double now = store->clock().uptime();
    // A list loaded at uptime 100 is reused at 129 and fetched again at 130. A held failure is
    // never treated as fresh.
    if (identity == identity_ && ready_ && !refresh && !failure_ && loadedAt_ && now - *loadedAt_ < freshFor) {
        co_return;
    }
    invalidate(identity);
    // Needed even after invalidate(), which leaves the token alone for an unchanged identity: of
    // two overlapping loads, only the later may store its reply.
    const QUuid token = token_ = QUuid::createUuid();
    loading_ = true;
    failure_.reset();
    ready_ = false;
    Q_EMIT changed();

    if (store->mock()) {
        rows_ = ComposerCommand::examples();
        const auto preview = store->commandPreview().value_or("");
        if (preview == "empty") rows_.clear();
        // Returns with loading_ still true, so the mock stays in its loading state.
        if (preview == "loading") {
            Q_EMIT changed();
            co_return;
        }
        if (preview == "failure") {
            failure_ = Envelopes::failure(std::nullopt, "unreachable", "Could not load commands",
                                          "Check this host\u2019s connection, then try again.");
        }
        loading_ = false;
        ready_ = !failure_;
        loadedAt_ = now;
        Q_EMIT changed();
        co_return;
    }

    const auto words = CLICommands::unitCommands(target.target, refresh);
    // If the command words cannot be built, their error stands in for the reply and nothing is
    // run.
    Envelope reply = words ? Envelope{} : words.error();
    if (words) reply = co_await store->cli()->run(*words, target.host);
    // Either object may be gone after the await. `self` is tested first because token_ is a member
    // and must not be read once this object is destroyed.
    if (!self || !store || token != token_) co_return;
    loading_ = false;
    std::optional<ComposerCommandPage> page;
    if (reply.ok == true && reply.data) {
        if (auto json = reply.data->toJSON()) page = ComposerCommandPage::decode(*json);
    }
    if (page) {
        std::vector<ComposerCommand> rows;
        std::set<std::string> seen;
        for (auto& command : page->commands.value_or(std::vector<ComposerCommand>{})) {
            // Of several entries with one name the first wins.
            if (command.name.empty() || !seen.insert(command.name).second) continue;
            rows.push_back(std::move(command));
        }
        rows_ = std::move(rows);
        ready_ = true;
        // The clock is read again so that the age counts from the reply, not from the request.
        loadedAt_ = store->clock().uptime();
    } else {
        failure_ = reply;
        rows_.clear();
    }
    Q_EMIT changed();
}

}  // namespace tolvane

#include "moc_ComposerCommands.cpp"
