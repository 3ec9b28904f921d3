// Feed lines, health, staleness, visibility and the badge.
#include <QPointer>
#include <limits>

#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane {

namespace {

// Called through later(), by which time the store may be gone; the QPointer is null then.
QCoro::Task<void> resendLater(QPointer<TolvaneStore> store) {
    if (store) co_await store->resendQueuedAnswers();
}

QCoro::Task<void> reloadFrameworkLater(QPointer<TolvaneStore> store) {
    if (store) co_await store->reloadFramework();
}

}  // namespace

// Routes one line from the feed and then refreshes health. Host errors and final lines set no
// reporter, so they skip the quiet return and always reach updateHealth.
void TolvaneStore::apply(const FeedLine& line) {
    QPointer<TolvaneStore> self(this);
    setFeedHeard(true);
    const auto* beat = line.beat();
    const auto* host = line.host();
    // A beat, or a frame equal to the host's last one, changes nothing shown: only the host's
    // arrival time moves, quietly, and health waits for its own tick. Announced all the same
    // when the host is new or a silence ends.
    std::optional<std::string> reporter;
    if (beat) reporter = beat->id;
    if (host) reporter = host->id;
    const bool heardBefore = reporter && lastSeen_.contains(*reporter);
    // Read before lastSeen_ moves. The first test asks what was shown at the last health tick, the
    // second what is true now. With an interval of 5, a host last heard at 100 and a tick at 108,
    // only the second is stale at 111.
    const bool wasStale = reporter && (isStale(*reporter) || isStale(*reporter, now()));
    const std::uint64_t revision = reporter ? frameRevision(*reporter) : 0;

    if (beat) {
        lastSeen_[beat->id] = now();
        // A beat proves that the host answers again, so an earlier failure is cleared here without
        // waiting for a full frame.
        if (auto frame = frames_.find(beat->id); frame != frames_.end() && frame->second.reachable == false) {
            frame->second.reachable = true;
            frame->second.error.reset();
            touchedFrame(beat->id);
        }
        later([self] { resendLater(self); });
    } else if (const auto* failure = line.hostError()) {
        // A host that fails before its first frame gets a bare entry holding its id and error; a
        // known host keeps the units it last reported.
        auto [frame, created] = frames_.try_emplace(failure->id);
        if (created) frame->second.id = failure->id;
        frame->second.reachable = false;
        frame->second.error = failure->error;
        touchedFrame(failure->id);
        // Silence is counted from the first failure of a host never heard before. For a known host
        // the old time stays, so its silence keeps growing.
        if (!lastSeen_.contains(failure->id)) {
            lastSeen_[failure->id] = now();
            touched(Field::lastSeen);
        }
    } else if (host) {
        hostFrame(host->id, host->status);
    } else if (const auto* final = line.final()) {
        if (final->envelope.ok != true) show(final->envelope, {"status"}, std::nullopt);
    }
    if (reporter && frameRevision(*reporter) == revision) {
        if (heardBefore && !wasStale) return;
        touched(Field::lastSeen);
    }
    updateHealth(now());
    if (platform_.updateAssertion) platform_.updateAssertion(*this);
}

