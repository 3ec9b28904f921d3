// The smaller views of the chat: Markdown blocks, tool rows, attachment chips and the range
// chooser, the find bar and search results, the workspace's pane choice, the unit menu and
// the session chip.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <map>

#include "Tolvane/Chat/AttachmentChips.h"
#include "Tolvane/Chat/ChatEventRow.h"
#include "Tolvane/Chat/ChatPane.h"
#include "Tolvane/Chat/ChatPrompt.h"
#include "Tolvane/Chat/ChatStyle.h"
#include "Tolvane/Chat/ChatTestSupport.h"
#include "Tolvane/Chat/ChatText.h"
#include "Tolvane/Chat/ChatUnitMenu.h"
#include "Tolvane/Chat/ComposerDock.h"
#include "Tolvane/Chat/ConversationFindBar.h"
#include "Tolvane/Chat/HistorySearchSheet.h"
#include "Tolvane/Chat/MarkdownBlocks.h"
#include "Tolvane/Chat/SessionChip.h"
#include "Tolvane/Chat/UnitWorkspace.h"
#include "Tolvane/DesignSystem/Controls/TButton.h"
#include "Tolvane/DesignSystem/Controls/TField.h"
#include "Tolvane/DesignSystem/Controls/TIconButton.h"
#include "Tolvane/Launch/SessionBar.h"
#include "Tolvane/Platform/Preferences.h"
#include "Tolvane/Sidebar/UnitTextSheet.h"
#include "Tolvane/Store/ShellState.h"

namespace tolvane {
namespace {

using testing::pump;

// Walks the fragments of each block and stops at the first one whose own character format asks for
// a fixed pitch. A monospaced default font of the document does not count, because the format is
// read and not the font it resolves to. A block without fragments is passed over.
bool hasFixedPitch(const QTextDocument& document) {
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().fontFixedPitch()) return true;
        }
    }
    return false;
}

// The same walk for link formats. It is needed beside the plain text check, since toPlainText()
// gives the words of a link and drops its target: "a link" reads the same whether or not it can be
// followed.
bool hasAnchor(const QTextDocument& document) {
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().isAnchor()) return true;
        }
    }
    return false;
}

TEST(MarkdownBlocks, BlocksAndInlineMarkdown) {
    const auto blocks = ChatBlock::parse(
        "# Title\n## Sub\n### Third\nPlain `code` and [a link](https://x.test) with **bold**.\n- one\n"
        "| a | b |\n|---|---|\n| 1 | 2 |\n\n```sh\nls -la\n```");
    // The kinds fix both the count and the order of the blocks, and the lines below pick blocks by
    // that order: 0 is the first heading, 3 the paragraph, 5 the table and 6 the fenced code. The
    // table is a text block of its own because the list item stands between it and the paragraph.
    // Adding a line to the Markdown above may shift these numbers.
    std::vector<std::string> kinds;
    for (const auto& b : blocks) kinds.push_back(b.kind);
    EXPECT_EQ(kinds, (std::vector<std::string>{"h1", "h2", "h3", "text", "list", "text", "code:sh"}));
    const auto paragraph = MarkdownBlocks::document(blocks[3], 1.0);
    EXPECT_EQ(paragraph->toPlainText(), QStringLiteral("Plain code and a link with bold."));
    EXPECT_TRUE(hasFixedPitch(*paragraph));
    EXPECT_TRUE(hasAnchor(*paragraph));
    // A table is paragraph text: its characters as written, no table frame.
    const auto table = MarkdownBlocks::document(blocks[5], 1.0);
    EXPECT_EQ(table->toPlainText(), QStringLiteral("| a | b |\n|---|---|\n| 1 | 2 |"));
    EXPECT_TRUE(table->rootFrame()->childFrames().isEmpty());
    const auto heading = MarkdownBlocks::document(blocks[0], 1.0);
    EXPECT_EQ(heading->defaultFont().pixelSize(), 21);
    // What is copied from a fenced block is its content: no backticks, no language name and no
    // line break at the end.
    EXPECT_EQ(MarkdownBlocks::copyText(blocks[6]), QStringLiteral("ls -la"));
}

