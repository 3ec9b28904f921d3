/*
 * Builds the find bar of a conversation and the list of history hits that the bar and the search
 * sheet both show. Typed text goes into the ConversationFind, whose changed signal leads to
 * sync(), which copies the query, count and button states back into the widgets. Earlier history
 * is searched in a coroutine, and each changed signal of the HistorySearch has the bar drop its
 * SearchResults and build a new one from the model, so the list itself is never updated in place.
 * A focus request is a number compared with the last one served, so a bar made anew with its pane
 * doesn't take the keys a second time.
 */
#include "Tolvane/Chat/ConversationFindBar.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <QVBoxLayout>

#include "Tolvane/Bridge/CLI.h"
#include "Tolvane/Chat/ChatPaneModel.h"
#include "Tolvane/Chat/ChatStyle.h"
#include "Tolvane/Chat/ChatText.h"
#include "Tolvane/Conversation/ChatSession.h"
#include "Tolvane/Conversation/ConversationFind.h"
#include "Tolvane/DesignSystem/Controls/KeyCap.h"
#include "Tolvane/DesignSystem/Controls/TButton.h"
#include "Tolvane/DesignSystem/Controls/TFocus.h"
#include "Tolvane/DesignSystem/Controls/TIconButton.h"
#include "Tolvane/DesignSystem/Controls/TText.h"
#include "Tolvane/DesignSystem/Surfaces/StateBlock.h"
#include "Tolvane/DesignSystem/TType.h"
#include "Tolvane/Keyboard/ShellNotifications.h"
#include "Tolvane/Platform/QtText.h"
#include "Tolvane/Store/HistorySearch.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane {

namespace {

using T = P::TokenName;

// True for an empty string too, so sync() disables "Search earlier history" both for no query and
// for one of spaces, tabs and line ends.
bool blank(const std::string& text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

// One hit: its marked snippet and its session and date; a press opens it.
class HitRow : public TChatToolButton {
public:
    HitRow(const HistoryHit& hit, const QString& query, std::function<void()> open) : TChatToolButton(std::move(open)) {
        setToolTip(QStringLiteral("Open conversation at this match"));
        // A reader hears the match and where it is, as the row shows them.
        setAccessibleName(q(hit.snippet) + QStringLiteral(", ") + SearchResults::detail(hit));
        auto* column = new QVBoxLayout;
        column->setContentsMargins(8, 6, 8, 6);
        column->setSpacing(3);
        auto* snippet = new ChatText(
            ChatText::plain(q(hit.snippet), tolvane::font(TType::body, ChatStyle::zoom()), ChatStyle::color(T::text)));
        // No hit is the active one in this list, so the matches are marked without a current
        // occurrence.
        snippet->mark(FindText::snippet(hit, query.toStdString()), std::nullopt);
        // The row is the one stop: the snippet inside it is read as the row's name.
        snippet->setFocusPolicy(Qt::NoFocus);
        snippet->setMaximumHeight(static_cast<int>(QFontMetricsF(tolvane::font(TType::body)).lineSpacing() * 3 + 2));
        column->addWidget(snippet);
        column->addWidget(new TText(SearchResults::detail(hit), TType::caption, T::text3));
        row()->addLayout(column);
    }

protected:
    // The inner scope ends the painter before the base class paints: Qt allows only one active
    // painter on a widget at a time. The half-pixel inset centres the one-pixel border on whole
    // pixels, so a row 100 wide is outlined from 0.5 to 99.5 and the stroke isn't clipped at the
    // edge.
    void paintEvent(QPaintEvent* event) override {
        {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            QPainterPath shape;
            shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
            p.fillPath(shape, ChatStyle::color(isPressed() ? T::active : hover() ? T::hover : T::inset));
            p.setPen(QPen(ChatStyle::color(T::border), 1));
            p.drawPath(shape);
        }
        TChatToolButton::paintEvent(event);
    }
};

// The pointers and the target are taken by value, so they live in the coroutine while it waits,
// whatever becomes of the button that started it. The callers drop the returned task: a QCoro task
// starts at once and doesn't need to be awaited. With more false the search starts over, with true
// it goes on to the next page.
QCoro::Task<void> runSearch(QPointer<HistorySearch> search, QPointer<TolvaneStore> store, TermTarget term, bool more) {
    if (search) co_await search->run(store, term, more);
}

}  // namespace

// ---- Results ----

std::vector<std::string> SearchResults::groups(const std::vector<HistoryHit>& hits) {
    std::vector<std::string> out;
    for (const auto& hit : hits) {
        // The unit alone is not enough as a key, since two hosts may use the same one. Hits keyed
        // a:1, b:2, a:1 give a:1, b:2. The constructor below compares against the same "host:unit"
        // form, so both must change together.
        const std::string key = hit.host + ":" + hit.unit;
        if (std::find(out.begin(), out.end(), key) == out.end()) out.push_back(key);
    }
    return out;
}

QString SearchResults::detail(const HistoryHit& hit) {
    // Eight characters as a reader counts them, never a cut inside one.
    const QString session = q(hit.session_id);
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, session);
    qsizetype cut = session.size();
    // toNextBoundary() gives -1 once the text is used up. An id of 3 characters yields 1, 2, 3 and
    // then -1, which stops the loop and keeps the whole id; one of 12 plain letters stops at 8 and
    // is cut there.
    for (int n = 0; n < 8 && cut != -1; ++n) cut = graphemes.toNextBoundary();
    QString text = cut == -1 ? session : session.left(cut);
    if (hit.ts) {
        // The timestamp is in seconds with a fraction while Qt wants milliseconds, so 1.5 becomes
        // 1500. The date is the local one, and a hit without a timestamp shows the session alone.
        const auto date = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(*hit.ts * 1000)).date();
        text += QStringLiteral("  ") + QLocale().toString(date, QLocale::ShortFormat);
    }
    return text;
}

