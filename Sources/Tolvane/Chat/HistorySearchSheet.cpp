/*
 * Runs the history search over every host from a sheet and shows its hits. The sheet works on the
 * store's own HistorySearch: typing changes the query and resets the model, Return or the button
 * calls run(), and the changed signal replaces the result list and then updates the button. As
 * query and results live in the store, a sheet opened again starts from what the model still
 * holds.
 */
#include "Tolvane/Chat/HistorySearchSheet.h"

#include <QCoroTask>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "Tolvane/Chat/ChatStyle.h"
#include "Tolvane/Chat/ConversationFindBar.h"
#include "Tolvane/DesignSystem/Controls/TButton.h"
#include "Tolvane/DesignSystem/Controls/TField.h"
#include "Tolvane/DesignSystem/Controls/TFocus.h"
#include "Tolvane/Store/HistorySearch.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane {

namespace {

// Passing no target is what widens the search to all conversations; the find bar passes its own.
QCoro::Task<void> searchEverywhere(QPointer<HistorySearch> search, QPointer<TolvaneStore> store, bool more) {
    if (search) co_await search->run(store, std::nullopt, more);
}

QWidget* historySearchContent() {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(static_cast<int>(12 * ChatStyle::zoom()));
    return content;
}

}  // namespace

// Content and footer are made here so that the private constructor can pass them to the base class
// and still fill them afterwards. The content needs its layout from the start, as the field is
// added to it there.
HistorySearchSheet::HistorySearchSheet(TolvaneStore& store, QWidget* parent)
    : HistorySearchSheet(store, historySearchContent(), new QWidget, parent) {}

// The cancel callback and searchModel_ refer straight to the store and its search, so the store
// has to outlive the sheet.
HistorySearchSheet::HistorySearchSheet(TolvaneStore& store, QWidget* content, QWidget* footer, QWidget* parent)
    : TSheet(QStringLiteral("Search conversations"),
             TSheetOptions{.width = TSheetWidth::wide, .onCancel = [&store] { store.setSheet(std::nullopt); }}, content,
             footer, parent),
      store_(&store),
      searchModel_(store.historySearch()) {
    field_ = new TField(TFieldOptions{.placeholder = QStringLiteral("Search all conversation history"),
                                      .leading = Glyph::search,
                                      .clearable = true,
                                      .autofocus = true,
                                      .onSubmit = [this] { run(); }});
    field_->setText(QString::fromStdString(searchModel_.query()));
    // Typing forgets the last search at once; a reply still on its way is dropped.
    connect(field_->lineEdit(), &QLineEdit::textChanged, this, [this](const QString& text) {
        const std::string query = text.toStdString();
        // Text equal to the model's query changes nothing, so results on show aren't thrown away
        // for it.
        if (query == searchModel_.query()) return;
        searchModel_.setQuery(query);
        searchModel_.reset();
    });
    content->layout()->addWidget(field_);

    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    search_ = new TButton(QStringLiteral("Search"), {TButtonKind::primary, TButtonSize::md}, [this] { run(); });
    row->addWidget(search_);

    connect(&searchModel_, &HistorySearch::changed, this, [this] { rebuildResults(); });
    // Shows the model's present state without waiting for a signal. The button must exist by now,
    // since the rebuild ends in follow().
    rebuildResults();
}

void HistorySearchSheet::run() {
    // Return reaches this without going through the button, so the check can't be left to the
    // button's disabled state. Together with follow() it keeps a second search from starting
    // during a load.
    if (searchModel_.loading() || searchModel_.query().empty()) return;
    searchEverywhere(&searchModel_, store_, false);
}

void HistorySearchSheet::follow() { search_->setEnabled(!searchModel_.loading() && !searchModel_.query().empty()); }

void HistorySearchSheet::rebuildResults() {
    // Later: the old list may be the one whose "More results" press is running now.
    if (results_) {
        releaseFocusWithin(results_);
        results_->hide();
        results_->deleteLater();
    }
    QPointer<HistorySearch> search(&searchModel_);
    QPointer<TolvaneStore> store(store_);
    // "all" stands in the host's place for the command line a failure shows, and false turns on
    // the group headings, needed here because hits come from many units.
    results_ = new SearchResults(
        searchModel_, QString::fromStdString(searchModel_.query()), "all", false,
        [search, store] { searchEverywhere(search, store, true); },
        [store](HistoryHit hit) {
            if (!store) return;
            // The sheet goes first; opening the hit then carries the query into the find.
            store->setSheet(std::nullopt);
            store->openHistoryHit(std::move(hit));
        });
    // A fixed height keeps the sheet from growing and shrinking with the number of hits: 300 at
    // zoom 1, 450 at zoom 1.5.
    results_->setFixedHeight(static_cast<int>(300 * ChatStyle::zoom()));
    static_cast<QVBoxLayout*>(field_->parentWidget()->layout())->addWidget(results_);
    follow();
}

}  // namespace tolvane

#include "moc_HistorySearchSheet.cpp"