// Programmer's text from the long fixture reaches the view whole: angle brackets, entities,
// backslashes, tabs, line breaks, numbered and indented lines, CRLF, a table, long lines, RTL
// and emoji. Each block shows its own characters in order; only inline-style markup leaves.
TEST(MarkdownBlocks, FixtureRepliesReachTheViewWhole) {
    std::ifstream in(std::string(TOLVANE_SOURCE_DIR) + "/Fixtures/transcript-long.json");
    std::stringstream json;
    json << in.rdbuf();
    const auto envelope = parseJSON<Envelope>(json.str());
    // The fixture is decoded in two steps, the envelope and then its data as a transcript page,
    // and each optional is tested before it is read. The lower bound of nine events keeps the loop
    // below from passing on a page that has little or nothing in it.
    ASSERT_TRUE(envelope && envelope->data);
    const auto page = envelope->data->decode<TranscriptPage>();
    ASSERT_TRUE(page && page->events && page->events->size() >= 9);
    const std::map<std::string, std::vector<QString>> styled = {
        {"t10",
         {QStringLiteral("Inline styles: strong, emphasis, Vec<T> in code, struck and the docs."),
          QStringLiteral("fn main() { let v: Vec<String> = vec![]; }")}},
    };
    for (const auto& event : *page->events) {
        if (event.kind == "user") continue;
        const auto blocks = ChatBlock::parse(event.text.value_or(""));
        // An empty query and no current match, so nothing is marked and the text is checked as a
        // reader sees it without find.
        MarkdownBlocks view(blocks, QString(), std::nullopt);
        std::vector<QString> shown;
        for (const auto* text : view.findChildren<ChatText*>()) {
            shown.push_back(text->document()->toPlainText());
            // A click gives it the keys: a reader hears what it holds, never an unnamed block.
            EXPECT_EQ(text->accessibleName().left(40), shown.back().simplified().left(40)) << event.id;
        }
        std::vector<QString> expected;
        for (const auto& block : blocks) expected.push_back(QString::fromStdString(block.text));
        if (const auto it = styled.find(event.id); it != styled.end()) expected = it->second;
        // Compares whole lists, so a block that is lost, doubled or out of place fails as well as
        // one whose text changed. This needs findChildren() to give the text views in block order.
        EXPECT_EQ(shown, expected) << event.id;
        // The source of a styled event holds markup that the view takes out, so its lines cannot
        // be looked up as written. The texts listed by hand above have already covered it.
        if (styled.contains(event.id)) continue;
        // Every line that is not block syntax is in the shown text as written.
        QString all;
        for (const auto& text : shown) all += text + QLatin1Char('\n');
        QString source = QString::fromStdString(*event.text);
        // Without this, splitting at the line feed would leave a carriage return at the end of
        // each CRLF line, and the search below would look for that character in the shown text
        // too.
        source.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        for (const auto& line : source.split(QLatin1Char('\n'))) {
            // Headings and list items lose their markers in the view, so they are left out, as is
            // any other line that begins with a number sign. Numbered and indented lines are not
            // left out: they must appear with their number and their indent. A code fence is not
            // left out either, so an event that has one belongs in the styled map.
            if (line.isEmpty() || line.startsWith(QLatin1Char('#')) || line.startsWith(QStringLiteral("- "))) continue;
            EXPECT_TRUE(all.contains(line)) << event.id << ": " << line.toStdString();
        }
    }
    // Find marks the characters it counts: the match after the angle brackets is the current one.
    const auto reply =
        std::find_if(page->events->begin(), page->events->end(), [](const TranscriptEvent& e) { return e.id == "t3"; });
    ASSERT_NE(reply, page->events->end());
    // The query has to occur once in the searchable content of the event, so that match 0 below
    // can mean nothing but this occurrence.
    EXPECT_EQ(FindText::occurrences(FindText::content(*reply), "must show").size(), 1u);
    MarkdownBlocks found(ChatBlock::parse(*reply->text), QStringLiteral("must show"), 0);
    const auto* text = found.findChild<ChatText*>();
    ASSERT_NE(text, nullptr);
    // A range is a start and a length: the match begins at character 37 of the shown text and is
    // as long as "must show", which is 4 + 1 + 4 = 9 characters. If the text before it lost a
    // character on its way to the view, the start would be off.
    EXPECT_EQ(text->activeRange(), (TextRange{37, 9}));
}

TEST(MarkdownBlocks, HostileTextNeverBreaksTheView) {
    // Long runs of opening marks, a fence that is not closed, a table whose rows disagree on their
    // cells, bytes that are not UTF-8, deep quoting and HTML. The string with the zero byte is
    // given its length of 4, because building it from the literal alone would stop at that byte
    // and keep two.
    const std::string inputs[] = {
        std::string(5000, '['),
        std::string(3000, '*') + "x",
        "```",
        "| | |\n|-|\n|" + std::string(2000, '|'),
        std::string("\xff\xfe\x00\x01", 4) + "\x80text",
        std::string(200, '>') + " deep",
        "<script>alert(1)</script>",
    };
    for (const auto& input : inputs) {
        // Asks for the third "x", though none of the inputs has more than one. Each view is thus
        // also built with a current match that does not exist.
        MarkdownBlocks view(ChatBlock::parse(input), QStringLiteral("x"), 2);
        // A widget whose layout has no height for a width answers -1, and an empty one may answer
        // 0. The fallback of 100 gives grab() an area to paint, since a widget without area gives
        // a null image whatever its text. Grabbing is what makes the view lay out and draw.
        view.resize(400, view.heightForWidth(400) > 0 ? view.heightForWidth(400) : 100);
        EXPECT_FALSE(view.grab().isNull());
    }
}

TEST(ChatText, MarksOccurrencesAndTheCurrentOne) {
    ChatText text(ChatText::plain(QStringLiteral("find me, find you"), ChatStyle::font(14), Qt::black));
    text.markQuery(QStringLiteral("FIND"), 1);
    // The query matches without regard to case, and its index counts from zero. In "find me, find
    // you" the occurrences start at 0 and 9, so index 1 is the one at 9, four characters long.
    EXPECT_EQ(text.activeRange(), (TextRange{9, 4}));
    text.mark({{100, 3}}, 0);  // outside the text: skipped
    // The text has 17 characters, so a range at 100 cannot be shown. The new marks replace the
    // earlier ones even so: the range at 9 is no longer the active one.
    EXPECT_EQ(text.activeRange(), std::nullopt);
}

// Builds a finished tool call titled "run" whose result is "output text", with or without a diff.
// The row tests below vary the category and the diff and rely on these two texts for the match
// they pass in.
ChatItem toolItem(std::string category, bool withDiff) {
    TranscriptEvent e;
    e.id = "t1";
    e.kind = "tool";
    // The tool has to be given a value before its fields are written through the arrow.
    e.tool = TranscriptTool{};
    e.tool->category = std::move(category);
    e.tool->title = "run";
    e.tool->status = "ok";
    e.tool->result = TranscriptToolResult{"output text", withDiff ? std::optional<std::string>("+a\n-b") : std::nullopt,
                                          std::nullopt};
    return ChatItem(e, nullptr);
}

