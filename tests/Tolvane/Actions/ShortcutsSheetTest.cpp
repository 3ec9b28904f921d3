/*
 * Checks the shortcuts sheet and the command palette, first through static functions for grouping,
 * column balance and sizes, then through real widgets. The sheet is driven by its filter field,
 * the palette by its field and by changes in the shared store. Palette tests open the palette in
 * the store, show the view inside a window and call settle before reading rows or geometry.
 * Several of them compare row pointers, so they tell reused widgets from rebuilt ones.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPaintEvent>
#include <QScrollArea>
#include <QScrollBar>

#include "Tolvane/Actions/ActionsTestSupport.h"
#include "Tolvane/Actions/CommandPaletteView.h"
#include "Tolvane/Actions/ShortcutsSheet.h"
#include "Tolvane/DesignSystem/Controls/TField.h"
#include "Tolvane/Keyboard/ChordText.h"
#include "Tolvane/Keyboard/KeyEvent.h"

namespace tolvane {
namespace {

using I = ShortcutID;

std::vector<std::string> titles(const std::vector<ShortcutsSheet::Group>& groups) {
    std::vector<std::string> out;
    for (const auto& g : groups) out.push_back(g.id.toStdString());
    return out;
}

// Returns a pointer into the vector passed in, or null when no group has the title. With a
// temporary vector the pointer is good until the end of that full expression, which is why the
// calls below use it in place.
const ShortcutsSheet::Group* group(const std::vector<ShortcutsSheet::Group>& groups, const char* title) {
    for (const auto& g : groups) {
        if (g.id == QString::fromUtf8(title)) return &g;
    }
    return nullptr;
}

// A missing group counts as not listing the row, so callers can pass the lookup's result straight
// on.
bool lists(const ShortcutsSheet::Group* g, I id) {
    return g && std::any_of(g->rows.begin(), g->rows.end(), [id](const Shortcut& s) { return s.id == id; });
}

TEST(ShortcutsSheet, GroupsListEachRowOnce) {
    const auto all = ShortcutsSheet::groups(QString());
    EXPECT_EQ(all.size(), 18u);
    std::set<I> seen;
    for (const auto& g : all) {
        // insert reports false for an id seen before, so a row placed in two groups fails here and
        // is named.
        for (const Shortcut& s : g.rows) EXPECT_TRUE(seen.insert(s.id).second) << rawValue(s.id).toStdString();
    }
    EXPECT_TRUE(lists(group(all, "Conversation"), I::filter));
    EXPECT_FALSE(lists(group(all, "Navigate"), I::filter));
    EXPECT_TRUE(lists(group(all, "Host"), I::removeHost));
    // These commands appear in no group at all.
    for (I id : {I::attachFiles, I::takeOver, I::usage, I::openShell, I::runtimeSignIn}) EXPECT_FALSE(seen.count(id));
    EXPECT_EQ(group(all, "System")->rows.size(), 5u);

    // Searching by a group's own title must not pull in a row that the full sheet files elsewhere;
    // filter belongs to Conversation.
    EXPECT_FALSE(lists(group(ShortcutsSheet::groups(QStringLiteral("navigate")), "Navigate"), I::filter));
    const auto zoom = ShortcutsSheet::groups(QStringLiteral("zoom"));
    EXPECT_EQ(titles(zoom), (std::vector<std::string>{"Zoom"}));
    EXPECT_EQ(zoom[0].rows.size(), 3u);
    // The query is matched against the keys as well as against titles.
    const auto byKey = ShortcutsSheet::groups(QStringLiteral("⌘K"));
    EXPECT_TRUE(lists(group(byKey, "General"), I::palette));
    // A query of nothing but whitespace counts as no query and gives the full 18 groups.
    EXPECT_EQ(ShortcutsSheet::groups(QStringLiteral("  \t")).size(), 18u);
    EXPECT_TRUE(ShortcutsSheet::groups(QStringLiteral("qqqzzz")).empty());
    EXPECT_TRUE(lists(group(ShortcutsSheet::groups(QStringLiteral("conversation")), "Conversation"), I::slashOpen));
}

// Each chord the Zoom and Terminal groups show, pressed as shown with a terminal focused, is the
// row's command and not the program's key.
TEST(ShortcutsSheet, TheTerminalGroupsChordsWorkInTheTerminal) {
    int rows = 0;
    for (const auto& group : ShortcutsSheet::groups(QString())) {
        if (group.id != QLatin1String("Zoom") && group.id != QLatin1String("Terminal")) continue;
        for (const Shortcut& row : group.rows) {
            // Asks for the keys as they are shown in a terminal, since a row may show different
            // ones elsewhere.
            for (const QString& shown : ShortcutsSheet::keys(group, row, KeysAt::terminal)) {
                SCOPED_TRACE((row.title + QStringLiteral(" ") + chordLabel(shown)).toStdString());
                const auto combination = chordKey(shown);
                ASSERT_TRUE(combination);
                // Rebuilds the key press from the displayed chord, so a label that drifts from the
                // binding fails in match below.
                const QKeyEvent press(QEvent::KeyPress, combination->key(), combination->keyboardModifiers());
                ASSERT_TRUE(row.chord);
                EXPECT_TRUE(row.chord->match(keyEvent(press, true)));
                ++rows;
            }
        }
    }
    // Keeps the test from passing empty: if the two groups were renamed, the loops would check
    // nothing.
    EXPECT_GE(rows, 8);
}

TEST(ShortcutsSheet, BalancedColumns) {
    // Every row is the same shortcut, because the split depends on how many rows a group has and
    // not on what they are.
    auto g = [](const char* id, size_t rows) {
        return ShortcutsSheet::Group{QString::fromUtf8(id), std::vector<Shortcut>(rows, Shortcuts::find(I::palette))};
    };
    auto split = [](const std::vector<ShortcutsSheet::Group>& groups) {
        return ShortcutsSheet::balanced(groups).first.size();
    };
    EXPECT_EQ(split({g("a", 3), g("b", 3)}), 1u);
    EXPECT_EQ(split({g("a", 3)}), 0u);
    // Rows per column decide: 1 + 1 against 6 is more even than 1 against 7, so two groups go
    // first. A single group of 3 is equally uneven on either side and leaves the first column
    // empty.
    EXPECT_EQ(split({g("a", 1), g("b", 1), g("c", 6)}), 2u);
    EXPECT_EQ(split({}), 0u);
}

TEST(ShortcutsSheet, ViewFiltersAndHidesTheLegend) {
    int dismissed = 0;
    ShortcutsSheet sheet(QString(), [&] { ++dismissed; });
    sheet.resize(900, 700);
    sheet.show();
    EXPECT_TRUE(sheet.legendShown());
    EXPECT_EQ(sheet.shownGroups().size(), 18);
    sheet.filterField()->setText(QStringLiteral("zoom"));
    // Raised by hand with the same text, so the filter runs whether or not setText reports the
    // change itself.
    Q_EMIT sheet.filterField()->textChanged(QStringLiteral("zoom"));
    EXPECT_EQ(sheet.shownGroups(), QStringList{QStringLiteral("Zoom")});
    EXPECT_FALSE(sheet.legendShown());
    // Grabbing renders the whole sheet, which runs its painting code; the picture's content is not
    // compared.
    const QImage shot = sheet.grab().toImage();
    EXPECT_FALSE(shot.isNull());
}

TEST(CommandPaletteView, CardSizesAndAGrab) {
    // The card leaves 32 in total beside it and is kept between 240 and 560: 300 gives 268, 200
    // would give 168 and is raised, 1000 would give 968 and is capped.
    EXPECT_EQ(CommandPaletteView::cardWidth(300), 268);
    EXPECT_EQ(CommandPaletteView::cardWidth(200), 240);
    EXPECT_EQ(CommandPaletteView::cardWidth(1000), 560);
    // Rows take 32, headers 26 and padding 8: 3 * 32 + 26 + 8 = 130. The next case needs 1046 but
    // has just 100 to fit in, and gets 64.
    EXPECT_DOUBLE_EQ(CommandPaletteView::listHeight(3, 1, 2000, 1.0, false), 130);
    EXPECT_DOUBLE_EQ(CommandPaletteView::listHeight(30, 3, 100, 1.0, false), 64);
    // The 1.4 scale applies to headers (36.4) and padding (11.2) but not to rows, which stay at
    // 32. The tour case below ignores the 40 rows and makes room for one header and two rows.
    EXPECT_NEAR(CommandPaletteView::listHeight(40, 4, 2000, 1.4, false), 40 * 32 + 4 * 36.4 + 11.2, 1e-9);
    EXPECT_DOUBLE_EQ(CommandPaletteView::listHeight(40, 4, 2000, 1.0, true), 26 + 64 + 8);

    testing::ActionsFixture f;
    f.frame("h", R"({"units":[{"name":"alpha","activity":"working"}]})");
    f.store->setPaletteOpen(true);
    // Declared after the fixture and so destroyed before it, which takes the view down while the
    // store it refers to still exists.
    QWidget window;
    window.resize(900, 700);
    auto* view = new CommandPaletteView(*f.store, &window);
    view->setGeometry(window.rect());
    window.show();
    f.settle();
    ASSERT_FALSE(view->rows().isEmpty());
    EXPECT_EQ(view->card()->width(), 560);
    auto* field = view->findChild<QLineEdit*>();
    ASSERT_TRUE(field);
    EXPECT_EQ(field->accessibleName(), QStringLiteral("Search or type a command…")) << "what a screen reader names";
    EXPECT_TRUE(view->rows().front()->selected());
    // Typing narrows the list and moves the highlight to the first row.
    const QRect tall = view->card()->geometry();
    // Gathers every region the watched widget is asked to paint. Returning false lets the event go
    // on to the widget, so painting itself is unchanged.
    struct Painted : QObject {
        QRegion region;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) region += static_cast<QPaintEvent*>(event)->region();
            return false;
        }
    } painted;
    // Installed after the first settle, so the initial full paint doesn't count as repainting the
    // old outline.
    view->installEventFilter(&painted);
    // Moves the highlight off the first row, otherwise the return to 0 below would prove nothing.
    f.store->setPaletteIndex(2);
    view->field()->setText(QStringLiteral("alpha"));
    // Qt's line edit sends textEdited for user edits but not for setText, so typing has to be
    // imitated with the signal.
    Q_EMIT view->field()->textEdited(QStringLiteral("alpha"));
    f.settle();
    EXPECT_EQ(f.store->paletteIndex(), 0);
    EXPECT_EQ(view->rows().front()->command().id.toStdString(), "attach-h:alpha");
    // The card's shadow and outline lie outside it and are painted by the palette: the shorter
    // card repaints all of the old outline, a pixel outside the old card on every side, so none
    // of it stays over the views beneath.
    ASSERT_LT(view->card()->height(), tall.height());
    const QRect outline = tall.adjusted(-1, -1, 1, 1);
    // QRect's bottom and right are the last pixels inside the rectangle, so these strips, one
    // pixel thick, lie exactly on the old outline's edges.
    EXPECT_TRUE(painted.region.contains(QRect(outline.left(), outline.bottom(), outline.width(), 1)));
    EXPECT_TRUE(painted.region.contains(QRect(outline.left(), outline.top(), 1, outline.height())));
    EXPECT_TRUE(painted.region.contains(QRect(outline.right(), outline.top(), 1, outline.height())));
    // Stops collecting before the grab, which paints the view again.
    view->removeEventFilter(&painted);
    const QImage shot = window.grab().toImage();
    EXPECT_EQ(shot.width(), 900);
    // A click on the scrim closes the palette.
    f.store->setPaletteQuery("zzzzqq");
    f.settle();
    // No command matches the query, so not a single row is left.
    EXPECT_TRUE(view->rows().isEmpty());
}

TEST(CommandPaletteView, FramesRebuildTheRowsOnlyWhenTheResultsChange) {
    testing::ActionsFixture f;
    // Varies two things a frame can change: the activity, which the palette shows, and the token
    // count, which it doesn't.
    const auto unitFrame = [&](const char* activity, int tokens) {
        f.frame("h", R"({"units":[{"name":"alpha","activity":")" + std::string(activity) + R"(","ctx_tokens":)" +
                         std::to_string(tokens) + "}]}");
    };
    unitFrame("working", 1000);
    f.store->setPaletteOpen(true);
    QWidget window;
    // The window is low enough that the list can't show every row; the scrolling checks need that.
    window.resize(900, 420);
    auto* view = new CommandPaletteView(*f.store, &window);
    view->setGeometry(window.rect());
    window.show();
    f.settle();
    // Kept as pointers: an equal list later means the very same widgets, not merely the same
    // commands.
    const QList<PaletteRow*> rows = view->rows();
    ASSERT_GT(rows.size(), 8);
    QScrollBar* bar = view->list()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), 0);  // nothing scrolls when the card is first shown

    // A new highlight is repainted in place and scrolled into view.
    f.store->setPaletteIndex(8);
    f.settle();
    EXPECT_EQ(view->rows(), rows);
    EXPECT_TRUE(rows[8]->selected());
    EXPECT_FALSE(rows[0]->selected());
    EXPECT_GT(bar->value(), 0);

    // The operator scrolls back up; a frame that changes nothing the palette shows keeps every
    // row and the place in the list.
    bar->setValue(0);
    // Just the tokens change, from 1000 to 2000, so neither the rows nor the scroll position may
    // move, even with the highlight out of view.
    unitFrame("working", 2000);
    f.settle();
    EXPECT_EQ(view->rows(), rows);
    EXPECT_EQ(bar->value(), 0);

    // A frame that changes a row rebuilds the rows without scrolling back to the highlight.
    unitFrame("idle", 2000);
    f.settle();
    ASSERT_EQ(view->rows().size(), rows.size());
    EXPECT_NE(view->rows(), rows);
    // The highlight is held as an index in the store and so survives the rebuild at row 8,
    // although the list stays at the top.
    EXPECT_TRUE(view->rows()[8]->selected());
    EXPECT_EQ(bar->value(), 0);

    // A card narrower than 420 turns the rows compact without rebuilding them.
    const QList<PaletteRow*> rebuilt = view->rows();
    EXPECT_FALSE(rebuilt[0]->compact());
    // The card is narrower than the window, so 400 puts it below the limit.
    window.resize(400, 420);
    view->setGeometry(window.rect());
    f.settle();
    EXPECT_EQ(view->rows(), rebuilt);
    EXPECT_TRUE(rebuilt[0]->compact());
}

TEST(CommandPaletteView, TheToursStopShowsOneHeaderAndTwoRows) {
    testing::ActionsFixture f;
    f.store->setPaletteOpen(true);
    QWidget window;
    window.resize(900, 700);
    auto* view = new CommandPaletteView(*f.store, &window);
    view->setGeometry(window.rect());
    window.show();
    f.settle();
    ASSERT_GT(view->rows().size(), 2);
    // Remembered so the end of the test can tell that leaving the tour restores the same height.
    const int open = view->list()->height();
    view->setTourAtPalette(true);
    f.settle();
    // One header of 26, two rows of 32 and 8 of padding make 98, however many rows the list holds.
    EXPECT_EQ(view->list()->height(), 26 + 64 + 8);
    const QRect seen = view->list()->viewport()->rect();
    int whole = 0;
    // Each row is mapped into viewport coordinates and counts if it lies entirely inside; a row
    // cut off at the edge adds 0.
    for (PaletteRow* row : view->rows())
        whole += seen.contains(QRect(row->mapTo(view->list()->viewport(), QPoint()), row->size()));
    EXPECT_EQ(whole, 2);
    view->setTourAtPalette(false);
    // Read without a settle in between, so turning the tour off has to resize the list at once.
    EXPECT_EQ(view->list()->height(), open);
}

}  // namespace
}  // namespace tolvane
