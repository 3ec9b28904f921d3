#pragma once

// The sheet "Search conversations": the store's one search of every host and conversation,
// with its hits grouped by unit. A search starts on Return or "Search"; typing forgets the last
// one; choosing a hit closes the sheet and opens that conversation at the match.

#include <QPointer>

#include "Tolvane/DesignSystem/Surfaces/Sheet.h"

namespace tolvane {

class HistorySearch;
class SearchResults;
class TButton;
class TField;
class TolvaneStore;

class HistorySearchSheet : public TSheet {
    Q_OBJECT
public:
    explicit HistorySearchSheet(TolvaneStore& store, QWidget* parent = nullptr);

    TField* field() const { return field_; }
    TButton* searchButton() const { return search_; }
    SearchResults* results() const { return results_; }
    // Starts the first page of the typed query (nothing for a query of blanks).
    void run();

private:
    HistorySearchSheet(TolvaneStore& store, QWidget* content, QWidget* footer, QWidget* parent);
    void rebuildResults();
    void follow();

    QPointer<TolvaneStore> store_;
    HistorySearch& searchModel_;
    TField* field_;
    TButton* search_ = nullptr;
    SearchResults* results_ = nullptr;
};

}  // namespace tolvane