TEST(ChatEventRow, ToolDetailsOpenWhenExpandedOrHoldingTheMatch) {
    ChatRowInputs collapsed{toolItem("shell", false), false, QString(), std::nullopt};
    EXPECT_FALSE(ChatEventRow(collapsed, {}).detailsShown());
    ChatRowInputs edit{toolItem("edit", true), true, QString(), std::nullopt};
    EXPECT_TRUE(ChatEventRow::initiallyExpanded(edit));
    EXPECT_FALSE(ChatEventRow::initiallyExpanded(collapsed));
    // The range fits the word "output": six characters long, and starting at 4 if the title "run"
    // and one separating character come before the result.
    ChatRowInputs matched{toolItem("shell", false), false, QStringLiteral("output"), TextRange{4, 6}};
    ChatEventRow row(matched, {});
    EXPECT_TRUE(row.detailsShown());
    // The match opens the details without touching the expanded choice, so the button goes on
    // saying "Collapsed" while they are shown. Once the match moves elsewhere, the row's own
    // choice is still the one it had.
    EXPECT_EQ(row.toolButton()->accessibleDescription(), QStringLiteral("Collapsed"));
    // Rows compare by their inputs, not their actions.
    EXPECT_EQ(matched, (ChatRowInputs{toolItem("shell", false), false, QStringLiteral("output"), TextRange{4, 6}}));
}

struct AttachmentViews : ::testing::Test, testing::ChatFixture {};

TEST_F(AttachmentViews, ChipsFollowSupportAndTheRangeChooserApplies) {
    DraftAttachment text;
    text.id = "a";
    text.path = "/w/notes.md";
    text.name = "notes.md";
    text.kind = "file";
    DraftAttachment image = text;
    image.id = "b";
    image.path = "/w/shot.png";
    image.name = "shot.png";
    image.kind = "image";
    image.thumbnail = Bytes{{0x01, 0x02}};  // not an image: no thumbnail, no failure
    // The order matters below: chip 0 is the text file and chip 1 the image.
    chat->setDraftAttachments({text, image});
    AttachmentSupport support;
    support.images = false;
    ComposerAttachments strip(*chat, support);
    const auto chips = strip.chips();
    ASSERT_EQ(chips.size(), 2u);
    // With images not supported, the file carries no status and the image says so. Support is
    // judged for each chip by its kind and not for the strip as a whole.
    EXPECT_EQ(chips[0]->statusText(), QString());
    EXPECT_EQ(chips[1]->statusText(), QStringLiteral("Unsupported"));
    EXPECT_EQ(chips[1]->nameButton(), nullptr);  // images have no chooser

    testing::show(strip, 500, 40);
    chips[0]->openChooser();
    auto* chooser = chips[0]->chooser();
    ASSERT_NE(chooser, nullptr);
    // An empty field gives no range to use, so the button waits until something valid is typed.
    // "10:30" is read as first line and last line.
    EXPECT_FALSE(chooser->useButton()->isEnabled());
    chooser->field()->setText(QStringLiteral("10:30"));
    EXPECT_TRUE(chooser->useButton()->isEnabled());
    QTest::mouseClick(chooser->useButton(), Qt::LeftButton);
    // The chosen range is written to the draft in the chat session. The local variable is a copy
    // that was handed over earlier and keeps its old values, so the result is read back from the
    // session.
    EXPECT_EQ(chat->draftAttachments()[0].lineStart, 10);
    EXPECT_EQ(chat->draftAttachments()[0].lineEnd, 30);

    chat->setSending(true);
    // A second strip, built once sending has begun, so this covers the state a strip starts in and
    // not the change of one already on screen. While sending, an attachment cannot be removed.
    ComposerAttachments busy(*chat, std::nullopt);
    EXPECT_EQ(busy.chips()[0]->statusText(), QStringLiteral("Uploading…"));
    EXPECT_TRUE(busy.chips()[0]->spinner());
    EXPECT_FALSE(busy.chips()[0]->removeButton()->isEnabled());
}

TEST(SearchResultsView, GroupsCountAndEmptyTexts) {
    auto hit = [](std::string unit, std::string event) {
        HistoryHit h;
        h.host = "h";
        h.unit = std::move(unit);
        h.session_id = "abcdefghijk";
        h.event_id = std::move(event);
        h.snippet = "a match here";
        return h;
    };
    // One group for each host and unit, in the order of their first hit: a, b, a gives a and then
    // b. The third hit joins the first group and adds no other.
    EXPECT_EQ(SearchResults::groups({hit("a", "1"), hit("b", "2"), hit("a", "3")}),
              (std::vector<std::string>{"h:a", "h:b"}));
    // A session id is cut to its first eight characters, so the last three of "abcdefghijk" go.
    EXPECT_EQ(SearchResults::detail(hit("a", "1")), QStringLiteral("abcdefgh"));
    // Cut by characters: multi-byte letters, an emoji with a modifier and a short id stay whole.
    const std::pair<std::string, QString> sessions[] = {
        {"\u00e9t\u00e9-\u00e9t\u00e9-\u00e9t\u00e9", QString::fromUtf8("\u00e9t\u00e9-\u00e9t\u00e9-")},
        {"abcdefg\U0001F44D\U0001F3FDxyz", QString::fromUtf8("abcdefg\U0001F44D\U0001F3FD")},
        {"abc", QStringLiteral("abc")},
    };
    // The cut counts characters as a reader sees them. Eight of the accented text take 12 bytes,
    // and a cut at eight bytes would end after the fifth letter. In the second id the thumb and
    // its skin tone are two code points but count as the eighth character together, so neither is
    // split off. An id under eight characters is returned as it is.
    for (const auto& [session, shown] : sessions) {
        auto h = hit("a", "1");
        h.session_id = session;
        EXPECT_EQ(SearchResults::detail(h), shown);
    }
    // The first number is an index from zero and is shown from one, so index 1 of 3 reads "2 of
    // 3". With no matches there is no position to name and the text changes its form.
    EXPECT_EQ(ConversationFindBar::countText(1, 3), QStringLiteral("2 of 3"));
    EXPECT_EQ(ConversationFindBar::countText(0, 0), QStringLiteral("0 matches"));
    HistorySearch search;
    SearchResults empty(
        search, QStringLiteral("x"), "all", false, [] {}, [](const HistoryHit&) {});
    // A query is given but the search has not run, so the view explains what can be searched.
    EXPECT_TRUE(empty.emptyForm());
    EXPECT_EQ(empty.texts().front(),
              QStringLiteral("Search messages, commands and decisions, including closed conversations."));
}

