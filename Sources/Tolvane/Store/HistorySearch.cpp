/*
 * Sends one search command through the store's bridge as a coroutine and folds the returned page
 * into the accumulated state. A generation id ties a reply to the search that asked for it:
 * `reset` replaces the id, so a reply awaited across a reset is discarded. The loading flag turns
 * further requests away until the reply lands or a reset clears it.
 */
#include "Tolvane/Store/HistorySearch.h"

#include <algorithm>
#include <unordered_set>

#include "Tolvane/Model/Unicode.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane {

void HistorySearch::setQuery(std::string query) { assign(query_, std::move(query)); }
void HistorySearch::setLoading(bool loading) { assign(loading_, loading); }

void HistorySearch::reset() {
    generation_ = QUuid::createUuid();
    results_.clear();
    before_.reset();
    failure_.reset();
    warnings_.clear();
    loading_ = false;
    indexing_ = false;
    searched_ = false;
    Q_EMIT changed();
}

QCoro::Task<void> HistorySearch::run(QPointer<TolvaneStore> store, std::optional<TermTarget> target, bool more) {
    if (loading_ || !store || blankText(query_)) co_return;
    if (!more) reset();
    const QUuid generation = generation_;
    std::vector<std::string> words = {"search", "--limit", "30"};
    if (more && before_) {
        words.push_back("--before");
        words.push_back(*before_);
    }
    // Ends the options, so a query such as "--limit" is read as search text.
    words.push_back("--");
    words.push_back(query_);
    if (target) words.push_back(target->target);
    command_ = words;
    loading_ = true;
    failure_.reset();
    searched_ = true;
    Q_EMIT changed();

    QPointer<HistorySearch> self(this);
    const std::optional<std::string> host = target ? target->host : std::string("all");
    const Envelope reply = co_await store->cli()->run(words, host);
    // The object may be destroyed or reset during the await. `self` is tested first because
    // reading `generation_` needs a live object.
    if (!self || generation != generation_) co_return;
    loading_ = false;
    if (reply.data) {
        if (const auto page = reply.data->decode<HistorySearchPage>()) merge(*page);
    }
    if (reply.ok != true) failure_ = reply;
    Q_EMIT changed();
}

void HistorySearch::merge(const HistorySearchPage& page) {
    std::unordered_set<std::string> known;
    for (const auto& hit : results_) known.insert(hit.id());
    for (const auto& hit : page.results.value_or(std::vector<HistoryHit>{})) {
        if (!known.contains(hit.id())) results_.push_back(hit);
    }
    if (results_.size() > maxResults) {
        // Drops from the front: with 290 hits held and 30 new ones, the first 20 go and the new
        // page stays whole.
        results_.erase(results_.begin(), results_.end() - static_cast<std::ptrdiff_t>(maxResults));
    }
    before_ = page.before;
    indexing_ = page.complete == false;
    for (const auto& warning : page.warnings.value_or(std::vector<std::string>{})) {
        if (warnings_.size() >= maxWarnings) break;
        if (std::find(warnings_.begin(), warnings_.end(), warning) == warnings_.end()) warnings_.push_back(warning);
    }
}

}  // namespace tolvane

#include "moc_HistorySearch.cpp"
