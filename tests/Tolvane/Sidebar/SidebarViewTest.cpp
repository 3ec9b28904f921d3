/*
 * Shows the real sidebar widgets over a fake store, sends them Qt events and checks the rows, the
 * selection in the shell's panel, and in places the painted pixels. Changes to the store or shell
 * reach the rows when the view refreshes, so a test calls settle() or refresh() before it reads
 * rows that a change should have altered. Time is driven by hand: the store's clock gives the ages
 * in tooltips, and a separate pulse clock gives the breathing of the activity dots. Row rectangles
 * are in list contents, so the scroll value is subtracted to get a place in the viewport.
 */
#include <gtest/gtest.h>

#include <QCursor>
#include <QDir>
#include <QFile>
#include <QHelpEvent>
#include <QImage>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>

#include "SidebarTestSupport.h"
#include "Tolvane/Bridge/MockCLI.h"
#include "Tolvane/DesignSystem/Activity/ActivityInfo.h"
#include "Tolvane/Sidebar/PanelNav.h"
#include "Tolvane/Sidebar/SidebarFilter.h"
#include "Tolvane/Sidebar/SidebarList.h"
#include "Tolvane/Sidebar/SidebarView.h"
#include "Tolvane/Store/PanelSelection.h"

namespace tolvane {
namespace {

using testing::SidebarFixture;

// The store as the bundled fixtures leave it in mock mode: three hosts, units in every
// activity, foreign panes, moves and decisions.
struct FixtureSidebar : SidebarFixture {
    // Each line of the fixture file goes through the feed parser and into the store like a line
    // from the feed. A line that does not parse, or cannot be encoded again, is skipped. Times are
    // made relative to the fixture's own clock and not the wall clock, so ages come out the same
    // on each run. The view is made after the frames are in, then shown and settled so that its
    // rows exist when a test starts.
    FixtureSidebar() {
        QFile file(QStringLiteral(TOLVANE_SOURCE_DIR "/Fixtures/status.jsonl"));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        for (const QByteArray& line : file.readAll().split('\n')) {
            const auto value = JSONValue::parse(line.toStdString());
            if (!value) continue;
            const auto bytes = Fixtures::relativize(*value, clock->now()).encode();
            if (bytes) store->apply(FeedParser::parse(*bytes).line);
        }
        view = std::make_unique<SidebarView>(*store, *shell);
        // A fixed size keeps the number of rows in view, and the images taken of them, independent
        // of the platform's default.
        view->resize(280, 900);
        view->show();
        settle();
    }
    // Titles come back in the order the rows stand, so back() is the lowest row of that kind.
    std::vector<std::string> titles(SidebarRow::Kind kind) {
        std::vector<std::string> out;
        for (const auto& row : view->list()->rows()) {
            if (row.kind == kind) out.push_back(row.title);
        }
        return out;
    }
    // Held here and not in the base, the view is destroyed before the store and shell it refers
    // to.
    std::unique_ptr<SidebarView> view;
};

// Id, key and title are the same string, so a row can be looked up by the name the test gave it.
// Thirty rows at least 32 high make 960 pixels or more, far beyond the 200-pixel list, so there is
// room to scroll.
std::vector<SidebarRow> anchorTestRows(const std::vector<std::string>& ids) {
    std::vector<SidebarRow> rows;
    for (const auto& id : ids) {
        SidebarRow row;
        row.kind = SidebarRow::Kind::unit;
        row.id = row.key = row.title = id;
        row.minHeight = 32;
        rows.push_back(std::move(row));
    }
    return rows;
}

// The end is not included: ("new", 0, 3) gives new0, new1 and new2.
std::vector<std::string> anchorTestIDs(const std::string& prefix, int from, int to) {
    std::vector<std::string> ids;
    for (int i = from; i < to; ++i) ids.push_back(prefix + std::to_string(i));
    return ids;
}

TEST(SidebarList, RowsArrivingAboveDoNotMoveTheRowsInView) {
    SidebarFixture f;
    SidebarList list(*f.store, *f.shell);
    list.resize(240, 200);
    list.show();
    std::vector<std::string> ids = anchorTestIDs("u", 0, 30);
    list.setRows(anchorTestRows(ids));
    QScrollBar* bar = list.verticalScrollBar();
    // Gives a row's top as seen in the viewport, the quantity that must not change when rows come
    // and go above it.
    const auto shownAt = [&](const std::string& id) { return list.rowRect(list.indexOf(id)).top() - bar->value(); };
    bar->setValue(list.rowRect(list.indexOf("u15")).top());
    const int before = shownAt("u15");

    // Three rows arrive at the top and one above the view goes.
    auto next = anchorTestIDs("new", 0, 3);
    for (const auto& id : ids)
        if (id != "u3") next.push_back(id);
    // Three rows in and one out puts u15 two rows further down, 64 pixels if rows are 32 high, so
    // the scroll value has to grow by as much.
    list.setRows(anchorTestRows(next));
    EXPECT_EQ(shownAt("u15"), before);

    // The top row in view goes: the next one holds still.
    const int following = shownAt("u16");
    // u15 was the row at the top edge, so the list cannot hold on to it and has to take the next
    // one, u16, as its anchor.
    std::erase(next, "u15");
    list.setRows(anchorTestRows(next));
    EXPECT_EQ(shownAt("u16"), following);

    // At the very top the list stays at the top, so new rows there are seen.
    bar->setValue(0);
    next.insert(next.begin(), "first");
    list.setRows(anchorTestRows(next));
    EXPECT_EQ(bar->value(), 0);

    // Unless the pointer is over a row: that row stays under it.
    const QRect pointed = list.rowRect(list.indexOf("new1"));
    // The list is scrolled to 0 here, so the row's rectangle is already in viewport coordinates
    // and can be mapped to the screen as it is.
    QCursor::setPos(list.viewport()->mapToGlobal(pointed.center()));
    // Moving the cursor need not deliver an enter event in a test run, so the attribute that says
    // the pointer is over the viewport is set by hand.
    list.viewport()->setAttribute(Qt::WA_UnderMouse);
    next.insert(next.begin(), "zero");
    list.setRows(anchorTestRows(next));
    // Holding new1 still means leaving the very top, the opposite of the check before it, which
    // had no pointer over the list.
    EXPECT_EQ(shownAt("new1"), pointed.top());
    list.viewport()->setAttribute(Qt::WA_UnderMouse, false);
}

TEST(SidebarView, ShowsTheFixtureHostsAndUnits) {
    FixtureSidebar f;
    EXPECT_EQ(f.titles(SidebarRow::Kind::hostHeader).size(), 3u);
    EXPECT_GE(f.titles(SidebarRow::Kind::unit).size(), 8u);
    const QImage image = f.view->grab().toImage();
    // The picture is left in the temporary directory for a person to look at; the test itself
    // asserts only that it could be written.
    EXPECT_TRUE(image.save(QDir::tempPath() + QStringLiteral("/sidebar-fixtures.png")));
    // The selected Needs You row is filled, unlike the background beside the list.
    const QRect needs =
        f.view->list()->rowRect(0).translated(f.view->list()->viewport()->mapTo(f.view.get(), QPoint()));
    // Both samples are taken at the same height: one 12 pixels inside the row, the other 2 pixels
    // from the view's left edge, beside the list.
    EXPECT_NE(image.pixelColor(needs.left() + 12, needs.center().y()), image.pixelColor(2, needs.center().y()));
    // The panel's order matches the unit rows shown.
    EXPECT_EQ(f.shell->panel().order().size(), f.titles(SidebarRow::Kind::unit).size());
}

// Several hosts report the same frozen move: the page row counts it once, as the Moves page
// lists it, and the filter narrows both alike.
TEST(SidebarView, TheMovesCountIsTheMovesPagesCount) {
    FixtureSidebar f;
    // Looks the row up afresh and returns a copy, since the rows may be rebuilt between the two
    // calls.
    const auto movesRow = [&] {
        return *std::ranges::find_if(f.view->list()->rows(), [](const SidebarRow& r) { return r.key == "page:moves"; });
    };
    std::size_t listed = 0;
    // An empty filter lists all the moves the page would show; those that need attention are
    // counted, which is the number the row must carry.
    for (const auto& move : PanelNav::moves(*f.store, "")) listed += needsAttention(move) ? 1 : 0;
    EXPECT_EQ(listed, 1u);
    EXPECT_EQ(movesRow().trailingText, "1");
    f.shell->setFilterText("zzz-none");
    f.settle();
    // With nothing matching, the page row stays and shows 0; if it were dropped, the lookup would
    // have no row to return.
    EXPECT_EQ(movesRow().trailingText, "0");
}

TEST(SidebarView, AClickSelectsAndShowsAUnitAndKeysMoveWithoutFocus) {
    FixtureSidebar f;
    SidebarList* list = f.view->list();
    int unit = -1;
    // The loop stops at the first unit row, because its condition also asks that none has been
    // found yet.
    for (size_t i = 0; i < list->rows().size() && unit < 0; ++i) {
        if (list->rows()[i].kind == SidebarRow::Kind::unit) unit = static_cast<int>(i);
    }
    ASSERT_GE(unit, 0);
    // The click lands 60 pixels left of the row's middle, moved up by the scroll value to fit the
    // viewport.
    const QPoint centre = list->rowRect(unit).center() - QPoint(60, list->verticalScrollBar()->value());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, centre);
    f.settle();
    EXPECT_EQ(f.shell->panel().id(), list->rows()[unit].key);
    ASSERT_TRUE(f.store->terminal());
    // The fixture reports no key press, so selecting by click does ask for the terminal's focus,
    // unlike climbing with an arrow key in the tree tests.
    EXPECT_TRUE(f.shell->terminalAutofocus());
    EXPECT_TRUE(list->rows()[unit].selected);
}

// A unit row keeps no tooltip of its own: the list makes it when asked, so its age is the
// age at that moment and a ticking age repaints nothing.
TEST(SidebarView, AUnitTooltipIsMadeWhenShown) {
    FixtureSidebar f;
    SidebarList* list = f.view->list();
    int unit = -1;
    for (size_t i = 0; i < list->rows().size() && unit < 0; ++i) {
        const auto& row = list->rows()[i];
        const Unit* shown = list->unitOf(static_cast<int>(i));
        // Only a unit with a since time will do, because without one there is no age that could
        // change.
        if (row.kind == SidebarRow::Kind::unit && shown && shown->since) unit = static_cast<int>(i);
    }
    ASSERT_GE(unit, 0);
    EXPECT_TRUE(list->rows()[unit].tooltip.empty());
    const QPoint centre = list->rowRect(unit).center() - QPoint(0, list->verticalScrollBar()->value());
    // The second pass comes two hours, 7200 seconds, after the first. Text kept from the first
    // pass would still show the old age and fail.
    for (double later : {0.0, 7200.0}) {
        f.clock->advance(later);
        // Sending the help event directly avoids waiting for the hover delay.
        QHelpEvent help(QEvent::ToolTip, centre, list->viewport()->mapToGlobal(centre));
        QCoreApplication::sendEvent(list->viewport(), &help);
        EXPECT_EQ(QToolTip::text().toStdString(), SidebarRows::unitTooltip(*list->unitOf(unit), f.clock->now()));
    }
    QToolTip::hideText();
}

TEST(SidebarView, KeyDebuggingSaysWhenAUnitsDetailsOpenAndClose) {
    FixtureSidebar f;
    // The log sink and the debug flag are shared by the whole process, so both are saved here and
    // put back at the end.
    const LogSink savedLog = PanelSelection::log();
    const bool savedDebug = PanelSelection::debug;
    std::vector<std::string> lines;
    // The sink writes to a local vector by reference, so it must not stay installed after this
    // test returns.
    PanelSelection::log() = [&](std::string_view line) { lines.emplace_back(line); };
    PanelSelection::debug = true;
    const auto& rows = f.view->list()->rows();
    const auto row = std::ranges::find_if(rows, [](const SidebarRow& r) { return r.kind == SidebarRow::Kind::unit; });
    ASSERT_NE(row, rows.end());
    // The key is copied because opening the details may rebuild the rows that the iterator points
    // into.
    const std::string key = row->key;
    f.shell->setDetailsRequest(RowID::fromKey(key));
    // There is no settle() before this check: the line has to be logged while the request is being
    // set.
    EXPECT_EQ(lines, (std::vector<std::string>{"Tolvane keys: details " + key + " open"}));
    const auto popovers = f.view->list()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget* w : popovers) {
        if (w->windowType() == Qt::Popup) w->close();
    }
    // Deletions asked for with deleteLater() wait for the event loop; running them now gets the
    // popover gone before the log is read.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(lines.back(), "Tolvane keys: details " + key + " closed");
    PanelSelection::log() = savedLog;
    PanelSelection::debug = savedDebug;
}