struct HistorySearchSheetTest : ::testing::Test, testing::ChatViewFixture {};

TEST_F(HistorySearchSheetTest, SearchesEverywhereAndOpensAHitWithTheQueryInFind) {
    auto sheet = std::make_unique<HistorySearchSheet>(*store);
    testing::show(*sheet, 600, 500);
    EXPECT_FALSE(sheet->searchButton()->isEnabled());
    EXPECT_TRUE(sheet->results()->emptyForm());

    // The fake runner finds its reply by the full command text, so the reply must be in place
    // before Return, and the text must match to the letter. The double dash ends the options: what
    // the user types after it cannot be taken for one.
    runner->replies["search --limit 30 -- upload"] = testing::ok(testing::json(
        R"({"results":[{"host":"h","unit":"u","session_id":"s1","event_id":"e1","snippet":"upload done"},
                       {"host":"h","unit":"gone","session_id":"s9","event_id":"e2","snippet":"upload"}]})"));
    QTest::keyClicks(sheet->field()->lineEdit(), "upload");
    EXPECT_TRUE(sheet->searchButton()->isEnabled());
    QTest::keyClick(sheet->field()->lineEdit(), Qt::Key_Return);
    settle();
    pump();
    EXPECT_EQ(runner->commands().back(), "search --limit 30 -- upload");
    // The host is not part of the command text, so it is checked on the call. "all" is what makes
    // the search reach beyond the host of the open unit.
    EXPECT_EQ(runner->calls.back().host, "all");
    ASSERT_EQ(store->historySearch().results().size(), 2u);
    // Every control of the results that takes the keys has a name a reader can say.
    for (QWidget* w : sheet->results()->findChildren<QWidget*>()) {
        // Widgets that are hidden or refuse the focus are skipped, as the keyboard cannot reach
        // them.
        if (w->focusPolicy() == Qt::NoFocus || !w->isVisible()) continue;
        EXPECT_FALSE(w->accessibleName().trimmed().isEmpty()) << w->metaObject()->className();
    }

    // Typing again forgets the hits at once; nothing runs until Return.
    const size_t calls = runner->calls.size();
    QTest::keyClick(sheet->field()->lineEdit(), Qt::Key_S);
    EXPECT_TRUE(store->historySearch().results().empty());
    EXPECT_EQ(runner->calls.size(), calls);
    // Takes the added "s" away, so that the query is "upload" again and the next Return sends the
    // command the runner has a reply for.
    QTest::keyClick(sheet->field()->lineEdit(), Qt::Key_Backspace);

    // Opening a hit from the sheet: the sheet closes, the find opens with the searched text.
    QTest::keyClick(sheet->field()->lineEdit(), Qt::Key_Return);
    settle();
    pump();
    ASSERT_EQ(store->historySearch().results().size(), 2u);
    // The sheet under test was made directly and not through the store. Without this line the
    // store would have no sheet at any time, and the check that the click closes it would hold
    // even if the click did nothing.
    store->setSheet(AppSheet::historySearch());
    QWidget* first = nullptr;
    for (auto* w : sheet->results()->findChildren<QWidget*>()) {
        // The rows are known by their tooltip. The first one is kept, which must be the hit e1
        // that is checked at the end.
        if (w->toolTip() == QStringLiteral("Open conversation at this match") && !first) first = w;
    }
    ASSERT_TRUE(first);
    QTest::mouseClick(first, Qt::LeftButton, {}, first->rect().center());
    EXPECT_FALSE(store->sheet());
    EXPECT_TRUE(chat->find().open());
    EXPECT_EQ(chat->find().query(), "upload");
    EXPECT_EQ(store->historyHit()->event_id, "e1");
}

struct FindBarTest : ::testing::Test, testing::ChatViewFixture {};

TEST_F(FindBarTest, TypingFindsAndBlanksCannotSearchEarlierHistory) {
    chat->find().show();
    ConversationFindBar bar(target, chat->find(), *store);
    testing::show(bar, 600, 80);
    QTest::keyClicks(bar.field(), "upload");
    pump();
    EXPECT_GT(chat->find().matches().size(), 1u);
    EXPECT_EQ(bar.count(), ConversationFindBar::countText(0, chat->find().matches().size()));
    QTest::keyClick(bar.field(), Qt::Key_Return);
    // The selection starts at match 0, as the count text above shows, and Return moves it on by
    // one. That is why the query has to have more than one match in the transcript.
    EXPECT_EQ(chat->find().selected(), 1);
    EXPECT_TRUE(bar.earlierButton()->isEnabled());
    bar.field()->clear();
    QTest::keyClicks(bar.field(), "  ");
    pump();
    // Two blanks are text in the field but no query: there is nothing to step through and nothing
    // to send to the backend.
    EXPECT_FALSE(bar.earlierButton()->isEnabled());
    EXPECT_FALSE(bar.nextButton()->isEnabled());
}

