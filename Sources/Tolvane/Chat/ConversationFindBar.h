#pragma once

// Find in the shown conversation: the field with its match count, previous, next and close,
// and the search of the conversation's earlier history whose hits show below the bar.
// SearchResults is that list of hits, grouped by unit, with its loading, failure and empty states.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "Tolvane/Model/HistoryHit.h"
#include "Tolvane/Store/TermTarget.h"

class QLineEdit;

namespace tolvane {

class ConversationFind;
class HistorySearch;
class TButton;
class TIconButton;
class TolvaneStore;

class SearchResults : public QWidget {
    Q_OBJECT
public:
    SearchResults(HistorySearch& search, QString query, std::string host, bool compact, std::function<void()> more,
                  std::function<void(HistoryHit)> select, QWidget* parent = nullptr);

    // "host:unit" of each hit, each once, in the order of first appearance.
    static std::vector<std::string> groups(const std::vector<HistoryHit>& hits);
    // The second line of a hit: the session's first 8 characters and the date.
    static QString detail(const HistoryHit& hit);
    bool emptyForm() const { return empty_; }
    std::vector<QString> texts() const;

private:
    bool empty_ = false;
};

class ConversationFindBar : public QWidget {
    Q_OBJECT
public:
    ConversationFindBar(TermTarget term, ConversationFind& find, TolvaneStore& store, QWidget* parent = nullptr);

    // "2 of 3", or "0 matches".
    static QString countText(int selected, size_t matches);
    QLineEdit* field() const { return field_; }
    QString count() const;
    TIconButton* previousButton() const { return previous_; }
    TIconButton* nextButton() const { return next_; }
    TButton* earlierButton() const { return earlier_; }
    SearchResults* results() const { return results_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void sync();
    void queryEdited(const QString& text);
    void rebuildResults();

    TermTarget term_;
    QPointer<ConversationFind> find_;
    QPointer<TolvaneStore> store_;
    QLineEdit* field_;
    class TText* count_;
    TIconButton* previous_;
    TIconButton* next_;
    TButton* earlier_;
    SearchResults* results_ = nullptr;
    int focus_ = 0;
    bool syncing_ = false;
};

}  // namespace tolvane
