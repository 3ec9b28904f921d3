#pragma once

// One search over the backend's index of every conversation: pages of 30 hits through a cursor,
// merged without repeats (at most 300), warnings collected, the failed reply kept.

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QUuid>
#include <optional>
#include <string>
#include <vector>

#include "Tolvane/Model/Envelope.h"
#include "Tolvane/Model/HistoryHit.h"
#include "Tolvane/Store/TermTarget.h"

namespace tolvane {

class TolvaneStore;

class HistorySearch : public QObject {
    Q_OBJECT
public:
    static constexpr size_t maxResults = 300;
    static constexpr size_t maxWarnings = 20;

    const std::string& query() const { return query_; }
    void setQuery(std::string query);
    const std::vector<HistoryHit>& results() const { return results_; }
    const std::optional<std::string>& before() const { return before_; }
    bool loading() const { return loading_; }
    bool indexing() const { return indexing_; }
    bool searched() const { return searched_; }
    const std::optional<Envelope>& failure() const { return failure_; }
    const std::vector<std::string>& warnings() const { return warnings_; }
    const std::vector<std::string>& command() const { return command_; }

    // Without a target: every host and conversation. With one: that unit's conversations on its
    // host. `more`: the next page of the current search.
    QCoro::Task<void> run(QPointer<TolvaneStore> store, std::optional<TermTarget> target, bool more);
    // Forgets the current search; a reply still on its way is dropped.
    void reset();
    // Only for previews that show a search in flight.
    void setLoading(bool loading);

Q_SIGNALS:
    void changed();

private:
    template <class T>
    void assign(T& member, T value) {
        if (member == value) return;
        member = std::move(value);
        Q_EMIT changed();
    }
    void merge(const HistorySearchPage& page);

    std::string query_;
    std::vector<HistoryHit> results_;
    std::optional<std::string> before_;
    bool loading_ = false;
    bool indexing_ = false;
    bool searched_ = false;
    std::optional<Envelope> failure_;
    std::vector<std::string> warnings_;
    std::vector<std::string> command_;
    QUuid generation_ = QUuid::createUuid();
};

}  // namespace tolvane