// Opening a hit of another unit replaces the workspace, and with it the find bar and the row
// pressed, while the row's press still runs: the hit must outlive them, and the conversation
// opens at the hit.
TEST_F(FindBarTest, OpeningAnEarlierHistoryHitOutlivesTheRowThatOpensIt) {
    chat->find().show();
    WorkspaceHost host(*store, new QWidget);
    testing::show(host, 800, 600);
    // A QPointer turns null when its object is destroyed, which lets the test ask later whether
    // the bar is gone. A plain pointer would dangle there.
    QPointer<ConversationFindBar> bar = host.findChild<ConversationFindBar*>();
    ASSERT_TRUE(bar);
    QTest::keyClicks(bar->field(), "wait");
    // The search from the find bar names the open unit, u, at the end of the command. The reply
    // holds a hit of unit v on purpose: opening it has to switch the unit and with it the
    // workspace.
    runner->replies["search --limit 30 -- wait u"] = testing::ok(testing::json(
        R"({"results":[{"host":"h","unit":"v","session_id":"s2","event_id":"e7","snippet":"wait for the lock"}]})"));
    QTest::mouseClick(bar->earlierButton(), Qt::LeftButton, {}, bar->earlierButton()->rect().center());
    settle();
    pump();
    ASSERT_EQ(runner->commands().back(), "search --limit 30 -- wait u");
    QWidget* row = nullptr;
    for (auto* w : bar->findChildren<QWidget*>()) {
        if (w->toolTip() == QStringLiteral("Open conversation at this match")) row = w;
    }
    ASSERT_TRUE(row);
    QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    // Objects given to deleteLater() are not destroyed by processEvents() when no event loop runs,
    // so pump() alone would leave them alive. Sending the deferred deletions here makes the old
    // bar go before it is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    pump();
    EXPECT_FALSE(bar);  // the old workspace went with the unit it showed
    ASSERT_TRUE(store->historyHit());
    EXPECT_EQ(store->historyHit()->event_id, "e7");
    ASSERT_TRUE(store->terminal());
    EXPECT_EQ(store->terminal()->target, "v");
    EXPECT_TRUE(chat->find().open());
}

struct WorkspaceTest : ::testing::Test, testing::ChatFixture {};

TEST_F(WorkspaceTest, PaneChoice) {
    // One unit for each case: an agent with a session, a command, a lane at work and a lane that
    // is done.
    frame("h", R"({"units":[{"name":"u","runtime":"claude","session_id":"s1"},
                            {"name":"cmd","kind":"command"},
                            {"name":"lane","role":"lane","runtime":"claude","activity":"working"},
                            {"name":"done","role":"lane","runtime":"claude","activity":"done"}]})");
    auto choice = [&](std::string target) { return WorkspaceModel::pane(*store, {"h", target, target, false}); };
    EXPECT_EQ(choice("u"), WorkspacePane::chat);
    EXPECT_EQ(choice("h:%3"), WorkspacePane::terminal);
    EXPECT_EQ(choice("cmd"), WorkspacePane::lane);
    EXPECT_EQ(choice("lane"), WorkspacePane::chat);
    EXPECT_EQ(choice("done"), WorkspacePane::lane);
    // A name that no frame has reported still gets the chat, unlike "h:%3", which is no unit name
    // and gets the terminal.
    EXPECT_EQ(choice("gone"), WorkspacePane::chat);
    // The terminal choice is looked up by the exact key of host and target, so one stored for a
    // longer key that starts the same leaves u in its chat.
    store->setTerminalMode("h|u|shell", true);
    EXPECT_EQ(choice("u"), WorkspacePane::chat);
    store->setTerminalMode("h|u", true);
    EXPECT_EQ(choice("u"), WorkspacePane::terminal);
    HistoryHit hit;
    hit.host = "h";
    hit.unit = "other";
    store->setHistoryHit(hit);
    // The hit names another unit, yet the finished lane now shows its chat. The choice goes by
    // there being a hit and not by whether its unit is the one asked for.
    EXPECT_EQ(choice("done"), WorkspacePane::chat);
}