TEST(SidebarView, CommandArrowsJumpToTheFirstAndLastRow) {
    FixtureSidebar f;
    SidebarList* list = f.view->list();
    std::vector<std::string> keys;
    for (const auto& row : list->rows()) {
        // Rows without a key, such as headings or messages, cannot be selected, so the first and
        // last keys need not belong to the first and last rows.
        if (!row.key.empty()) keys.push_back(row.key);
    }
    ASSERT_GE(keys.size(), 3u);
    // On macOS Qt reports the Command key as ControlModifier, which is why the test named for
    // Command presses Control.
    QTest::keyClick(list, Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(f.shell->panel().id(), keys.back());
    QTest::keyClick(list, Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(f.shell->panel().id(), keys.front());
    QTest::keyClick(list, Qt::Key_Down, Qt::ControlModifier | Qt::ShiftModifier);  // not a jump
    EXPECT_EQ(f.shell->panel().id(), keys.front());
}

// The focused list's keys walk every selectable row as the rows stand, page rows included:
// no jump past a row, and Up, Home and Page Up as well; a page row shows its page.
TEST(SidebarView, ListKeysWalkEverySelectableRow) {
    FixtureSidebar f;
    SidebarList* list = f.view->list();
    std::vector<std::string> keys;
    for (const auto& row : list->rows()) {
        if (!row.key.empty()) keys.push_back(row.key);
    }
    ASSERT_GE(keys.size(), 5u);
    ASSERT_EQ(keys[0], "page:needs-you");
    // If the selection is missing or not in the list, this gives keys.size(), one past the last
    // index, which none of the checks on exact positions accepts.
    const auto index = [&] {
        const auto it = std::ranges::find(keys, f.shell->panel().id().value_or(""));
        return int(it - keys.begin());
    };
    // settle() runs before the position is read, so that effects which follow the selection, such
    // as the page shown, are in place too.
    const auto press = [&](Qt::Key key) {
        QTest::keyClick(list, key);
        f.settle();
        return index();
    };
    EXPECT_EQ(press(Qt::Key_Home), 0);
    EXPECT_EQ(f.shell->page(), SidebarPage::needsYou);
    EXPECT_EQ(press(Qt::Key_Down), 1);
    EXPECT_EQ(f.shell->page(), SidebarPage::moves);
    EXPECT_EQ(press(Qt::Key_Down), 2);
    EXPECT_EQ(press(Qt::Key_Down), 3);
    EXPECT_EQ(press(Qt::Key_Up), 2);
    EXPECT_EQ(f.shell->page(), SidebarPage::history);
    EXPECT_EQ(press(Qt::Key_End), int(keys.size()) - 1);
    // The keys stop at both ends and do not wrap: Down on the last row stays there, as Up on the
    // first does at the end of the test.
    EXPECT_EQ(press(Qt::Key_Down), int(keys.size()) - 1);
    const int pageUp = press(Qt::Key_PageUp);
    // From the last row, at size - 1, a single step up would land on size - 2, so only a smaller
    // index proves that more than one row was passed.
    EXPECT_LT(pageUp, int(keys.size()) - 2) << "a page is more than one row";
    EXPECT_EQ(press(Qt::Key_PageDown), int(keys.size()) - 1);
    EXPECT_EQ(press(Qt::Key_Home), 0);
    EXPECT_EQ(press(Qt::Key_Up), 0);
}

TEST(SidebarView, ChangedFrameRedrawsOnlyChangedRows) {
    FixtureSidebar f;
    const auto host = f.store->hosts().front();
    // The status is a copy; the change reaches the store only through setFrames(), as a new frame
    // would.
    HostStatus status = f.store->frames().at(host);
    (*status.units)[0].activity = (*status.units)[0].activity == "idle" ? "working" : "idle";
    auto frames = f.store->frames();
    frames[host] = status;
    f.store->setFrames(frames);
    // refresh() returns how many rows it redrew. It is called straight after the change, without
    // settle(), so that this call is the one that finds the difference.
    EXPECT_LE(f.view->refresh(), 2);
}

TEST(SidebarView, FilterFieldNarrowsAndEscapeClearsThenLeaves) {
    FixtureSidebar f;
    QLineEdit* field = f.view->filter()->field();
    field->setFocus();
    QTest::keyClicks(field, "zzz-none");
    f.settle();
    EXPECT_EQ(f.shell->filterText(), "zzz-none");
    // Searching backwards from position 0 can only match at the start, so this checks a prefix and
    // lets the message go on after it.
    EXPECT_EQ(f.titles(SidebarRow::Kind::message).back().rfind("No matches for “zzz-none”", 0), 0u);
    // The first Escape has text to clear and keeps the focus question open; the second finds the
    // field empty and gives the focus up.
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(f.shell->filterText(), "");
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_FALSE(f.shell->filterFocused());
}

TEST(SidebarView, ReconnectingShowsWhileTheFeedIsDown) {
    FixtureSidebar f;
    // isVisibleTo() asks about the notice relative to the view, so the answer does not depend on
    // whether the window itself is on screen.
    EXPECT_FALSE(f.view->reconnecting()->isVisibleTo(f.view.get()));
    Q_EMIT f.feed().upChanged(false);
    f.settle();
    EXPECT_TRUE(f.view->reconnecting()->isVisibleTo(f.view.get()));
}

// Before the feed first speaks the pages count nothing yet and nothing is reconnecting; its
// first word, even that it is down, brings the counts.
TEST(SidebarView, NoCountsAndNoReconnectingBeforeTheFeedFirstSpeaks) {
    // SidebarFixture launches the store in its constructor, so this test takes the plain store
    // fixture and a shell of its own, and launches by hand.
    testing::StoreFixture f;
    MemoryPreferences defaults;
    ShellState shell(defaults, [] { return Environment{}; });
    // The reply to "version" has to be there before launch(), which waitFor() then runs to its
    // end.
    f.runner->replies["version"] = testing::ok(testing::json(R"({"version":"1.2.0","schema":"tolvane/v1"})"));
    QCoro::waitFor(f.store->launch());
    SidebarView view(*f.store, shell);
    view.show();
    // A page row that carries no count is written as "-", so that it cannot be taken for a count
    // of 0.
    const auto counts = [&] {
        std::vector<std::string> out;
        for (const auto& row : view.list()->rows()) {
            if (row.kind == SidebarRow::Kind::page)
                out.push_back(row.trailing == SidebarRow::Trailing::count ? row.trailingText : "-");
        }
        return out;
    };
    EXPECT_EQ(counts(), (std::vector<std::string>{"-", "-", "-"}));
    EXPECT_FALSE(view.reconnecting()->isVisibleTo(&view));
    // The word here is "down", so it has to bring both the zero counts and the notice.
    Q_EMIT f.feed().upChanged(false);
    f.settle();
    EXPECT_EQ(counts(), (std::vector<std::string>{"0", "0", "0"}));
    EXPECT_TRUE(view.reconnecting()->isVisibleTo(&view));
}

TEST(SidebarView, BusyDotsBreatheOnTheSharedClockAndStaleOnesDoNot) {
    FixtureSidebar f;
    SidebarList* list = f.view->list();
    double now = 100;
    // The clock reads the local variable by reference, so adding to now moves the breath without
    // waiting.
    list->setPulseClock([&now] { return now; });
    int busy = -1;
    int quiet = -1;
    for (size_t i = 0; i < list->rows().size(); ++i) {
        const SidebarRow& row = list->rows()[i];
        // Stale glyphs are passed over, because a stale dot stands still even when its activity
        // would pulse.
        if (!row.glyph || row.glyphStale) continue;
        if (pulses(*row.glyph) && busy < 0) busy = static_cast<int>(i);
        if (!pulses(*row.glyph) && quiet < 0) quiet = static_cast<int>(i);
    }
    ASSERT_GE(busy, 0);
    ASSERT_GE(quiet, 0);
    EXPECT_TRUE(list->holdsPulseClock());
    EXPECT_DOUBLE_EQ(list->dotOpacity(busy), 1.0);
    now += 1.6;
    // 1.6 seconds take a busy dot from full to half opacity, the low turn of its breath, while a
    // quiet dot stays at 1.
    EXPECT_DOUBLE_EQ(list->dotOpacity(busy), 0.5);
    EXPECT_DOUBLE_EQ(list->dotOpacity(quiet), 1.0);
    EXPECT_GE(list->pulseTick(), 1);
    EXPECT_EQ(list->pulseTick(), 0) << "a tick that finds the breath where it was painted again";
    // Near the turn the opacity hardly moves, so a hundredth of a second gives too small a change
    // to be worth a repaint.
    now += 0.01;  // within the step at the breath's turn
    EXPECT_EQ(list->pulseTick(), 0);
    f.view->hide();
    // A hidden sidebar lets go of the shared clock, so it causes no ticks for dots that cannot be
    // seen.
    EXPECT_FALSE(list->holdsPulseClock());
}

// Each breath repaints only the dots' squares; what they leave on screen is the picture a
// whole repaint draws, and nothing outside the squares changes between breaths.
TEST(SidebarView, BreathingDotsRepaintOnlyTheirSquaresToTheWholePicture) {
    FixtureSidebar f;
    SidebarList* list = f.view->list();
    double now = 100;
    list->setPulseClock([&now] { return now; });
    const QImage before = f.view->grab().toImage();
    // 0.8 seconds is halfway to the turn, so the dots differ clearly between the two pictures.
    now += 0.8;
    const QImage after = f.view->grab().toImage();

    // This starts as the old picture and gets only the dots' squares drawn anew at the later time,
    // the way a tick would leave the screen.
    QImage patched = before;
    QRegion squares;
    for (size_t i = 0; i < list->rows().size(); ++i) {
        const SidebarRow& row = list->rows()[i];
        if (!row.glyph || row.glyphStale || !pulses(*row.glyph)) continue;
        const QRect dot = list->dotRect(static_cast<int>(i));
        // Dots scrolled out of view are left out, since a tick has nothing to repaint for them.
        if (dot.isEmpty() || dot.bottom() < 0 || dot.top() > list->viewport()->height()) continue;
        const QRect inView(list->viewport()->mapTo(f.view.get(), dot.topLeft()), dot.size());
        squares += inView;
        // The target offset is the square's own corner, because render() places the top left of
        // the region at that offset and not at its position in the widget.
        f.view->render(&patched, inView.topLeft(), QRegion(inView));
    }
    ASSERT_FALSE(squares.isEmpty());
    // A tick reports one repaint per dot in view, and the separate squares stay separate
    // rectangles in the region.
    EXPECT_EQ(list->pulseTick(), squares.rectCount());
    ASSERT_EQ(before.size(), after.size());
    int changed = 0;
    int outside = 0;
    for (int y = 0; y < after.height(); ++y) {
        for (int x = 0; x < after.width(); ++x) {
            if (before.pixel(x, y) == after.pixel(x, y)) continue;
            ++changed;
            outside += !squares.contains(QPoint(x, y));
        }
    }
    // Without this check the test would also pass if the breath had changed no pixel at all.
    EXPECT_GT(changed, 0);
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(patched, after);
}

}  // namespace
}  // namespace tolvane
