/*
 * Compares each host's frame with a persisted ledger and posts what the ledger has not recorded
 * yet. Events advance a sequence number per host, while low memory, silent hosts and ended lanes
 * use one-shot keys. The ledger advances even while the gate is closed, so what passes then is not
 * posted later. Each post reads the current authorization first, and a click runs the focus
 * handler stored under the notification's id. Saves are encoded on the calling thread and written
 * by a pool with one thread.
 */
#include "Tolvane/Store/Notifier.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <vector>

#include "Tolvane/Model/Unit.h"
#include "Tolvane/Platform/SystemLog.h"

namespace tolvane {

namespace {

constexpr std::string_view dot = " \u00B7 ";

std::string wholePercent(double value) {
    std::array<char, 64> buffer{};
    // Zero decimals means rounding to the nearest whole number, so 14.6 becomes "15".
    auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, 0);
    if (ec != std::errc()) return "?";
    return std::string(buffer.data(), end);
}

}  // namespace

std::string_view rawValue(NotificationState state) {
    switch (state) {
    case NotificationState::notAsked: return "Not asked";
    case NotificationState::allowed: return "Allowed";
    case NotificationState::denied: return "Denied";
    case NotificationState::provisional: return "Provisional";
    }
    return "Not asked";
}

std::optional<NotificationState> notificationState(std::string_view raw) {
    // Searches through `rawValue`, so both directions share one set of names. The match is exact,
    // letter case included.
    for (auto state : {NotificationState::notAsked, NotificationState::allowed, NotificationState::denied,
                       NotificationState::provisional}) {
        if (rawValue(state) == raw) return state;
    }
    return std::nullopt;
}

NotificationState stateFor(AuthorizationStatus status) {
    switch (status) {
    case AuthorizationStatus::notDetermined: return NotificationState::notAsked;
    case AuthorizationStatus::denied: return NotificationState::denied;
    case AuthorizationStatus::authorized: return NotificationState::allowed;
    case AuthorizationStatus::provisional: return NotificationState::provisional;
    case AuthorizationStatus::ephemeral: return NotificationState::allowed;
    }
    return NotificationState::notAsked;
}

// The result is part of a lane's key in the saved ledger. A different format would make lanes
// already announced count as new.
std::string Notifier::startText(std::optional<double> started) {
    if (!started) return "none";
    std::array<char, 64> buffer{};
    auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), *started);
    if (ec != std::errc()) return "none";
    std::string text(buffer.data(), end);
    // A whole number prints without a point, so 42 becomes "42.0" while 42.5 stays as it is.
    // Infinity and NaN get no suffix.
    if (std::isfinite(*started) && text.find_first_of(".e") == std::string::npos) text += ".0";
    return text;
}

Notifier::Notifier(std::optional<std::string> path, bool enabled, std::shared_ptr<NotificationCenter> center, Log log,
                   QObject* parent)
    : QObject(parent),
      path_(std::move(path)),
      enabled_(enabled),
      center_(std::move(center)),
      log_(log ? std::move(log) : Log(SystemLog::write)) {
    // A single thread runs the saves in the order they were queued, so an older ledger cannot
    // overwrite a newer one.
    persistence_.setMaxThreadCount(1);
    persistence_.setObjectName("tolvane.notification-state");
    if (path_) {
        QFile file(QString::fromStdString(*path_));
        if (file.open(QIODevice::ReadOnly)) {
            // A file that is missing or does not decode leaves the ledger empty, and the first
            // frames then count as new.
            if (auto ledger = NotificationLedger::decode(file.readAll().toStdString())) {
                ledger_ = std::move(*ledger);
            }
        }
    }
    if (gateOpen()) {
        // The centre is shared and may outlive this object, so the callback holds a guarded
        // pointer.
        QPointer<Notifier> self(this);
        center_->onClick = [self](const std::string& id) {
            if (self) self->clicked(id);
        };
        checkAuthorization();
    }
}

Notifier::~Notifier() {
    // Lets queued writes run out, so destruction does not drop the last ledger.
    persistence_.waitForDone();
    if (center_) center_->onClick = nullptr;
}

void Notifier::setState(NotificationState state) {
    if (state_ == state) return;
    state_ = state;
    Q_EMIT stateChanged();
}