TEST_F(WorkspaceTest, OpensTheConversationAndKeepsOneLaunchEntry) {
    frame("h", R"({"units":[{"name":"u","session_id":"s1","runtime":"claude","dir":"/w","role":"lane",
        "model":"opus","effort":"high","ctx_limit":200000,"provider":"anthropic"}]})");
    // Both replies are set before the workspace is made, since opening it is what asks for them.
    // The first fills the roster and the second the defaults that are checked below.
    runner->replies["models ls --all"] = testing::ok(testing::json(R"({"hosts":[{"id":"h"}]})"));
    runner->replies["models defaults"] = testing::ok(testing::json(R"({"host":"h"})"));
    {
        UnitWorkspace workspace(target, *store);
        pump();
        EXPECT_EQ(workspace.shownPane(), WorkspacePane::chat);
        EXPECT_NE(workspace.chatPane(), nullptr);
        ASSERT_FALSE(streams.empty());
        EXPECT_TRUE(streams.back()->started);
        ASSERT_TRUE(store->sessions().contains("h|u"));
        // The entry carries what the session bar shows, folded, with the host's models.
        const auto launch = store->sessions().at("h|u");
        EXPECT_TRUE(launch->submitted);
        EXPECT_FALSE(launch->expanded);
        EXPECT_EQ(launch->target, target);
        // The form the unit should be turned into: its role becomes the kind, its directory the
        // working directory, and the context limit 200000 changes from a number to text. The
        // states are compared whole, so a further field that is filled in would fail too.
        CreateState form;
        form.kind = "lane";
        form.name = "u";
        form.host = "h";
        form.runtime = "claude";
        form.cwd = "/w";
        form.model = {"opus", "high", "200000", "anthropic"};
        EXPECT_EQ(launch->state, form);
        ASSERT_TRUE(launch->roster.hosts);
        EXPECT_EQ(launch->roster.hosts->size(), 1u);
        EXPECT_EQ(launch->defaults.host, "h");
        // Hiding the chat stops the running stream and showing it opens another one; the stopped
        // stream is not started again. The checks are lower bounds, so additional runs do not fail
        // them.
        const size_t opened = streams.size();
        store->setChatVisible(false);
        pump();
        EXPECT_TRUE(streams.back()->stopped);
        store->setChatVisible(true);
        pump();
        EXPECT_GT(streams.size(), opened);
        EXPECT_GE(workspace.conversationRuns(), 3);
    }
    // Leaving the screen while selected closes the conversation; a second workspace keeps the entry.
    EXPECT_TRUE(streams.back()->stopped);
    const auto launch = store->sessions().at("h|u");
    UnitWorkspace again(target, *store);
    pump();
    // Compares the shared pointers and not their contents: the second workspace must find the
    // entry that is there, and an equal one made anew would fail.
    EXPECT_EQ(store->sessions().at("h|u"), launch);
}

// A rename the backend took keeps the unit selected under its new name once a frame shows it
// there: its chat stays composable with its draft, its conversation and its terminal choice.
TEST_F(WorkspaceTest, ARenamedUnitKeepsItsSelectionChatAndDraft) {
    ShellState& shell = ShellState::shared();
    shell.panel().setId("unit:h:u");
    // Storing false keeps the chat in view and still puts an entry under "h|u" in the map. Without
    // an entry there would be nothing to see moving to the new key after the rename.
    store->setTerminalMode("h|u", false);
    auto* fallback = new QWidget;
    WorkspaceHost host(*store, fallback);
    testing::show(host, 800, 600);
    ASSERT_TRUE(host.workspace() && host.workspace()->chatPane());
    deliver({TranscriptLine{TranscriptLine::Page{testing::fixtureTranscript()}}});
    const size_t events = chat->history().items().size();
    ASSERT_GT(events, 0u);
    auto* prompt = host.workspace()->chatPane()->dock()->prompt();
    prompt->setFocus();
    QTest::keyClicks(prompt, "half a thought");

    runner->replies["rename u u2"] = testing::ok();
    UnitTextSheet sheet("h", *store->unit("h", "u"), true, *store);
    sheet.setText(QStringLiteral("u2"));
    sheet.submit();
    pump();
    // Until a frame reports the new name the unit goes on under its old one.
    EXPECT_EQ(store->terminal()->target, "u");
    // Reports u2 with the session id that u had, and u no longer. This frame, and not the reply to
    // the rename, is what moves the selection, the panel id and the terminal choice.
    frame("h", R"({"units":[{"name":"u2","session_id":"s1","runtime":"claude","dir":"/w"},{"name":"v"}]})");
    pump();

    EXPECT_EQ(shell.panel().id(), "unit:h:u2");
    ASSERT_TRUE(store->terminal());
    EXPECT_EQ(store->terminal()->id(), "h|u2");
    EXPECT_EQ(store->terminal()->title, "u2");
    EXPECT_TRUE(store->terminalModes().contains("h|u2"));
    EXPECT_FALSE(store->terminalModes().contains("h|u"));
    ASSERT_TRUE(host.workspace() && host.workspace()->chatPane());
    EXPECT_EQ(host.workspace()->term().id(), "h|u2");
    // The pane is asked for again, because the one found before the rename may have been replaced
    // together with its workspace.
    ChatPane* pane = host.workspace()->chatPane();
    ASSERT_TRUE(pane->dock()) << "the renamed unit's chat still composes";
    EXPECT_FALSE(pane->footer());
    EXPECT_EQ(chat->draft(), "half a thought");
    EXPECT_EQ(pane->dock()->prompt()->toPlainText(), QStringLiteral("half a thought"));
    EXPECT_EQ(chat->history().items().size(), events);
    EXPECT_EQ(streams.back()->target.target, "u2");
    // The shell state is shared by the whole test program, so the panel is cleared for the tests
    // that follow.
    shell.panel().setId(std::nullopt);
}

// Opening a blocked unit and each new prompt of it read the dialog once, not once for the
// conversation and again for the prompt.
TEST_F(WorkspaceTest, EachPromptOfABlockedUnitIsReadOnce) {
    // Frames built here differ in the fingerprint alone. The same unit with the same options but
    // another fingerprint counts as a new prompt.
    const auto blockedFrame = [&](const char* fingerprint) {
        frame("h", std::string(R"({"units":[{"name":"u","session_id":"s1","runtime":"claude","activity":"needs_you",
                "blocked":{"kind":"permission","options":["Yes","No"],"fingerprint":")") +
                       fingerprint + R"("}}]})");
    };
    blockedFrame("f1");
    runner->replies["dialog u"] = testing::ok(testing::json(R"({"screen_tail":"Run it?"})"));
    // Counts over all commands since the start, so the totals add up: 1 after opening, with the
    // transcript delivered as well, and 2 after the second prompt.
    const auto reads = [&] {
        const auto all = runner->commands();
        return std::count(all.begin(), all.end(), std::string("dialog u"));
    };
    UnitWorkspace workspace(target, *store);
    pump();
    ASSERT_FALSE(streams.empty());
    deliver({TranscriptLine{TranscriptLine::Page{testing::fixtureTranscript()}}});
    pump();
    EXPECT_EQ(reads(), 1);
    blockedFrame("f2");
    settle();
    pump();
    EXPECT_EQ(reads(), 2);
}