SearchResults::SearchResults(HistorySearch& search, QString query, std::string host, bool compact,
                             std::function<void()> more, std::function<void(HistoryHit)> select, QWidget* parent)
    : QWidget(parent) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    const double z = ChatStyle::zoom();
    // Only a search at rest with nothing to tell counts as empty. While it loads, indexes or has
    // failed, the full form below is built even without a single hit, because those states have
    // their own lines there.
    empty_ = !search.loading() && !search.indexing() && !search.failure() && search.results().empty();
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setSpacing(static_cast<int>(4 * z));
    column->setContentsMargins(2, 2, 2, 2);
    // Captures by reference and is called only within this constructor, while the button gets its
    // own copy of the callback. The button is disabled during a load, so a press can't ask for a
    // page while another is on its way.
    auto moreButton = [&](const QString& label) {
        auto* button = new TButton(label, {TButtonKind::quiet, TButtonSize::sm}, more);
        button->setEnabled(!search.loading());
        auto* row = new QHBoxLayout;
        row->addWidget(button);
        row->addStretch(1);
        column->addLayout(row);
    };
    if (empty_) {
        column->setSpacing(static_cast<int>(12 * z));
        column->setContentsMargins(8, 8, 8, 8);
        column->addWidget(new TText(search.searched()
                                        ? QStringLiteral("No matches in searched history")
                                        : QStringLiteral("Search messages, commands and decisions, including closed "
                                                         "conversations."),
                                    TType::small, T::text3, 0));
        for (const auto& warning : search.warnings())
            column->addWidget(new TText(q(warning), TType::caption, T::text2, 0));
        // A search can come back without matches and still have older history to go through, so
        // the way on is offered here as well.
        if (search.before()) moreButton(QStringLiteral("More results"));
        column->addStretch(1);
        outer->addWidget(content);
        return;
    }
    if (search.loading()) {
        auto* loading = new TText(QStringLiteral("Searching history…"), TType::caption, T::text3);
        loading->setContentsMargins(0, 8, 0, 8);
        column->addWidget(loading);
    }
    // A failure doesn't replace the list: the hits already found are still added below it. Message
    // and hint fall back separately, so an error that has a message but no hint keeps its own
    // message above the general advice.
    if (const auto& failure = search.failure()) {
        const CLIError* error = failure->error ? &*failure->error : nullptr;
        ErrorBlockContent c;
        c.message = error && error->message ? q(*error->message) : QStringLiteral("Search failed");
        c.hint = error && error->hint ? q(*error->hint) : QStringLiteral("Check the host connection and retry.");
        c.command = q(ChatPaneModel::commandLine(search.command(), host));
        // Without a retry callback the block gets nothing to run again, which is what a refused
        // name calls for here; every other failure retries through the same callback as "More
        // results".
        if (!Envelopes::refusedName(failure)) c.retry = more;
        column->addWidget(new ErrorBlock(c));
    }
    if (search.indexing() && !search.loading()) {
        column->addWidget(new TText(QStringLiteral("Indexing earlier history. Continue to search the next part."),
                                    TType::caption, T::text2, 0));
    }
    const auto& hits = search.results();
    // Walks all hits once for each group, so hits of one unit stand together even when the search
    // returned them mixed, and keep their order within the group. The compact form drops the
    // headings but groups all the same.
    for (const auto& key : groups(hits)) {
        if (!compact) column->addWidget(new TText(q(key), TType::captionMedium, T::text2));
        for (const auto& hit : hits) {
            if (hit.host + ":" + hit.unit != key) continue;
            // The row keeps its own copy, since the loop's reference points into the model's
            // results, which may be replaced before the row is pressed.
            const HistoryHit chosen = hit;
            column->addWidget(new HitRow(hit, query, [select, chosen] { select(chosen); }));
        }
    }
    for (const auto& warning : search.warnings()) column->addWidget(new TText(q(warning), TType::caption, T::text2, 0));
    if (search.before())
        moreButton(search.indexing() ? QStringLiteral("Continue search") : QStringLiteral("More results"));
    column->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setAccessibleName(QStringLiteral("Search results"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(content);
    outer->addWidget(scroll);
}

std::vector<QString> SearchResults::texts() const {
    std::vector<QString> out;
    // Labels come first and button texts after them, whatever their places in the layout, so the
    // order here is not the one on screen.
    for (auto* text : findChildren<TText*>()) out.push_back(text->text());
    for (auto* button : findChildren<TButton*>()) out.push_back(button->label());
    return out;
}

// ---- Find bar ----

QString ConversationFindBar::countText(int selected, size_t matches) {
    // The selected index starts at 0 and the shown number at 1: index 1 of 3 matches reads "2 of
    // 3". Without matches the index is ignored.
    if (matches == 0) return QStringLiteral("0 matches");
    return QStringLiteral("%1 of %2").arg(selected + 1).arg(matches);
}

ConversationFindBar::ConversationFindBar(TermTarget term, ConversationFind& find, TolvaneStore& store, QWidget* parent)
    : QWidget(parent), term_(std::move(term)), find_(&find), store_(&store) {
    const double z = ChatStyle::zoom();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(static_cast<int>(16 * z), static_cast<int>(8 * z), static_cast<int>(16 * z),
                               static_cast<int>(8 * z));
    column->setSpacing(static_cast<int>(4 * z));
    auto* first = new QHBoxLayout;
    first->setSpacing(static_cast<int>(6 * z));
    auto* box = new QWidget;
    box->setFixedHeight(static_cast<int>(28 * z));
    auto* boxRow = new QHBoxLayout(box);
    boxRow->setContentsMargins(static_cast<int>(8 * z), 0, static_cast<int>(8 * z), 0);
    boxRow->setSpacing(static_cast<int>(6 * z));
    boxRow->addWidget(new GlyphView(Glyph::search, GlyphSize::sm, T::text3, 1.5));
    field_ = new QLineEdit;
    field_->setFrame(false);
    field_->setPlaceholderText(QStringLiteral("Find in conversation"));
    field_->setAccessibleName(QStringLiteral("Find in conversation"));
    field_->setFont(tolvane::font(TType::body, z));
    field_->setText(q(find.query()));
    boxRow->addWidget(field_, 1);
    count_ = new TText(QString(), TType::caption, T::text3);
    boxRow->addWidget(count_);
    first->addWidget(box, 1);
    QPointer<ConversationFind> f(&find);
    previous_ = new TIconButton(
        Glyph::arrowUp, {}, KeyCap::help(QStringLiteral("Previous match"), ChatStyle::chord(ShortcutID::findPrevious)),
        [f] {
            if (f) f->step(-1);
        });
    next_ = new TIconButton(Glyph::arrowDown, {},
                            KeyCap::help(QStringLiteral("Next match"), ChatStyle::chord(ShortcutID::findNext)), [f] {
                                if (f) f->step(1);
                            });
    auto* close =
        new TIconButton(Glyph::close, {std::nullopt, TButtonSize::sm},
                        KeyCap::help(QStringLiteral("Close find"), ChatStyle::chord(ShortcutID::findClose)), [f] {
                            if (!f) return;
                            f->close();
                            ShellNotifications::shared().postFocusTerminal();
                        });
    first->addWidget(previous_);
    first->addWidget(next_);
    first->addWidget(close);
    column->addLayout(first);
    auto* second = new QHBoxLayout;
    QPointer<TolvaneStore> s(&store);
    const TermTarget target = term_;
    earlier_ =
        new TButton(QStringLiteral("Search earlier history"), {TButtonKind::quiet, TButtonSize::sm}, [f, s, target] {
            // The earlier flag goes on before the search starts, because rebuildResults() builds
            // no list while it is off. The history search then gets the bar's present query and is
            // held to this conversation's target.
            if (!f) return;
            f->setEarlier(true);
            f->history().setQuery(f->query());
            runSearch(&f->history(), s, target, false);
        });
    second->addWidget(earlier_);
    second->addStretch(1);
    column->addLayout(second);

    // textEdited comes only from the user's own typing, unlike textChanged, so the setText() in
    // sync() doesn't return through queryEdited() and wipe the history search.
    connect(field_, &QLineEdit::textEdited, this, [this](const QString& text) { queryEdited(text); });
    connect(field_, &QLineEdit::returnPressed, this, [f] {
        if (f) f->step(1);
    });
    connect(&find, &ConversationFind::changed, this, [this] { sync(); });
    connect(&find.history(), &HistorySearch::changed, this, [this] { rebuildResults(); });
    focus_ = find.focus();
    // Must be read before the request is marked as served in the next line. With focus_ already
    // set, the sync() below sees no new request and leaves the focus alone; the timer at the end
    // takes it instead, after the event loop has come round and the bar can be in its place.
    const bool asked = find.focusServed() != focus_;
    find.setFocusServed(focus_);
    sync();
    rebuildResults();
    // Opened by the user: the field takes the keys. Made anew with its pane, it takes none; the
    // window's keeper gives it back those it had.
    if (!asked) return;
    QPointer<QLineEdit> field(field_);
    QTimer::singleShot(0, this, [field] {
        if (field) field->setFocus(Qt::OtherFocusReason);
    });
}

QString ConversationFindBar::count() const { return count_->text(); }

void ConversationFindBar::queryEdited(const QString& text) {
    if (!find_ || !store_) return;
    find_->setQuery(text.toStdString());
    // A new query starts from its first match, as the old index may lie beyond the new matches.
    if (find_->selected() != 0) find_->setSelected(0);
    if (auto* chat = dynamic_cast<ChatSession*>(store_->chat().get())) find_->update(chat->history().items(), true);
    // The flag goes off before the reset, so a rebuild that the reset sets off finds it off and
    // only removes the old list.
    find_->setEarlier(false);
    find_->history().reset();
}

void ConversationFindBar::sync() {
    // The calls below change the find and may make it signal again; the flag turns such a nested
    // call away at once.
    if (!find_ || syncing_) return;
    syncing_ = true;
    // Setting the text moves the cursor to the end, so it is done only when the query was changed
    // from elsewhere, not while the operator types in the middle of it.
    if (field_->text() != q(find_->query())) field_->setText(q(find_->query()));
    const size_t matches = find_->matches().size();
    count_->setText(countText(find_->selected(), matches));
    previous_->setEnabled(matches > 0);
    next_->setEnabled(matches > 0);
    earlier_->setEnabled(!blank(find_->query()));
    if (find_->focus() != focus_) {
        focus_ = find_->focus();
        find_->setFocusServed(focus_);
        field_->setFocus(Qt::OtherFocusReason);
    }
    find_->setFieldFocused(field_->hasFocus());
    const bool showResults = find_->earlier();
    // Only the list's coming and going is settled here. Its content follows the history's own
    // signal, so stepping through matches doesn't rebuild it.
    if (showResults != (results_ != nullptr)) rebuildResults();
    syncing_ = false;
}

void ConversationFindBar::rebuildResults() {
    if (!find_) return;
    // Later: the old list may hold the row whose press is running now.
    if (results_) {
        releaseFocusWithin(results_);
        results_->hide();
        results_->deleteLater();
    }
    // Cleared before the early return, so results() never hands out a list that is waiting to be
    // deleted, and sync() sees that none is shown.
    results_ = nullptr;
    if (!find_->earlier()) return;
    QPointer<ConversationFind> f(find_);
    QPointer<TolvaneStore> s(store_);
    const TermTarget target = term_;
    results_ = new SearchResults(
        find_->history(), q(find_->query()), term_.host, true,
        [f, s, target] {
            if (f) runSearch(&f->history(), s, target, true);
        },
        [s](HistoryHit hit) {
            if (s) s->openHistoryHit(std::move(hit));
        });
    results_->setMaximumHeight(static_cast<int>(180 * ChatStyle::zoom()));
    layout()->addWidget(results_);
}

void ConversationFindBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), ChatStyle::color(T::surface));
    p.fillRect(QRect(0, height() - 1, width(), 1), ChatStyle::color(T::border));
    // The box is a plain widget without a look of its own, so the bar paints its ground and border
    // behind it. Its geometry is already in the bar's coordinates, as the box is a direct child;
    // nesting it deeper would shift the drawing.
    if (auto* box = field_->parentWidget()) {
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(box->geometry()).adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
        p.fillPath(shape, ChatStyle::color(T::inset));
        p.setPen(QPen(ChatStyle::color(field_->hasFocus() ? T::accent : T::border), 1));
        p.drawPath(shape);
    }
}

}  // namespace tolvane

#include "moc_ConversationFindBar.cpp"