void Notifier::checkAuthorization() {
    if (!gateOpen()) return;
    QPointer<Notifier> self(this);
    center_->settings([self](AuthorizationStatus status) {
        if (!self) return;
        self->setState(stateFor(status));
        // `asked_` breaks a loop: a finished request checks again, and if the user left the
        // question undecided that check would ask once more without end.
        if (status == AuthorizationStatus::notDetermined && !self->asked_) {
            self->asked_ = true;
            self->requestAuthorization();
        }
    });
}

void Notifier::requestAuthorization() {
    if (!gateOpen()) return;
    // Leads to the system settings instead of a prompt and returns without a new check, so
    // `state_` stays denied until a later check or post reads the status.
    if (state_ == NotificationState::denied) {
        openSystemSettings();
        return;
    }
    QPointer<Notifier> self(this);
    center_->requestAuthorization([self] {
        if (self) self->checkAuthorization();
    });
}

void Notifier::openSystemSettings() {
    if (gateOpen()) center_->openSettings();
}

void Notifier::consume(const std::string& host, const HostStatus& frame,
                       std::function<void(std::optional<std::string>)> focus,
                       std::function<void(std::string)> decisionFocus) {
    bool changed = false;
    std::vector<HostEvent> events = frame.events.value_or(std::vector<HostEvent>{});
    // Ascending order matters because the loop below skips numbers not above the stored one: with
    // 7 ahead of 5, event 5 would be lost.
    std::stable_sort(events.begin(), events.end(),
                     [](const HostEvent& a, const HostEvent& b) { return a.seq.value_or(0) < b.seq.value_or(0); });

    // A host whose numbering started again (its events all below what we stored) would stay
    // silent until it passed the old number; start counting anew instead.
    std::optional<std::int64_t> newest;
    for (const auto& event : events) {
        if (event.seq) newest = std::max(newest.value_or(*event.seq), *event.seq);
    }
    // With 500 stored and a frame holding 1 to 3, the newest is 3, so the entry goes and all three
    // count as new. A single event at 500 or above keeps the entry.
    if (auto stored = ledger_.sequences.find(host);
        newest && stored != ledger_.sequences.end() && *newest < stored->second) {
        ledger_.sequences.erase(stored);
        changed = true;
    }

    for (const auto& event : events) {
        if (!event.seq) continue;
        const std::string id = host + ":" + std::to_string(*event.seq);
        // Handlers are stored before the check for news, so a notification posted before a restart
        // finds its target again while its event is still in the frame.
        if (event.type == "decision" && event.key && event.key->starts_with("decision:")) {
            // 9 is the length of "decision:", so the key "decision:abc" hands over "abc".
            focus_[id] = [decisionFocus, decision = event.key->substr(9)] {
                if (decisionFocus) decisionFocus(decision);
            };
        } else {
            focus_[id] = [focus, unit = event.unit] {
                if (focus) focus(unit);
            };
        }
        const auto stored = ledger_.sequences.find(host);
        // A host without an entry starts from 0, so its events numbered 0 or below are not taken
        // as new.
        const std::int64_t last = stored == ledger_.sequences.end() ? 0 : stored->second;
        if (*event.seq <= last) continue;
        ledger_.sequences[host] = *event.seq;
        changed = true;
        const std::string title = event.unit ? *event.unit + std::string(dot) + host : event.title.value_or(host);
        // An event with a unit and a title but no body shows its title here, since the unit and
        // host fill the title line.
        const std::string body = event.body    ? *event.body
                                 : event.title ? *event.title
                                 : event.type  ? *event.type
                                               : std::string("Needs you");
        const NotificationLevel level = event.level == "urgent"  ? NotificationLevel::urgent
                                        : event.level == "quiet" ? NotificationLevel::quiet
                                                                 : NotificationLevel::normal;
        if (gateOpen()) post(id, title, body, level);
    }

    const std::optional<double> free = frame.metrics ? frame.metrics->mem_free_pct : std::nullopt;
    // At 14.9 the warning fires once and its key blocks repeats. A frame without a valid reading
    // below 15 erases the key, which arms the warning again.
    if (free && std::isfinite(*free) && *free >= 0 && *free <= 100 && *free < 15) {
        // `appEvent` saves the ledger itself, so `changed` is not set here.
        appEvent("memory:" + host, "Memory low" + std::string(dot) + host, wholePercent(*free) + "% free");
    } else if (ledger_.keys.erase("memory:" + host)) {
        changed = true;
    }

    static const std::vector<Unit> noUnits;
    for (const auto& unit : frame.units ? *frame.units : noUnits) {
        if (unit.role != "lane" || (unit.activity != "done" && unit.activity != "failed")) continue;
        const std::string name = displayName(unit);
        // The start time gives each run its own key: a lane started again is announced again,
        // while further frames of the same run stay silent. Runs without a start time share the
        // key ending in "none".
        const std::string key = "lane:" + host + ":" + name + ":" + startText(unit.started);
        if (!ledger_.keys.insert(key).second) continue;
        changed = true;
        focus_[key] = [focus, name] {
            if (focus) focus(name);
        };
        const std::string body = unit.last_message           ? *unit.last_message
                                 : unit.activity == "failed" ? std::string("Lane failed")
                                                             : std::string("Lane finished");
        if (gateOpen()) post(key, name + std::string(dot) + host, body, NotificationLevel::quiet);
    }

    // Written only when something changed: an unchanged frame costs no disk write.
    if (changed) save();
}