TEST_F(WorkspaceTest, TheSessionBarAndItsOpenChooserOutlastRefreshes) {
    const std::string units = R"({"units":[{"name":"u","session_id":"s1","runtime":"claude","dir":"/w",
        "activity":"%"},{"name":"v","session_id":"s2","runtime":"codex","dir":"/x"}]})";
    // Puts the activity in place of the percent sign. It works on a copy, so the template can be
    // filled again for the next frame.
    auto unitsDoing = [&](const std::string& activity) {
        std::string text = units;
        return text.replace(text.find('%'), 1, activity);
    };
    frame("h", unitsDoing("idle"));
    // Gathers a launch each time the workspace asks for a session bar, so its size tells how many
    // bars were made. It is declared before the host, which keeps it alive for as long as the host
    // can call the function that writes to it.
    std::vector<std::shared_ptr<SessionLaunch>> made;
    WorkspacePanes panes;
    panes.sessionBar = [&](const std::shared_ptr<SessionLaunch>& launch) -> QWidget* {
        made.push_back(launch);
        return new SessionBar(*store, launch, true);
    };
    WorkspaceHost host(*store, new QWidget, panes);
    testing::show(host, 800, 600);
    // Looks the dock up anew on each call, since a redraw may replace it, and gives null when
    // there is no workspace or no chat pane.
    auto dock = [&]() -> ComposerDock* {
        auto* pane = host.workspace() ? host.workspace()->chatPane() : nullptr;
        return pane ? pane->dock() : nullptr;
    };
    ASSERT_TRUE(dock());
    QPointer<SessionBar> bar(qobject_cast<SessionBar*>(dock()->sessionBar()));
    ASSERT_TRUE(bar);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made.back(), store->sessions().at("h|u"));
    bar->openChooser("folder");
    QPointer<QMenu> menu(bar->chooserMenu());
    ASSERT_TRUE(menu);
    ASSERT_TRUE(menu->isVisible());
    auto* field = menu->findChild<TField*>();
    ASSERT_NE(field, nullptr);
    // Text that is in no store, only in the open menu. If the bar or its menu were rebuilt, it
    // would be lost, which the loop below would notice.
    field->setText(QStringLiteral("/w/half-typed"));

    // Each redraws the composer; the bar and what the operator has open in it stay.
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"status frame", [&] { frame("h", unitsDoing("working")); }},
        {"history", [&] { deliver({testing::eventLine("n1", "more")}); }},
        {"chat session", [&] { chat->setDraft("typed"); }},
    };
    for (const auto& [name, change] : changes) {
        change();
        pump();
        ASSERT_TRUE(dock()) << name;
        EXPECT_EQ(dock()->sessionBar(), bar.data()) << name;
        // Must come before the field is read: the field lives in the menu, and its plain pointer
        // is good only while the menu exists.
        ASSERT_TRUE(menu) << name;
        EXPECT_TRUE(menu->isVisible()) << name;
        EXPECT_EQ(bar->chooser(), "folder") << name;
        EXPECT_EQ(field->text(), QStringLiteral("/w/half-typed")) << name;
    }
    EXPECT_EQ(made.size(), 1u);
    // The buttons beside it still follow the state: the working unit queues and can be interrupted.
    ASSERT_NE(dock()->interruptButton(), nullptr);
    EXPECT_TRUE(dock()->sendButton()->toolTip().startsWith(QStringLiteral("Queue message; Return")));
    // With room beside the bar the interrupt button shows its key hint.
    host.resize(1400, 600);
    pump();
    EXPECT_TRUE(dock()->interruptButton()->showsKeyCap());
    host.resize(800, 600);
    pump();
    frame("h", unitsDoing("idle"));
    pump();
    EXPECT_EQ(dock()->interruptButton(), nullptr);
    EXPECT_TRUE(dock()->sendButton()->toolTip().startsWith(QStringLiteral("Send; Return")));

    // A new launch for the same target, then another unit: each gets a bar of its own.
    auto replaced = std::make_shared<SessionLaunch>(store->sessions().at("h|u")->state);
    replaced->target = target;
    replaced->submitted = true;
    store->setSession("h|u", replaced);
    pump();
    EXPECT_TRUE(bar.isNull());
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(made.back(), replaced);
    ASSERT_NE(dock()->sessionBar(), nullptr);
    EXPECT_TRUE(dock()->sessionBar()->isVisible());
    store->openTerminal("h", "v");
    pump();
    ASSERT_TRUE(dock());
    ASSERT_NE(dock()->sessionBar(), nullptr);
    EXPECT_EQ(made.back(), store->sessions().at("h|v"));
    // The host goes with v still selected: closing its conversation must not redraw panes being taken down.
}