// Takes in one host's frame: settles waiting launches, hides answered dialogs, then stores and
// announces the frame. The dialog edits come before the comparison with the stored frame, so an
// answered dialog alone does not make the frame look new.
void TolvaneStore::hostFrame(const std::string& id, HostStatus frame) {
    QPointer<TolvaneStore> self(this);
    const Environment env = environment();
    // The first-run preview keeps an emptied frame; notifications still read what arrived.
    std::optional<HostStatus> received;
    if (auto firstRun = env.find("TOLVANE_FIRSTRUN"); firstRun != env.end() && firstRun->second == "5") {
        // Copied before the frame is emptied. Its presence also disables the equal-frame shortcut
        // below, so notifications are read from each frame that arrives.
        received = frame;
        frame.units = std::vector<Unit>{};
        frame.other = std::vector<OtherPane>{};
        frame.decisions = std::vector<Decision>{};
        frame.history = std::vector<HistoryEntry>{};
        frame.moves = std::vector<MoveRecord>{};
        if (frame.capacity) {
            frame.capacity->used = 0;
            frame.capacity->heavy_used = 0;
        }
    }
    const double at = now();
    const std::vector<Unit> noUnits;
    const auto& frameUnits = frame.units ? *frame.units : noUnits;

    // Launches waiting for their unit's first reply wait 120 s at most.
    bool sessionsTouched = false;
    // Sessions are keyed by host and display name, as in "local|build". With no sessions the loop
    // runs over an empty list and the names are not computed.
    for (const auto& unit : sessions_.empty() ? noUnits : frameUnits) {
        const auto launch = sessions_.find(id + "|" + displayName(unit));
        if (launch == sessions_.end() || !launch->second) continue;
        SessionLaunch& session = *launch->second;
        if (unit.activity == "idle") {
            session.record("idle.observed", at);
            sessionsTouched = true;
        }
        // The limit is tested only when a frame listing the unit arrives: a wait begun at 100
        // survives a frame at 219 and ends with one at 220.
        if (session.awaitingSince && at - *session.awaitingSince >= 120) {
            session.awaitingSince.reset();
            session.pendingText.clear();
            sessionsTouched = true;
            const std::optional<std::string> shown = terminal_ ? std::optional(terminal_->id()) : std::nullopt;
            const std::optional<std::string> started =
                session.target ? std::optional(session.target->id()) : std::nullopt;
            if (shown == started) {
                ++termGeneration_;
                touched(Field::termGeneration);
            }
        }
    }
    if (sessionsTouched) touched(Field::sessions);

    // A dialog just answered stays hidden from the one frame that may still show it.
    bool clearedTouched = false;
    for (auto key = clearedDialogs_.begin(); key != clearedDialogs_.end();) {
        if (key->first.first != id) {
            ++key;
            continue;
        }
        const std::string& name = key->first.second;
        Unit* unit = nullptr;
        if (frame.units) {
            for (auto& candidate : *frame.units) {
                if (displayName(candidate) == name) {
                    unit = &candidate;
                    break;
                }
            }
        }
        // The fingerprint must match, so a new dialog on the same unit is still shown. The entry
        // is erased either way, which limits the hiding to one frame.
        if (unit && unit->blocked && unit->blocked->fingerprint == key->second) {
            unit->blocked.reset();
            if (unit->activity == "needs_you") unit->activity = "unknown";
            refreshFeed();
        }
        key = clearedDialogs_.erase(key);
        clearedTouched = true;
    }
    if (clearedTouched) touched(Field::clearedDialogs);

    // The shown unit's dialog goes once a frame no longer shows it blocked.
    const auto clearShownDialog = [this, &id] {
        if (!terminal_ || terminal_->host != id) return;
        const Unit* shown = unit(id, terminal_->target);
        if (!shown || !shown->blocked) clearChatDialog();
    };
    // The same frame again: its notifications, framework and revision are those already taken.
    if (const auto stored = frames_.find(id); !received && stored != frames_.end() && stored->second == frame) {
        lastSeen_[id] = at;
        clearShownDialog();
        later([self] { resendLater(self); });
        return;
    }

    // Moved, not copied: a frame carries every unit of its host.
    const std::optional<std::string> identity =
        frame.framework && frame.framework->identity ? frame.framework->identity : std::nullopt;
    const HostStatus& kept = frames_[id] = std::move(frame);
    // Before the frame is announced: the views that follow it find the renamed unit selected.
    carryRenames(id);
    touchedFrame(id);
    lastSeen_[id] = at;
    touched(Field::lastSeen);
    clearShownDialog();

    notifier_->consume(
        id, received ? *received : kept,
        [self, id](std::optional<std::string> unit) {
            if (!self) return;
            if (unit) self->openTerminal(id, *unit);
            self->platform_.activate();
        },
        [self](std::string decision) {
            if (self) self->revealDecision(decision);
        });

    // Reloads the framework only when a host's identity is first seen or differs from the last
    // one. A frame without an identity leaves the known one in place.
    if (identity) {
        const auto known = frameworkIdentity_.find(id);
        if (known == frameworkIdentity_.end() || known->second != *identity) {
            frameworkIdentity_[id] = *identity;
            later([self] { reloadFrameworkLater(self); });
        }
    }
    later([self] { resendLater(self); });
}

// A host is stale when the feed is down, when it is marked unreachable, or after two intervals of
// silence. With an interval of 5 and last word at 100, it is fresh at 109 and stale at 110.
// Without a time the last health tick is used, so answers stay steady between ticks.
bool TolvaneStore::isStale(const std::string& host, std::optional<double> at) const {
    if (!feedUp_) return true;
    if (auto frame = frames_.find(host); frame != frames_.end() && frame->second.reachable == false) {
        return true;
    }
    const double t = at.value_or(healthTime_);
    const auto seen = lastSeen_.find(host);
    // A host never heard from gets minus infinity, which makes it stale at any time.
    const double last = seen == lastSeen_.end() ? -std::numeric_limits<double>::infinity() : seen->second;
    return t - last >= 2.0 * feedInterval_;
}

void TolvaneStore::updateHealth(double at) {
    // Comes first because isStale without a time, used below for badge and silence, measures
    // against the health time.
    setHealthTime(at);
    const auto ids = hosts();
    long long waiting = 0;
    for (const auto& host : ids) {
        const auto frame = frames_.find(host);
        if (frame == frames_.end() || !frame->second.other) continue;
        for (const auto& pane : *frame->second.other) {
            // A blocked pane counts only if it has a runtime.
            if (pane.runtime && pane.blocked) ++waiting;
        }
    }
    for (const auto& [host, decision] : decisions()) {
        if (decision.status == "open" || isDeliveryUnknown(decision)) ++waiting;
    }
    for (const auto& host : ids) {
        const auto frame = frames_.find(host);
        if (frame == frames_.end() || !frame->second.units) continue;
        for (const auto& unit : *frame->second.units) {
            if (unit.blocked) ++waiting;
        }
    }
    if (!mock_) {
        // A count of waiting items takes precedence over the "!" for stale hosts; with neither,
        // the label is empty.
        std::optional<std::string> badge;
        if (waiting > 0) {
            badge = std::to_string(waiting);
        } else if (std::any_of(ids.begin(), ids.end(), [&](const auto& h) { return isStale(h); })) {
            badge = "!";
        }
        platform_.badge->setLabel(badge);
    }
    for (const auto& host : ids) {
        // Fresh hosts are reported with a silence of 0, as are stale ones that were never heard
        // from, since there is no time to measure from.
        double silence = 0;
        if (isStale(host)) {
            const auto seen = lastSeen_.find(host);
            silence = seen == lastSeen_.end() ? 0 : at - seen->second;
        }
        notifier_->unreachable(host, silence);
    }
}

// A locked screen counts as hidden. Hiding closes the chat, and showing again does not reopen it
// here. The interval goes to the running feed if there is one, otherwise into the store's own
// setting.
void TolvaneStore::visibility(bool visible, bool locked) {
    setChatVisible(visible && !locked);
    if (!chatVisible_) chat_->close();
    const int interval = chatVisible_ ? 5 : 15;
    if (feed_) {
        feed_->setInterval(interval);
    } else {
        setFeedInterval(interval);
    }
}

}  // namespace tolvane