void Notifier::unreachable(const std::string& host, double seconds) {
    const std::string key = "unreachable:" + host;
    // Values above 0 and up to 30 do nothing, so a key that fired stays in place until a report of
    // exactly 0 erases it.
    if (seconds > 30) {
        // The cap keeps the cast in range for huge or infinite values, where converting to an
        // integer would be undefined. 45.9 is shown as 45.
        const auto whole = static_cast<long long>(std::trunc(std::min(seconds, 9e15)));
        appEvent(key, "Not reporting" + std::string(dot) + host, "No status for " + std::to_string(whole) + " s");
    } else if (seconds == 0) {
        if (ledger_.keys.erase(key)) save();
    }
}

void Notifier::appEvent(const std::string& key, const std::string& title, const std::string& body) {
    // The key is recorded before the gate is looked at, so an alert that could not be posted still
    // counts as fired.
    if (!ledger_.keys.insert(key).second) return;
    save();
    if (gateOpen()) post(key, title, body, NotificationLevel::normal);
}

void Notifier::post(const std::string& id, const std::string& title, const std::string& body, NotificationLevel level) {
    QPointer<Notifier> self(this);
    // The status is read for each post because the user can change it in the system settings while
    // the application runs.
    center_->settings([self, id, title, body, level](AuthorizationStatus status) {
        if (!self) return;
        self->setState(stateFor(status));
        // The post is dropped without a retry, as its key or sequence number is already in the
        // ledger.
        if (status != AuthorizationStatus::authorized && status != AuthorizationStatus::provisional) {
            return;
        }
        self->center_->add(id, title, body, level, [self](std::optional<std::string> error) {
            if (self && error) self->log_("Tolvane: notification failed: " + *error);
        });
    });
}

void Notifier::clicked(const std::string& id) {
    // Ids from `appEvent` have no handler stored, so a click on those does nothing here.
    if (auto handler = focus_.find(id); handler != focus_.end()) {
        auto run = handler->second;  // a handler may replace itself
        run();
    }
}

void Notifier::save() {
    if (!path_) return;
    // Encoded here so that the worker gets a snapshot and never reads `ledger_`, which may change
    // meanwhile.
    const std::string bytes = ledger_.encode();
    const QString path = QString::fromStdString(*path_);
    // The task holds its own copy of the callback and does not touch the notifier. The callback
    // runs on the pool's thread and must tolerate that.
    Log log = log_;
    persistence_.start([bytes, path, log] {
        if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
            log("Tolvane: notification state save failed: cannot create " +
                QFileInfo(path).absolutePath().toStdString());
            return;
        }
        // The bytes go to a temporary file that replaces the real one at `commit`, so a failed
        // write leaves the previous ledger whole.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            log("Tolvane: notification state save failed: " + file.errorString().toStdString());
            return;
        }
        // Access is narrowed to the owner before any content is written.
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        file.write(bytes.data(), static_cast<qint64>(bytes.size()));
        // A failed `write` also shows up here, since QSaveFile remembers the error and refuses to
        // commit.
        if (!file.commit()) {
            log("Tolvane: notification state save failed: " + file.errorString().toStdString());
        }
    });
}

// Blocks the caller until all queued saves have run.
void Notifier::flush() { persistence_.waitForDone(); }

}  // namespace tolvane

#include "moc_Notifier.cpp"