TEST_F(WorkspaceTest, UnitMenuEntries) {
    Unit unit;
    unit.name = "u";
    // Writes each entry as its title, followed by "|" if a separator comes before it and "!" if it
    // is destructive. "Stop|!" is therefore both.
    auto titles = [&](const Unit& u) {
        std::vector<QString> out;
        for (const auto& item : ChatUnitMenu::items(target, u, *store, [] {})) {
            out.push_back(item.title + (item.separatorBefore ? "|" : "") + (item.destructive ? "!" : ""));
        }
        return out;
    };
    EXPECT_EQ(titles(unit),
              (std::vector<QString>{"Show Explorer", "Details", "Restart|", "Stop|!", "Close to History!"}));
    frame("b", R"({"units":[]})");
    frame("c", R"({"units":[]})");
    // Each of the two added hosts brings one move entry, 5 + 2 = 7, placed after Restart.
    const auto withHosts = titles(unit);
    ASSERT_EQ(withHosts.size(), 7u);
    EXPECT_TRUE(withHosts[3].startsWith(QStringLiteral("Move to ")));
    unit.move = MoveInfo{};
    EXPECT_EQ(titles(unit).size(), 5u);  // a move without a state holds the unit
    unit.move->state = "done";
    EXPECT_EQ(titles(unit).size(), 7u);
    // The move is still "done" here, so it is the stopped activity alone that takes the move
    // entries away.
    unit.activity = "stopped";
    EXPECT_EQ(titles(unit).size(), 5u);

    // The Explorer entry flips the explorer and remembers the choice for the next launch.
    unit = Unit{};
    unit.name = "u";
    store->setExplorerOpen(false);
    // Starts from a closed explorer, so the first pass opens it and the second closes it. The
    // entries are made anew in each pass, and the explorer entry must be the first of them.
    for (const bool open : {true, false}) {
        ChatUnitMenu::items(target, unit, *store, [] {}).front().action();
        EXPECT_EQ(store->explorerOpen(), open);
        EXPECT_EQ(Preferences::standard().boolean("explorerOpen"), open);
    }

    // Choosing Restart runs the backend command for the target's host.
    for (const auto& item : ChatUnitMenu::items(target, unit, *store, [] {})) {
        if (item.title == QStringLiteral("Restart")) item.action();
    }
    pump();
    ASSERT_FALSE(runner->calls.empty());
    EXPECT_EQ(runner->commands().back(), "restart u");
    EXPECT_EQ(runner->calls.back().host, "h");
}

TEST_F(WorkspaceTest, DetailsRequestForThisUnitOpensTheDetails) {
    Unit unit;
    unit.name = "u";
    auto& shell = ShellState::shared();
    // An earlier test may have left a request in the shared state, and this one must not open the
    // menu as soon as it is made.
    shell.setDetailsRequest(std::nullopt);
    ChatUnitMenu menu(target, unit, *store, shell);
    std::vector<std::string> lines;
    menu.setLogSink([&](std::string_view line) { lines.emplace_back(line); });
    qputenv("TOLVANE_DEBUG_KEYS", "1");
    // The same unit name on another host. The menu must leave the request where it is for the menu
    // it is meant for; a request for its own host and unit is taken and cleared.
    shell.setDetailsRequest(RowID{RowID::UnitRow{"other", "u"}});
    EXPECT_FALSE(menu.detailsOpen());
    EXPECT_TRUE(shell.detailsRequest().has_value());
    shell.setDetailsRequest(RowID{RowID::UnitRow{"h", "u"}});
    EXPECT_TRUE(menu.detailsOpen());
    EXPECT_FALSE(shell.detailsRequest().has_value());
    menu.setDetailsOpen(false);
    // Unset after the details have closed, because the line for closing is expected as well. The
    // request for the other host adds no line.
    qunsetenv("TOLVANE_DEBUG_KEYS");
    EXPECT_EQ(lines, (std::vector<std::string>{"Tolvane keys: details unit:h:u open",
                                               "Tolvane keys: details unit:h:u closed"}));
}

TEST(SessionChipView, LookAndTooltip) {
    using T = P::TokenName;
    EXPECT_EQ(SessionChip::fill(true, false, false, TPreviewState::normal), T::inset);
    EXPECT_EQ(SessionChip::fill(true, true, true, TPreviewState::normal), T::active);
    EXPECT_EQ(SessionChip::fill(true, false, false, TPreviewState::hover), T::hover);
    // With the first argument false there is no fill, even when the others and the pressed state
    // would ask for one.
    EXPECT_EQ(SessionChip::fill(false, true, true, TPreviewState::pressed), std::nullopt);
    ModelDisplay model{QStringLiteral("Opus"), QStringLiteral("Anthropic"), std::nullopt, QStringLiteral("opus-4")};
    // With a model the tooltip is built from its provider, name and id, and the label "Model" does
    // not lead it. Without one it is the label and the value.
    EXPECT_EQ(SessionChip::tooltip(QStringLiteral("Opus"), QStringLiteral("Model"), model),
              QStringLiteral("Anthropic · Opus\nModel ID: opus-4"));
    EXPECT_EQ(SessionChip::tooltip(QStringLiteral("h1"), QStringLiteral("Host"), std::nullopt),
              QStringLiteral("Host: h1"));
    int pressed = 0;
    // The second argument is false, which makes a chip that only shows its value: a click must not
    // reach the counter, though the chip still has a name to read out.
    SessionChip fixed(QStringLiteral("h1"), false, QStringLiteral("Host"), std::nullopt, [&] { ++pressed; });
    testing::show(fixed, 80, 24);
    QTest::mouseClick(&fixed, Qt::LeftButton);
    EXPECT_EQ(pressed, 0);
    EXPECT_EQ(fixed.accessibleName(), QStringLiteral("Host: h1"));
    EXPECT_EQ(toolStyleFill(false, true, true, TPreviewState::normal), std::nullopt);
    EXPECT_EQ(toolStyleFill(true, true, true, TPreviewState::normal), T::active);
    EXPECT_EQ(toolStyleFill(true, false, false, TPreviewState::hover), T::hover);
}

}  // namespace
}  // namespace tolvane
