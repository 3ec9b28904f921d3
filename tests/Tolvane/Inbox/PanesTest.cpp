#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>
#include <QVBoxLayout>

#include "InboxFixture.h"
#include "Tolvane/DesignSystem/Chrome/TPopover.h"
#include "Tolvane/DesignSystem/Controls/TButton.h"
#include "Tolvane/DesignSystem/Controls/TChoiceRow.h"
#include "Tolvane/DesignSystem/Controls/TMenu.h"
#include "Tolvane/DesignSystem/Painting.h"
#include "Tolvane/DesignSystem/Surfaces/Sheet.h"
#include "Tolvane/DesignSystem/Surfaces/TIconMenu.h"
#include "Tolvane/DesignSystem/ZoomState.h"
#include "Tolvane/Hosts/RuntimeSignInView.h"
#include "Tolvane/Inbox/BringBackSheet.h"
#include "Tolvane/Inbox/CardParts.h"
#include "Tolvane/Inbox/DecisionCard.h"
#include "Tolvane/Inbox/DetailView.h"
#include "Tolvane/Inbox/DialogCard.h"
#include "Tolvane/Inbox/EvacuateBanner.h"
#include "Tolvane/Inbox/HistoryPane.h"
#include "Tolvane/Inbox/InboxCard.h"
#include "Tolvane/Inbox/LoginSignIn.h"
#include "Tolvane/Inbox/MovesPane.h"
#include "Tolvane/Inbox/NeedsYouPane.h"
#include "Tolvane/Keyboard/ShellNotifications.h"
#include "Tolvane/Sidebar/PanelNav.h"
#include "Tolvane/Store/Confirmation.h"
#include "Tolvane/Store/FilterText.h"
#include "Tolvane/Store/RuntimeSignInModel.h"

namespace tolvane {
namespace {

using namespace tolvane::testing;
using Words = std::vector<std::string>;

// The colour of a cell's mark (its first fully opaque pixel), and of its text.
std::pair<QColor, QColor> markAndText(const QTableWidget& table, int row, QIcon::Mode mode = QIcon::Normal) {
    const QTableWidgetItem* item = table.item(row, 0);
    if (!item || item->icon().isNull()) return {};
    const QImage image = item->icon().pixmap(QSize(16, 16), mode).toImage();
    QColor mark;
    for (int y = 0; y < image.height() && !mark.isValid(); ++y)
        for (int x = 0; x < image.width() && !mark.isValid(); ++x)
            if (image.pixelColor(x, y).alpha() == 255) mark = image.pixelColor(x, y);
    return {mark, item->foreground().color()};
}

Words moveIDs(const std::vector<MoveRecord>& moves) {
    Words out;
    for (const auto& m : moves) out.push_back(m.id.value_or("-"));
    return out;
}

TEST(PanelNav, MovesDeduplicatedAttentionFirstNewestFirst) {
    InboxFixture f;
    const double now = f.clock->now();
    const std::string hourAgo = std::to_string(std::int64_t(now) - 3600);
    const std::string secAgo = std::to_string(std::int64_t(now) - 1);
    f.frame("a", R"({"moves":[{"id":"m1","state":"done"},{"id":"run","updated":)" + secAgo +
                     R"(,"unit":"a:alpha","from":"a","to":"b"},{"id":"frz","state":"frozen","updated":)" + hourAgo +
                     R"(},{"state":"moving"}]})");
    f.frame(
        "b",
        R"({"moves":[{"id":"m1","state":"rolled_back","unit":"beta","from":"b","to":"c"},{"id":"run","state":"frozen"}]})");
    EXPECT_EQ(moveIDs(PanelNav::moves(*f.store, "")), (Words{"frz", "m1", "run", "-"}));
    EXPECT_EQ(PanelNav::moveCount(*f.store, ""), 2);
    EXPECT_EQ(PanelNav::moveCount(*f.store, " alpha "), 0);
    EXPECT_EQ(moveIDs(PanelNav::moves(*f.store, "C")), (Words{"m1"}));
    const auto rows = PanelNav::moveRows(*f.store, "");
    EXPECT_EQ(rows[3].id, "move-3");
}

TEST(PanelNav, MoveTexts) {
    struct Case {
        const char* json;
        std::string name, state;
    };
    const Case cases[] = {
        {R"({"unit":"a:alpha","from":"a"})", "alpha", "Moving \u00B7 moving"},
        {R"({"unit":"b:alpha","from":"a","phase":"transfer"})", "b:alpha", "Moving \u00B7 copying"},
        {R"({"state":"frozen"})", "unit", "Frozen at moving"},
        {R"({"state":"rolled_back","phase":"verify","failed_phase":"go"})", "unit", "Rolled back at handing over"},
        {R"({"state":"release_pending"})", "unit", "Cleanup pending"},
    };
    for (const Case& c : cases) {
        const MoveRecord m = *parseJSON<MoveRecord>(c.json);
        EXPECT_EQ(PanelNav::moveName(m), c.name) << c.json;
        EXPECT_EQ(PanelNav::moveState(m), c.state) << c.json;
    }
    EXPECT_EQ(PanelNav::moveUpdated(*parseJSON<MoveRecord>(R"({})"), 100), "\u2014");
    EXPECT_EQ(PanelNav::moveUpdated(*parseJSON<MoveRecord>(R"({"started":40})"), 100), "1m ago");
    EXPECT_TRUE(PanelNav::moveUpdated(*parseJSON<MoveRecord>(R"({"state":"frozen","self_heal_at":100})"), 100)
                    .starts_with("back at "));
}

// The row controls name the unit they act on, the table is named, and Ctrl+Alt+B on a frozen
// move's row (selected, or holding the focus in a row control) opens its bring-back sheet.
TEST(MovesPane, RowControlsNameTheirUnitAndCtrlAltBBringsBack) {
    InboxFixture f;
    f.frame("a", R"({"moves":[{"id":"fz","state":"frozen","unit":"a:alpha","from":"a","to":"b","updated":2},
                              {"id":"rb","state":"rolled_back","unit":"beta","from":"a","to":"b","updated":1}]})");
    MovesPane pane(*f.store, *f.shell);
    pane.resize(760, 400);
    pane.show();
    QApplication::setActiveWindow(&pane);
    f.settle();
    QTableWidget* table = pane.findChild<QTableWidget*>();
    ASSERT_TRUE(table);
    EXPECT_EQ(table->accessibleName(), "Moves");
    QStringList names;
    for (int r = 0; r < 2; ++r)
        for (QWidget* w : table->cellWidget(r, 4)->findChildren<QWidget*>())
            if (w->focusPolicy() != Qt::NoFocus) names << w->accessibleName();
    EXPECT_EQ(names, (QStringList{"Retry alpha", "Move options for alpha", "Retry beta", "Move options for beta"}));

    const auto bringBackKey = [&](QWidget* to) {
        QTest::keyClick(to, Qt::Key_B, Qt::ControlModifier | Qt::AltModifier);
        f.settle();
        const bool shown = pane.rollbackSheet() != nullptr;
        if (shown) pane.rollbackSheet()->cancel();
        f.settle();
        return shown;
    };
    table->selectRow(1);
    table->setFocus();
    EXPECT_FALSE(bringBackKey(table)) << "a rolled-back move is not brought back";
    table->selectRow(0);
    EXPECT_TRUE(bringBackKey(table));
    table->selectRow(1);
    QWidget* retryAlpha = table->cellWidget(0, 4)->findChild<TButton*>();
    retryAlpha->setFocus();
    EXPECT_TRUE(bringBackKey(retryAlpha)) << "the row of the focused control";
    EXPECT_TRUE(f.sent().empty());
}

TEST(MovesPane, RowActionsRunTheirCommands) {
    InboxFixture f;
    f.frame("a", R"({"moves":[{"id":"fz","state":"frozen","from":"a","to":"b","hint":"fix it"},
                              {"id":"rp","state":"release_pending"},{"hint":"only"}]})");
    MovesPane pane(*f.store, *f.shell);
    ASSERT_EQ(pane.rows().size(), 3u);
    QStringList titles;
    for (const auto& item : pane.menuItems(pane.rows()[0].move)) titles << item.title;
    EXPECT_EQ(titles, (QStringList{"Details", "Retry", QStringLiteral("Bring Back\u2026"), "Copy Remedy"}));
    EXPECT_EQ(pane.menuItems(pane.rows()[2].move).size(), 1u);  // no id: only the remedy

    pane.resume(pane.rows()[1].move);
    EXPECT_EQ(f.sent(), (Words{"move resume rp"}));
    EXPECT_EQ(f.runner->calls.back().host, std::nullopt);
    pane.primary(pane.rows()[0].id);
    ASSERT_TRUE(f.store->sheet());
    EXPECT_EQ(f.store->sheet()->kind(), AppSheet::Kind::details);

    // "Another Host" goes through the store's drop: the move sheet for the route, the drag over.
    f.store->beginDrag(MoveSource{"a", "other"});
    pane.moveTo(pane.rows()[0].move, "c");
    ASSERT_TRUE(f.store->sheet());
    EXPECT_EQ(f.store->sheet()->kind(), AppSheet::Kind::move);
    EXPECT_FALSE(f.store->drag());
}

// The route keeps to one line while it fits the column; narrower, the source and its arrow sit
// over the destination, and the tooltip keeps the one line.
TEST(MovesPane, RouteBreaksAfterTheArrowWhenOneLineDoesNotFit) {
    InboxFixture f;
    f.frame("build-server-west", R"({"moves":[{"id":"m","from":"build-server-west","to":"laptop-east"}]})");
    MovesPane pane(*f.store, *f.shell);
    QTableWidget* table = pane.table();
    const QString from = QString::fromStdString(f.store->label("build-server-west"));
    const QString to = QString::fromStdString(f.store->label("laptop-east"));
    const QString line = from + QStringLiteral(" \u2192 ") + to;
    table->setColumnWidth(1, 600);
    EXPECT_EQ(table->item(0, 1)->text(), line);
    table->setColumnWidth(1, 90);
    EXPECT_EQ(table->item(0, 1)->text(), from + QStringLiteral(" \u2192\n") + to);
    EXPECT_EQ(table->item(0, 1)->toolTip(), line);
    // A rebuild keeps the variant that fits.
    f.frame("build-server-west",
            R"({"moves":[{"id":"m","from":"build-server-west","to":"laptop-east","phase":"go"}]})");
    f.settle();
    EXPECT_EQ(table->item(0, 1)->text(), from + QStringLiteral(" \u2192\n") + to);

    // Exactly at the one line's width it stays on one line; a pixel less breaks it.
    const QFontMetrics metrics(table->item(0, 1)->font());
    const int width = metrics.horizontalAdvance(line);
    EXPECT_EQ(MovesPane::routeText(from, to, metrics, width), line);
    EXPECT_EQ(MovesPane::routeText(from, to, metrics, width - 1), from + QStringLiteral(" \u2192\n") + to);
}

// A rolled-back move is sent on from its options menu: "Another Host" opens the other hosts,
// its source left out; a frozen move offers to bring it back instead.
TEST(MovesPane, MoveOptionsOfferAnotherHostAsASubmenu) {
    InboxFixture f;
    f.frame("a", R"({"moves":[{"id":"rb","unit":"a:alpha","state":"rolled_back","from":"a","to":"b"},
                              {"id":"fz","state":"frozen","from":"a","to":"b"}]})");
    f.frame("b", R"({})");
    f.frame("c", R"({})");
    MovesPane pane(*f.store, *f.shell);
    const auto buttons = pane.findChildren<TIconMenu*>();
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_EQ(buttons[0]->toolTip(), "Move options");
    const auto titles = [](const QMenu& menu) {
        QStringList out;
        for (QAction* action : menu.actions()) {
            if (!action->isSeparator()) out << action->text();
        }
        return out;
    };
    const MoveRecord& rolledBack = pane.rows()[0].move.id == "rb" ? pane.rows()[0].move : pane.rows()[1].move;
    QMenu menu;
    pane.fillMoveOptions(rolledBack, menu);
    EXPECT_EQ(titles(menu), (QStringList{"Another Host", "Details"}));
    QMenu* another = menu.actions().front()->menu();
    ASSERT_NE(another, nullptr);
    EXPECT_EQ(titles(*another), (QStringList{"b", "c"}));
    another->actions().back()->trigger();
    ASSERT_TRUE(f.store->sheet());
    EXPECT_EQ(f.store->sheet()->kind(), AppSheet::Kind::move);

    const MoveRecord& frozen = pane.rows()[0].move.id == "fz" ? pane.rows()[0].move : pane.rows()[1].move;
    QMenu frozenMenu;
    pane.fillMoveOptions(frozen, frozenMenu);
    EXPECT_EQ(titles(frozenMenu), (QStringList{QStringLiteral("Bring Back\u2026"), "Details"}));
}

TEST(MovesPane, TheStateMarkAloneTakesTheStateColour) {
    InboxFixture f;
    f.frame("a", R"({"moves":[{"id":"fz","state":"frozen"},{"id":"rb","state":"rolled_back"},
                              {"id":"mv","state":"moving"}]})");
    MovesPane pane(*f.store, *f.shell);
    ASSERT_EQ(pane.rows().size(), 3u);
    const QColor text = tokenColor(P::TokenName::text);
    const std::pair<QColor, QColor> expected[] = {{tokenColor(P::TokenName::badFg), text},
                                                  {tokenColor(P::TokenName::warnFg), text},
                                                  {tokenColor(P::TokenName::text2), text}};
    for (int r = 0; r < 3; ++r) EXPECT_EQ(markAndText(*pane.table(), r), expected[r]) << pane.rows()[size_t(r)].id;
    // A selected row keeps its mark as drawn: the selection never tints it away.
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(markAndText(*pane.table(), r, QIcon::Selected), expected[r]) << pane.rows()[size_t(r)].id;
    }
}

TEST(BringBackSheet, ConfirmRollsBackOnceAndCloses) {
    InboxFixture f;
    int closed = 0;
    BringBackSheet sheet(*f.store, *parseJSON<MoveRecord>(R"({"id":"m1","from":"hostA","to":"hostB"})"),
                         [&] { ++closed; });
    EXPECT_EQ(sheet.title(), "Bring back on hostA?");
    EXPECT_EQ(sheet.actions()->primaryButton()->label(), QStringLiteral("hostB is down \u2014 bring back"));
    sheet.confirm();
    EXPECT_EQ(f.sent(), (Words{"move rollback m1 --dest-down=hostB --operator"}));
    EXPECT_EQ(f.runner->calls.back().host, std::nullopt);
    EXPECT_EQ(closed, 1);

    f.runner->calls.clear();
    BringBackSheet nowhere(*f.store, *parseJSON<MoveRecord>(R"({"id":"m2"})"), [&] { ++closed; });
    EXPECT_EQ(nowhere.title(), "Bring back on source?");
    EXPECT_FALSE(nowhere.actions()->primaryButton()->isEnabled());
    nowhere.confirm();  // no destination to declare down: closes without a command
    nowhere.cancel();
    EXPECT_TRUE(f.sent().empty());
    EXPECT_EQ(closed, 3);
}

TEST(PanelNav, PagesFilterByTheSidebarRule) {
    InboxFixture f;
    f.frame("a", R"({"history":[{"id":"h1","name":"KIRA","closed":1},{"id":"h2","name":"Straße","closed":2}]})");
    // The sidebar compares under the user's locale; the pages must agree with it word for word.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
    for (const char* filter : {"kıra", "kira", "KIRA", "straße", "STRASSE", " ra\t"}) {
        const bool sidebar = filterTextMatches({"KIRA"}, filter) || filterTextMatches({"Straße"}, filter);
        EXPECT_EQ(!PanelNav::historyRows(*f.store, filter).empty(), sidebar) << filter;
    }
    QLocale::setDefault(before);
}

TEST(HistoryPane, RowsResumeAndTwoPressForget) {
    InboxFixture f;
    f.frame("a", R"({"history":[{"id":"h1","name":"planner","closed":100},{"id":"h2","closed":300,"exit":2},
                                {"closed":200},{"id":"h3","name":"old","resumable":false}]})");
    f.frame("b", R"({"history":[{"id":"h9","name":"Planner two","closed":300}]})");
    Words ids;
    for (const auto& r : PanelNav::historyRows(*f.store, "")) ids.push_back(r.id);
    EXPECT_EQ(ids, (Words{"a:h2", "b:h9", "a:", "a:h1", "a:h3"}));
    EXPECT_EQ(PanelNav::historyRows(*f.store, " PLANNER ").size(), 2u);
    EXPECT_EQ(PanelNav::historyRows(*f.store, "a").size(), 2u);  // names only, never hosts: planner, Planner two

    HistoryPane pane(*f.store, *f.shell);
    const auto rows = pane.rows();
    // Only a failure's mark is red; every name reads in the text colour.
    const QColor text = tokenColor(P::TokenName::text);
    EXPECT_EQ(markAndText(*pane.table(), 0), std::pair(tokenColor(P::TokenName::badFg), text));
    EXPECT_EQ(markAndText(*pane.table(), 1), std::pair(tokenColor(P::TokenName::text2), text));
    pane.resume(rows[4]);  // not resumable
    pane.resume(rows[2]);  // no id
    EXPECT_TRUE(f.sent().empty());

    f.runner->replies["history resume h1"] = ok(json(R"({"unit":{"name":"x"}})"));
    pane.resume(rows[3]);
    EXPECT_EQ(f.sent(), (Words{"history resume h1"}));
    EXPECT_EQ(f.shell->panel().id(), "unit:a:x");
    EXPECT_EQ(f.store->toast()->message, "Resumed planner");  // the reply said nothing more

    f.runner->calls.clear();
    pane.forget(rows[3]);
    EXPECT_TRUE(f.sent().empty());
    EXPECT_EQ(f.store->toast()->message, "Forget planner?");
    pane.forget(rows[3]);
    EXPECT_EQ(f.sent(), (Words{"history forget h1"}));
    EXPECT_EQ(f.store->toast()->message, "Forgot planner");
    f.runner->calls.clear();
    pane.forget(rows[0]);
    f.clock->advance(5);
    pane.forget(rows[0]);  // too late: arms again
    EXPECT_TRUE(f.sent().empty());

    // Armed in the shell state: the hint names the chord, and Escape's disarm cancels it.
    ASSERT_TRUE(f.shell->armed());
    EXPECT_EQ(f.shell->armed()->id, ShortcutID::historyForget);
    EXPECT_NE(f.store->toast()->hint.value_or("").find(" again \u00B7 esc cancels"), std::string::npos);
    ShellActions::disarm(*f.store, *f.shell);
    pane.forget(rows[0]);
    EXPECT_TRUE(f.sent().empty());
}

// The row menu is the design system's menu at the pointer: Resume, then a separator and a
// destructive Forget, which arms the confirmation and closes the menu.
TEST(HistoryPane, RowMenuIsTheThemedMenuWithADestructiveForget) {
    InboxFixture f;
    f.frame("a", R"({"history":[{"id":"h1","name":"planner","closed":100}]})");
    HistoryPane pane(*f.store, *f.shell);
    pane.resize(700, 400);
    pane.show();
    QApplication::processEvents();
    QTableWidget* table = pane.table();
    const QPoint at = table->visualItemRect(table->item(0, 0)).center();
    Q_EMIT table->customContextMenuRequested(at);
    TPopover* popover = table->viewport()->findChild<TPopover*>();
    ASSERT_TRUE(popover);
    auto* menu = popover->findChild<TMenu*>(QStringLiteral("rowMenu"));
    ASSERT_TRUE(menu);
    const auto rows = menu->rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]->item().title.toStdString(), "Resume");
    EXPECT_FALSE(rows[0]->item().destructive);
    EXPECT_EQ(rows[1]->item().title.toStdString(), "Forget");
    EXPECT_TRUE(rows[1]->item().destructive);
    EXPECT_TRUE(rows[1]->item().separatorBefore);
    EXPECT_EQ(rows[1]->foregroundColor(), tokenColor(P::TokenName::badFg));
    // Opened at the pointer, below it.
    const QPoint pointer = table->viewport()->mapToGlobal(at);
    EXPECT_EQ(popover->pos().x(), pointer.x());
    EXPECT_GT(popover->pos().y(), pointer.y());
    QPointer<TPopover> open(popover);
    QTest::mouseClick(rows[1], Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(f.store->toast()->message, "Forget planner?");
    EXPECT_TRUE(!open || !open->isVisible());
}

TEST(EmptyPane, SentenceAndFirstSteps) {
    InboxFixture f;
    EmptyPane none(*f.store, {});
    EXPECT_EQ(EmptyPane::sentence(*f.store), "Set up this computer to get started.");
    EXPECT_EQ(none.buttonTitles(), (QStringList{"Set up this computer"}));
    // Machines listed but no frame yet: loading, not "caught up", and no first steps to guess at.
    f.store->setInventory({*parseJSON<InventoryHost>(R"({"id":"a","local":true})")});
    EXPECT_EQ(EmptyPane::sentence(*f.store), QStringLiteral("Loading\u2026"));
    EXPECT_TRUE(EmptyPane(*f.store, {}).buttonTitles().isEmpty());
    NeedsYouPane pane(*f.store, *f.shell);
    ASSERT_TRUE(pane.showsEmptyPane());
    f.frame("a", R"({"units":[]})");
    f.settle();
    EXPECT_TRUE(pane.showsEmptyPane());
    // The newest empty pane is the one shown; an older one may wait for its deferred delete.
    EXPECT_EQ(pane.findChildren<EmptyPane*>().back()->property("sentence").toString(), "Ready for your first agent.");
    EmptyPane ready(*f.store, {});
    EXPECT_EQ(EmptyPane::sentence(*f.store), "Ready for your first agent.");
    EXPECT_EQ(ready.buttonTitles(), (QStringList{"New", "Take the tour", QStringLiteral("Add machine\u2026")}));
    ready.press(QStringLiteral("Add machine\u2026"));
    EXPECT_EQ(f.store->sheet()->kind(), AppSheet::Kind::addHost);
    f.frame("a", R"({"units":[{"name":"u"}]})");
    EXPECT_EQ(EmptyPane::sentence(*f.store), QStringLiteral("You\u2019re all caught up."));
    EmptyPane narrow(*f.store, {});
    narrow.show();
    narrow.resize(120, 300);
    EXPECT_TRUE(narrow.stacked());
    narrow.resize(900, 300);
    EXPECT_FALSE(narrow.stacked());
}

TEST(NeedsYouPane, CardsFollowTheInboxAndTheFocusRequestIsConsumed) {
    InboxFixture f;
    f.frame("a", R"({"decisions":[{"id":"d1","question":"One?","options":["Yes"]}],
                     "units":[{"name":"u","blocked":{"kind":"permission","fingerprint":"f","options":["Ok"]}}]})");
    NeedsYouPane pane(*f.store, *f.shell);
    EXPECT_FALSE(pane.showsEmptyPane());
    ASSERT_EQ(pane.items().size(), 2u);
    ASSERT_TRUE(pane.card("decision-d1"));
    EXPECT_TRUE(pane.card("decision-d1")->current());
    EXPECT_FALSE(pane.card("dialog-a:u")->current());
    InboxCard* kept = pane.card("decision-d1");
    f.store->setFocusedDecision("nope");
    EXPECT_FALSE(f.store->focusedDecision());
    f.frame("a", R"({"decisions":[{"id":"d1","question":"One?","options":["Yes"]}]})");
    f.settle();
    EXPECT_EQ(pane.card("decision-d1"), kept);  // the card keeps its state
    EXPECT_FALSE(pane.card("dialog-a:u"));
    f.frame("a", R"({"units":[{"name":"u"}]})");
    f.settle();
    EXPECT_TRUE(pane.showsEmptyPane());
    f.store->setEvacuateOffer("Battery low");
    f.settle();
    EXPECT_FALSE(pane.showsEmptyPane());
}

std::string needsYouScrollFrame(int from, int to, int answered = -1) {
    std::string decisions;
    for (int i = from; i < to; ++i) {
        if (i == answered) continue;
        if (!decisions.empty()) decisions += ",";
        decisions += R"({"id":"d)" + std::to_string(i) + R"(","question":"Q?","created":)" + std::to_string(i) + "}";
    }
    return R"({"decisions":[)" + decisions + "]}";
}

TEST(NeedsYouPane, CardsArrivingAboveDoNotMoveTheCardsInView) {
    InboxFixture f;
    f.frame("a", needsYouScrollFrame(10, 30));
    NeedsYouPane pane(*f.store, *f.shell);
    pane.resize(700, 400);
    pane.show();
    f.settle();
    auto* scroll = pane.findChild<QScrollArea*>();
    ASSERT_TRUE(scroll);
    QScrollBar* bar = scroll->verticalScrollBar();
    const auto shownAt = [&](const std::string& id) {
        return pane.card(id)->mapTo(scroll->widget(), QPoint(0, 0)).y() - bar->value();
    };
    bar->setValue(pane.card("decision-d20")->mapTo(scroll->widget(), QPoint(0, 0)).y());
    ASSERT_GT(bar->value(), 0);
    const int before = shownAt("decision-d20");

    // Older decisions arrive (they sort first) and one above the view is answered.
    f.frame("a", needsYouScrollFrame(0, 30, 12));
    f.settle();
    ASSERT_TRUE(pane.card("decision-d0"));
    EXPECT_FALSE(pane.card("decision-d12"));
    EXPECT_EQ(shownAt("decision-d20"), before);
}

// A focused answer row deep in the list stays where it is on screen through a minute of frames
// that read the cards again (new ages, a dialog read from another source) and a card coming and
// going above it: it never drifts out of the window.
TEST(NeedsYouPane, AFocusedCardControlStaysPutThroughAMinuteOfFrames) {
    InboxFixture f;
    const auto frame = [&](int age, bool extra) {
        std::string list;
        for (int i = 0; i < 12; ++i) {
            if (i == 2 && !extra) continue;
            list += std::string(list.empty() ? "" : ",") + R"({"id":"d)" + std::to_string(i) +
                    R"(","question":"Question )" + std::to_string(i) + R"(?","options":["Yes","No"],"age_s":)" +
                    std::to_string(age) + R"(,"created":)" + std::to_string(int(f.clock->now()) - 100 + i) + "}";
        }
        return R"({"decisions":[)" + list +
               R"(],"units":[{"name":"u","blocked":{"kind":"permission","fingerprint":"f","options":["Ok","No"],)" +
               R"("source":")" + (age % 2 ? "tmux" : "screen") + R"(","since":)" +
               std::to_string(int(f.clock->now()) - age) + "}}]}";
    };
    f.frame("a", frame(0, true));
    NeedsYouPane pane(*f.store, *f.shell);
    pane.resize(700, 420);
    pane.show();
    QApplication::setActiveWindow(&pane);
    f.settle();
    auto* scroll = pane.findChild<QScrollArea*>();
    ASSERT_TRUE(scroll);
    auto* card = qobject_cast<DecisionCard*>(pane.card("decision-d9"));
    ASSERT_TRUE(card);
    scroll->ensureWidgetVisible(card->rows()[1], 0, 40);
    card->rows()[1]->setFocus(Qt::TabFocusReason);
    if (!card->rows()[1]->hasFocus()) GTEST_SKIP() << "the platform gave the row no focus";
    f.settle();
    QWidget* viewport = scroll->viewport();
    const auto shownAt = [&] { return QApplication::focusWidget()->mapTo(viewport, QPoint(0, 0)).y(); };
    const int before = shownAt();
    ASSERT_GE(before, 0);
    ASSERT_LT(before, viewport->height());
    for (int second = 5; second <= 60; second += 5) {
        f.clock->advance(5);
        f.frame("a", frame(second, second % 20 != 0));
        f.settle();
        ASSERT_TRUE(card->rows()[1]->hasFocus()) << second;
        EXPECT_EQ(shownAt(), before) << "after " << second << " s";
    }
}

// A control that takes the keys is on screen, however it got them: one below the view (the
// next card's answer after an answer, say) scrolls into it, and frames keep it there.
TEST(NeedsYouPane, AControlGivenTheKeysScrollsIntoViewAndStaysThere) {
    InboxFixture f;
    const auto frame = [&](int age) {
        std::string list;
        for (int i = 0; i < 12; ++i)
            list += std::string(list.empty() ? "" : ",") + R"({"id":"d)" + std::to_string(i) +
                    R"(","question":"Question )" + std::to_string(i) + R"(?","options":["Yes","No"],"age_s":)" +
                    std::to_string(age) + R"(,"created":)" + std::to_string(100 + i) + "}";
        return R"({"decisions":[)" + list + "]}";
    };
    f.frame("a", frame(0));
    NeedsYouPane pane(*f.store, *f.shell);
    pane.resize(700, 420);
    pane.show();
    QApplication::setActiveWindow(&pane);
    f.settle();
    auto* scroll = pane.findChild<QScrollArea*>();
    ASSERT_TRUE(scroll);
    QWidget* viewport = scroll->viewport();
    const auto inView = [&](QWidget* w) {
        const QRect r(w->mapTo(viewport, QPoint()), w->size());
        return viewport->rect().contains(r);
    };
    for (const char* id : {"decision-d9", "decision-d2", "decision-d11"}) {
        SCOPED_TRACE(id);
        auto* card = qobject_cast<DecisionCard*>(pane.card(id));
        ASSERT_TRUE(card);
        QWidget* yes = card->rows()[0];
        yes->setFocus(Qt::OtherFocusReason);
        if (!yes->hasFocus()) GTEST_SKIP() << "the platform gave the row no focus";
        f.settle();
        EXPECT_TRUE(inView(yes)) << "at y " << yes->mapTo(viewport, QPoint()).y();
        for (int second = 5; second <= 15; second += 5) {
            f.clock->advance(5);
            f.frame("a", frame(second));
            f.settle();
            ASSERT_TRUE(QApplication::focusWidget());
            EXPECT_TRUE(inView(QApplication::focusWidget())) << "after " << second << " s";
        }
    }
}

// While the app loads with the pointer resting over the list, cards that come above leave the
// list at its top; once the pointer has moved onto a card, that card is held where it is.
TEST(NeedsYouPane, OnlyAPointerMovedSinceTheListShowedHoldsACard) {
    InboxFixture f;
    f.frame("a", needsYouScrollFrame(20, 30));
    NeedsYouPane pane(*f.store, *f.shell);
    pane.setGeometry(100, 100, 700, 400);
    QCursor::setPos(pane.mapToGlobal(QPoint(200, 150)));
    pane.show();
    f.settle();
    auto* scroll = pane.findChild<QScrollArea*>();
    ASSERT_TRUE(scroll);
    QWidget* viewport = scroll->viewport();
    viewport->setAttribute(Qt::WA_UnderMouse);
    QScrollBar* bar = scroll->verticalScrollBar();

    f.frame("a", needsYouScrollFrame(15, 30));
    f.settle();
    EXPECT_EQ(bar->value(), 0) << "the resting pointer reached no card";

    QCursor::setPos(pane.mapToGlobal(QPoint(200, 160)));
    const QPoint at = viewport->mapFromGlobal(QCursor::pos());
    std::string held;
    int top = 0;
    for (const NeedsItem& item : pane.items()) {
        InboxCard* card = pane.card(item.id);
        const QRect shown(card->mapTo(viewport, QPoint(0, 0)), card->size());
        if (!shown.contains(at)) continue;
        held = item.id;
        top = shown.top();
    }
    ASSERT_FALSE(held.empty());
    f.frame("a", needsYouScrollFrame(10, 30));
    f.settle();
    EXPECT_GT(bar->value(), 0);
    EXPECT_EQ(pane.card(held)->mapTo(viewport, QPoint(0, 0)).y(), top);
    viewport->setAttribute(Qt::WA_UnderMouse, false);
}

// A card kept for a repeated frame still tells the dialog's age as it is now.
TEST(NeedsYouPane, AKeptCardsAgeFollowsTheClock) {
    InboxFixture f;
    const std::string since = std::to_string(int(f.clock->now()) - 5);
    const std::string frame =
        R"({"units":[{"name":"api","blocked":{"kind":"permission","fingerprint":"fp","since":)" + since +
        R"(,"options":["Yes","No"]}}],"decisions":[{"id":"d1","question":"Q?","created":)" + since + "}]}";
    f.frame("a", frame);
    NeedsYouPane pane(*f.store, *f.shell);
    pane.resize(700, 500);
    pane.show();
    f.settle();
    const auto said = [&](const std::string& id, const QString& age) {
        auto* card = pane.card(id);
        const QStringList texts = card ? CardParts::visibleTexts(card) : QStringList();
        return std::ranges::any_of(
            texts, [&](const QString& t) { return t.endsWith(QStringLiteral(" \u00B7 ") + age + " ago"); });
    };
    EXPECT_TRUE(said("dialog-a:api", "5s"));
    EXPECT_TRUE(said("decision-d1", "5s"));
    InboxCard* dialog = pane.card("dialog-a:api");
    const int height = dialog->height();

    f.clock->advance(3600);
    f.frame("a", frame);
    f.settle();
    EXPECT_EQ(pane.card("dialog-a:api"), dialog) << "the card is kept";
    EXPECT_EQ(dialog->height(), height);
    EXPECT_TRUE(said("dialog-a:api", "1h"));
    EXPECT_TRUE(said("decision-d1", "1h"));
}

// Frames that change nothing the inbox lists (another host's units, the health tick) leave its
// widgets alone: before, every frame replaced the evacuation banner.
TEST(NeedsYouPane, ChangesOutsideTheListKeepEveryWidget) {
    InboxFixture f;
    f.frame("a", R"({"decisions":[{"id":"d1","question":"One?"}]})");
    f.store->setEvacuateOffer("Battery low");
    NeedsYouPane pane(*f.store, *f.shell);
    f.settle();
    QPointer<EvacuateBanner> banner = pane.findChild<EvacuateBanner*>();
    QPointer<InboxCard> card = pane.card("decision-d1");
    ASSERT_TRUE(banner && card);
    for (const char* activity : {"idle", "working", "idle"}) {
        f.frame("b", R"({"units":[{"name":"u","activity":")" + std::string(activity) + R"("}]})");
        f.store->updateHealth(f.clock->now() + 1);
        f.settle();
    }
    ASSERT_TRUE(banner && card);
    EXPECT_FALSE(banner->isHidden());  // a replaced banner is hidden at once

    f.frame("a", R"({"decisions":[{"id":"d1","question":"One?"},{"id":"d2","question":"Two?"}]})");
    f.settle();
    EXPECT_EQ(pane.card("decision-d1"), card);
    EXPECT_TRUE(pane.card("decision-d2"));
}

TEST(NeedsYouPane, AKeptDialogCardFollowsWhetherItsPaneCanBeAnswered) {
    InboxFixture f;
    const auto pane = [](std::string_view adoptable) {
        return R"({"other":[{"id":"p1","runtime":"claude",)" + std::string(adoptable) +
               R"j("blocked":{"kind":"permission","fingerprint":"f","options":["No","Ok (recommended)"]}}]})j";
    };
    f.frame("a", pane(""));
    NeedsYouPane page(*f.store, *f.shell);
    auto* card = qobject_cast<DialogCard*>(page.card("dialog-a:p1"));
    ASSERT_TRUE(card);
    EXPECT_TRUE(card->rows().empty());
    f.frame("a", pane(R"("adoptable":{"in_place":true},)"));
    f.settle();
    ASSERT_EQ(page.card("dialog-a:p1"), card);
    EXPECT_EQ(card->rows().size(), 2u);
    EXPECT_EQ(card->selected(), 1);  // the choices start at the recommended one
    f.frame("a", pane(R"("adoptable":{"in_place":false},)"));
    f.settle();
    EXPECT_TRUE(card->rows().empty());
}

TEST(DetailView, FollowsTheSidebarPageWhateverIsSelected) {
    InboxFixture f;
    DetailView view(*f.store, *f.shell);
    EXPECT_EQ(view.shownRoute(), DetailView::Route::needsYou);
    f.shell->setPage(SidebarPage::history);
    EXPECT_EQ(view.shownRoute(), DetailView::Route::history);
    QWidget* history = view.pane();
    // A selected unit or a pending session is the root view's to show: the page stays.
    f.store->setTerminal(TermTarget{"a", "u", "u", false});
    f.store->setPendingSession(std::make_shared<SessionLaunch>());
    EXPECT_EQ(view.shownRoute(), DetailView::Route::history);
    EXPECT_EQ(view.pane(), history);
    f.shell->setPage(SidebarPage::moves);
    EXPECT_EQ(view.shownRoute(), DetailView::Route::moves);
}

// A decision whose unit is moving: an answer to it is queued until the move ends.
void frameMovingDecision(InboxFixture& f) {
    f.frame("studio", R"j({"decisions":[{"id":"d5","status":"moving","moving_to":"box-a",
        "asker":{"unit":"ui-polish"},
        "question":"Keep the old button styles behind a feature flag, or remove them outright?",
        "recommendation":"Keep behind a flag","options":["Keep behind a flag","Remove them","Ask design"]}]})j");
}

// Answering a decision whose unit is moving queues the answer: the card gains its queued line
// and grows by it, its choices keep their full height and whole labels.
TEST(NeedsYouPane, AQueuedAnswerKeepsTheChoicesWhole) {
    const int level = ZoomState::shared().level();
    for (const int zoom : {0, 4}) {
        for (const int width : {720, 460}) {
            SCOPED_TRACE(::testing::Message() << "zoom " << zoom << " width " << width);
            ZoomState::shared().set(zoom);
            InboxFixture f;
            frameMovingDecision(f);
            NeedsYouPane pane(*f.store, *f.shell);
            pane.resize(width, 640);
            pane.show();
            f.settle();
            auto* card = qobject_cast<DecisionCard*>(pane.card("decision-d5"));
            ASSERT_TRUE(card);
            // Just tall enough: the queued line then brings in the scroll bar, which narrows the cards.
            auto* scroll = pane.findChild<QScrollArea*>();
            ASSERT_TRUE(scroll);
            const int spare =
                scroll->viewport()->height() - card->mapTo(scroll->widget(), QPoint(0, card->height())).y();
            pane.resize(width, pane.height() - spare + 24);
            f.settle();
            ASSERT_FALSE(scroll->verticalScrollBar()->isVisible());
            const auto whole = [&] {
                for (TChoiceRow* row : card->rows())
                    EXPECT_GE(row->height(), row->heightForWidth(row->width())) << row->accessibleName().toStdString();
                for (TButton* button : card->findChildren<TButton*>())
                    if (button->isVisible()) {
                        EXPECT_GE(button->height(), button->sizeHint().height()) << button->label().toStdString();
                    }
            };
            whole();
            card->acceptRecommendation();
            f.settle();
            ASSERT_EQ(f.store->answers().items().size(), 1u);
            ASSERT_TRUE(card->texts().contains(QStringLiteral("Queued \u00B7 sent when the move finishes")));
            whole();
            EXPECT_TRUE(scroll->verticalScrollBar()->isVisible());
            const QString out = QString::fromUtf8(qgetenv("TOLVANE_GRAB_DIR"));
            if (!out.isEmpty()) pane.grab().save(out + QStringLiteral("/queued-answer-%1-%2.png").arg(zoom).arg(width));
        }
    }
    ZoomState::shared().set(level);
}

// Where each card lies in the view and how tall it is, and the scroll place.
std::map<std::string, std::pair<int, int>> cardsInView(const NeedsYouPane& pane) {
    std::map<std::string, std::pair<int, int>> out;
    auto* scroll = pane.findChild<QScrollArea*>();
    for (const NeedsItem& item : pane.items())
        if (InboxCard* card = pane.card(item.id))
            out[item.id] = {card->mapTo(scroll->viewport(), QPoint(0, 0)).y(), card->height()};
    out["scroll"] = {scroll->verticalScrollBar()->value(), 0};
    return out;
}

// Delivers what a frame or a status poll queued for these views, then only the layout passes
// that follow: what a card shows for a moment before the next turn is caught too.
void deliverThenLayOut(std::initializer_list<QObject*> receivers) {
    for (QObject* receiver : receivers) QCoreApplication::sendPostedEvents(receiver, QEvent::MetaCall);
    for (int i = 0; i < 6; ++i) QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

// A sign-in that waits for its code above the view, permission prompts in view: neither
// frames nor the sign-in's status polls move a card, in view or above it.
TEST(NeedsYouPane, FramesAndSignInPollsMoveNothing) {
    InboxFixture f;
    const auto frame = [&](std::string_view loginText) {
        std::string units = R"({"name":"ci","runtime":"claude","blocked":{"kind":"login","fingerprint":"fl","since":1,
                                "text":")" +
                            std::string(loginText) + R"("}})";
        for (int i = 0; i < 6; ++i)
            units += R"(,{"name":"p)" + std::to_string(i) + R"(","blocked":{"kind":"permission","text":"Edit?",
                      "fingerprint":"f)" +
                     std::to_string(i) + R"(","since":)" + std::to_string(10 + i) + R"(,"options":["Yes","No"]}})";
        f.frame("a", R"({"units":[)" + units + "]}");
    };
    const std::string waiting = R"({"state":"waiting","attempt":"A","manual_code":true,"device_code":"ABCD-1234",
                                    "url":"https://auth.example/sign-in"})";
    f.runner->replies["runtimes sign-in claude"] = ok(json(waiting));
    f.runner->replies["runtimes sign-in-status claude"] = ok(json(waiting));
    frame("Sign in to continue");
    NeedsYouPane pane(*f.store, *f.shell);
    pane.resize(700, 420);
    pane.show();
    f.settle();
    auto login = f.store->runtimeSignIn("a", "claude");
    QCoro::waitFor(login->start(f.runner, false));
    f.settle();
    auto* card = qobject_cast<DialogCard*>(pane.card("dialog-a:ci"));
    ASSERT_TRUE(card && card->signIn() && card->signIn()->row());
    RuntimeSignInView* row = card->signIn()->row();
    ASSERT_TRUE(row->returnCodeField());
    auto* scroll = pane.findChild<QScrollArea*>();
    scroll->verticalScrollBar()->setValue(pane.card("dialog-a:p2")->mapTo(scroll->widget(), QPoint(0, 0)).y());
    ASSERT_GT(scroll->verticalScrollBar()->value(), 0);
    const auto before = cardsInView(pane);

    struct Step {
        const char* what;
        std::function<void()> act;
    };
    const std::vector<Step> steps{
        {"the same frame", [&] { frame("Sign in to continue"); }},
        {"another host's frame", [&] { f.frame("b", R"({"units":[{"name":"x","activity":"working"}]})"); }},
        {"the prompt's text", [&] { frame("Sign in to go on"); }},
        {"a status poll", [&] { f.clock->advance(2); }},
        {"the sign-in row told of a change", [&] { Q_EMIT login->changed(); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        deliverThenLayOut({&pane, row});
        EXPECT_EQ(cardsInView(pane), before);
        f.settle();
        EXPECT_EQ(cardsInView(pane), before);
        EXPECT_EQ(pane.card("dialog-a:ci"), card);
        EXPECT_EQ(card->signIn()->row(), row);
    }
}

// Rows arriving above the view leave the row in view where it was, in both tables.
TEST(InboxTables, RowsArrivingAboveKeepTheRowInView) {
    const auto moves = [](int from, int to) {
        std::string list;
        for (int i = from; i < to; ++i)
            list += std::string(list.empty() ? "" : ",") + R"({"id":"m)" + std::to_string(i) +
                    R"(","state":"frozen","unit":"u","from":"a","to":"b","updated":)" + std::to_string(1000 - i) + "}";
        return R"({"moves":[)" + list + "]}";
    };
    const auto history = [](int from, int to) {
        std::string list;
        for (int i = from; i < to; ++i)
            list += std::string(list.empty() ? "" : ",") + R"({"id":"m)" + std::to_string(i) + R"(","name":"s)" +
                    std::to_string(i) + R"(","closed":)" + std::to_string(1000 - i) + "}";
        return R"({"history":[)" + list + "]}";
    };
    struct Case {
        const char* page;
        std::function<std::string(int, int)> frame;
        std::function<QWidget*(InboxFixture&)> make;
    };
    const std::vector<Case> cases{
        {"moves", moves, [](InboxFixture& f) { return new MovesPane(*f.store, *f.shell); }},
        {"history", history, [](InboxFixture& f) { return new HistoryPane(*f.store, *f.shell); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        InboxFixture f;
        f.frame("a", c.frame(0, 30));
        std::unique_ptr<QWidget> pane(c.make(f));
        pane->resize(760, 420);
        pane->show();
        f.settle();
        auto* table = pane->findChild<QTableWidget*>();
        ASSERT_TRUE(table);
        table->scrollToItem(table->item(20, 0), QAbstractItemView::PositionAtTop);
        const auto firstInView = [&] {
            const int row = table->rowAt(0);
            return row < 0 ? QString() : table->item(row, 0)->text() + "@" + QString::number(row);
        };
        const int top = table->rowAt(0);
        ASSERT_GT(top, 0);
        const QString name = table->item(top, 0)->text();
        // Newer rows sort first.
        f.frame("a", c.frame(-5, 30));
        f.settle();
        EXPECT_EQ(table->rowCount(), 35);
        EXPECT_EQ(table->item(table->rowAt(0), 0)->text(), name) << firstInView().toStdString();
        // The same frame again moves nothing.
        const int value = table->verticalScrollBar()->value();
        f.frame("a", c.frame(-5, 30));
        f.settle();
        EXPECT_EQ(table->verticalScrollBar()->value(), value);
    }
}

// A frame that brings a row above the selected one or takes one away keeps the selection, the
// focused row button and what Return acts on with the row the user chose; a chosen row that
// goes leaves nothing selected for Return, and is selected again when it comes back.
TEST(InboxTables, SelectionAndFocusFollowTheRowNotItsNumber) {
    struct Case {
        const char* page;
        std::function<std::string(const std::vector<int>&)> frame;  // rows by number, newest first
        std::function<QWidget*(InboxFixture&)> make;
        std::function<std::string(InboxFixture&)> returned;  // what Return on the selection did
    };
    const auto moves = [](const std::vector<int>& ids) {
        std::string list;
        for (int i : ids)
            list += std::string(list.empty() ? "" : ",") + R"({"id":"m)" + std::to_string(i) +
                    R"(","state":"frozen","unit":"u)" + std::to_string(i) + R"(","from":"a","to":"b","updated":)" +
                    std::to_string(100 - i) + "}";
        return R"({"moves":[)" + list + "]}";
    };
    const auto history = [](const std::vector<int>& ids) {
        std::string list;
        for (int i : ids)
            list += std::string(list.empty() ? "" : ",") + R"({"id":"m)" + std::to_string(i) + R"(","name":"s)" +
                    std::to_string(i) + R"(","closed":)" + std::to_string(100 - i) + "}";
        return R"({"history":[)" + list + "]}";
    };
    const std::vector<Case> cases{
        {"moves", moves, [](InboxFixture& f) { return new MovesPane(*f.store, *f.shell); },
         [](InboxFixture& f) {
             const auto sheet = f.store->sheet();
             f.store->setSheet(std::nullopt);
             return sheet ? sheet->host() : std::string();
         }},
        {"history", history, [](InboxFixture& f) { return new HistoryPane(*f.store, *f.shell); },
         [](InboxFixture& f) {
             const auto sent = f.sent();
             f.runner->calls.clear();
             return sent.empty() ? std::string() : sent.back();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        InboxFixture f;
        f.frame("a", c.frame({1, 2, 3}));
        std::unique_ptr<QWidget> pane(c.make(f));
        pane->resize(760, 420);
        pane->show();
        QApplication::setActiveWindow(pane.get());
        f.settle();
        auto* table = pane->findChild<QTableWidget*>();
        ASSERT_TRUE(table);
        const auto selectedName = [&] {
            const auto rows = table->selectionModel()->selectedRows();
            return rows.isEmpty() ? QString() : table->item(rows.front().row(), 0)->text();
        };
        const auto pressReturn = [&] {
            table->setFocus();
            QTest::keyClick(table, Qt::Key_Return);
            f.settle();
            return c.returned(f);
        };
        table->selectRow(1);
        const QString chosen = selectedName();
        ASSERT_FALSE(chosen.isEmpty());
        QWidget* button = table->cellWidget(1, table->columnCount() - 1)->findChild<TButton*>();
        ASSERT_TRUE(button);
        button->setFocus();
        ASSERT_TRUE(button->hasFocus());

        // A row comes above: the chosen one is now the third.
        f.frame("a", c.frame({0, 1, 2, 3}));
        f.settle();
        EXPECT_EQ(selectedName(), chosen);
        EXPECT_TRUE(button->hasFocus()) << "the focused row button is kept";
        EXPECT_EQ(table->cellWidget(2, table->columnCount() - 1)->findChild<TButton*>(), button);
        const std::string first = pressReturn();
        EXPECT_NE(first.find("m2"), std::string::npos) << first;

        // A row above goes.
        button->setFocus();
        f.frame("a", c.frame({1, 2, 3}));
        f.settle();
        EXPECT_EQ(selectedName(), chosen);
        EXPECT_TRUE(button->hasFocus());

        // The chosen row goes: nothing is selected and Return does nothing.
        f.frame("a", c.frame({0, 1, 3}));
        f.settle();
        EXPECT_TRUE(selectedName().isEmpty());
        EXPECT_EQ(pressReturn(), "");
        // It comes back, selected again.
        f.frame("a", c.frame({0, 1, 2, 3}));
        f.settle();
        EXPECT_EQ(selectedName(), chosen);
    }
}

// History with two rows, "planner" and "old", shown.
std::unique_ptr<HistoryPane> shownHistory(InboxFixture& f) {
    f.frame("a", R"({"history":[{"id":"h1","name":"planner","closed":100},{"id":"h2","name":"old","closed":50}]})");
    auto pane = std::make_unique<HistoryPane>(*f.store, *f.shell);
    pane->resize(700, 400);
    pane->show();
    f.settle();
    return pane;
}

// Rows are chosen whole: Tab leaves the table for a row's controls rather than stepping
// through the cells of the selected row.
TEST(InboxTables, TabLeavesTheTable) {
    InboxFixture f;
    const auto pane = shownHistory(f);
    QApplication::setActiveWindow(pane.get());
    f.settle();
    QTableWidget* table = pane->table();
    table->selectRow(0);
    table->setFocus();
    ASSERT_TRUE(table->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_FALSE(table->hasFocus());
    EXPECT_EQ(table->selectionModel()->selectedRows().size(), 1);
}

// Tab from the selected row reaches that row's buttons first, whichever row was made first,
// and each button names the session it acts on.
TEST(HistoryPane, TabFromTheSelectedRowReachesItsOwnButtons) {
    InboxFixture f;
    const auto pane = shownHistory(f);
    QApplication::setActiveWindow(pane.get());
    f.settle();
    QTableWidget* table = pane->table();
    for (int row : {1, 0}) {
        table->selectRow(row);
        table->setFocus();
        ASSERT_TRUE(table->hasFocus());
        const QString session = table->item(row, 0)->text();
        std::vector<QString> names;
        for (int i = 0; i < 2; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            names.push_back(QApplication::focusWidget()->accessibleName());
        }
        EXPECT_EQ(names, (std::vector<QString>{"Resume " + session, "Forget " + session}));
    }
}

// A frame that only reads the cards again (a decision's new age_s, a prompt read from another
// source or with a new since) rebuilds neither card: the answer row under the keys stays.
TEST(NeedsYouPane, AFrameThatOnlyReadsTheCardsAgainKeepsTheirControls) {
    InboxFixture f;
    const auto frame = [](int age, const char* source, int since) {
        return std::string(R"({"decisions":[{"id":"d1","question":"Ship?","options":["Yes","No"],"age_s":)") +
               std::to_string(age) + R"(}],"units":[{"name":"u","blocked":{"kind":"permission","fingerprint":"f",)" +
               R"("options":["Ok","No"],"source":")" + source + R"(","since":)" + std::to_string(since) + "}}]}";
    };
    f.frame("a", frame(1, "screen", 100));
    NeedsYouPane pane(*f.store, *f.shell);
    pane.resize(760, 900);
    pane.show();
    QApplication::setActiveWindow(&pane);
    f.settle();
    auto* decision = qobject_cast<DecisionCard*>(pane.card("decision-d1"));
    auto* dialog = qobject_cast<DialogCard*>(pane.card("dialog-a:u"));
    ASSERT_TRUE(decision && dialog);
    const std::vector<TChoiceRow*> decisionRows = decision->rows(), dialogRows = dialog->rows();
    dialogRows[1]->setFocus(Qt::TabFocusReason);
    if (!dialogRows[1]->hasFocus()) GTEST_SKIP() << "the platform gave the row no focus";
    f.clock->advance(5);
    f.frame("a", frame(6, "tmux", 101));
    f.settle();
    EXPECT_EQ(decision->rows(), decisionRows);
    EXPECT_EQ(dialog->rows(), dialogRows);
    EXPECT_TRUE(dialogRows[1]->hasFocus());
}

// The Needs You page in a window of its own, below a field that held the keys before it.
struct NeedsYouWindow {
    QWidget window;
    QLineEdit* before;
    NeedsYouPane* pane;
    explicit NeedsYouWindow(InboxFixture& f) {
        auto* column = new QVBoxLayout(&window);
        before = new QLineEdit(&window);
        column->addWidget(before);
        pane = new NeedsYouPane(*f.store, *f.shell, {}, &window);
        column->addWidget(pane);
        window.resize(760, 900);
        window.show();
        QApplication::setActiveWindow(&window);
    }
};

// Cards made later are not reached last: Tab walks the cards in screen order. When the card
// that holds the keys is answered away, the card now in its place takes them on its selected
// answer; with no card left they go back where they were before the page.
TEST(NeedsYouPane, TabFollowsTheScreenAndAnAnsweredCardHandsTheKeysOn) {
    InboxFixture f;
    const auto unit = [](const std::string& name, int since) {
        return R"({"name":")" + name + R"(","blocked":{"kind":"permission","fingerprint":"f)" + name + R"(","since":)" +
               std::to_string(since) + R"(,"options":["Yes","No"]}})";
    };
    const auto units = [](const std::string& list) { return R"({"units":[)" + list + "]}"; };
    f.frame("a", units(unit("late", 200)));
    NeedsYouWindow shown(f);
    QWidget& window = shown.window;
    QLineEdit* before = shown.before;
    NeedsYouPane* pane = shown.pane;
    before->setFocus();
    if (!before->hasFocus()) GTEST_SKIP() << "the platform gave the field no focus";
    f.frame("a", units(unit("early", 100) + "," + unit("late", 200)));
    f.settle();
    auto* early = qobject_cast<DialogCard*>(pane->card("dialog-a:early"));
    auto* late = qobject_cast<DialogCard*>(pane->card("dialog-a:late"));
    ASSERT_TRUE(early && late);
    ASSERT_LT(early->mapTo(&window, QPoint()).y(), late->mapTo(&window, QPoint()).y());

    std::vector<QWidget*> reached;
    for (int i = 0; i < 30; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* now = QApplication::focusWidget();
        if (now == before) break;
        for (QWidget* card : {static_cast<QWidget*>(early), static_cast<QWidget*>(late)}) {
            if (card->isAncestorOf(now) && (reached.empty() || reached.back() != card)) reached.push_back(card);
        }
    }
    EXPECT_EQ(reached, (std::vector<QWidget*>{early, late}));

    early->rows()[1]->setFocus(Qt::TabFocusReason);
    f.frame("a", units(unit("late", 200)));
    f.settle();
    // On the answer it had selected (the Tab walk above left it on its last row).
    EXPECT_EQ(QApplication::focusWidget(), late->rows()[size_t(late->selected())]);
    f.frame("a", units(R"({"name":"late"})"));
    f.settle();
    EXPECT_EQ(QApplication::focusWidget(), before);
}

// Escape in a card's answer field folds it away, its text kept, and gives the keys back to the
// "Reply…" that opened it; the page and the card stay.
TEST(NeedsYouPane, EscapeClosesTheAnswerField) {
    InboxFixture f;
    f.frame("a", R"({"decisions":[{"id":"d1","question":"Ship it?","options":["Yes","No"]}]})");
    NeedsYouWindow shown(f);
    f.settle();
    auto* card = qobject_cast<DecisionCard*>(shown.pane->card("decision-d1"));
    ASSERT_TRUE(card);
    card->openReply();
    f.settle();
    ASSERT_TRUE(card->replyField());
    ASSERT_EQ(QApplication::focusWidget(), card->replyField()->lineEdit());
    for (const char c : std::string_view("maybe")) QTest::keyClick(shown.window.windowHandle(), c);
    QTest::keyClick(shown.window.windowHandle(), Qt::Key_Escape);
    f.settle();
    EXPECT_FALSE(card->replyField()->isVisible());
    ASSERT_TRUE(QApplication::focusWidget());
    EXPECT_TRUE(card->isAncestorOf(QApplication::focusWidget()));
    EXPECT_EQ(QApplication::focusWidget()->accessibleName(), QStringLiteral("Reply\u2026"));
    EXPECT_EQ(card->replyText(), "maybe");
    EXPECT_EQ(shown.pane->card("decision-d1"), card);
}

// A decision answered by keys (Space on its recommendation) keeps the keys on its card while the
// answer is on its way, with its controls disabled, and hands them to the card now in its place
// once a frame drops it; the next Tab goes on from there, never from the window's first stop.
TEST(NeedsYouPane, AnAnswerGivenByKeysKeepsTheKeysOnTheCards) {
    InboxFixture f;
    const auto decisions = [](const std::vector<std::string>& ids) {
        std::string list;
        for (const auto& id : ids)
            list += std::string(list.empty() ? "" : ",") + R"({"id":")" + id + R"(","question":")" + id +
                    R"(?","recommendation":"Apply now","options":["Apply now","Later"],"created":)" +
                    std::to_string(id.back() - '0') + "}";
        return R"({"decisions":[)" + list + "]}";
    };
    f.frame("a", decisions({"d1", "d2"}));
    NeedsYouWindow shown(f);
    NeedsYouPane* pane = shown.pane;
    f.settle();
    auto* first = qobject_cast<DecisionCard*>(pane->card("decision-d1"));
    auto* second = qobject_cast<DecisionCard*>(pane->card("decision-d2"));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->accessibleName(), "d1?");
    first->rows()[0]->setFocus(Qt::TabFocusReason);
    if (!first->rows()[0]->hasFocus()) GTEST_SKIP() << "the platform gave the row no focus";

    f.runner->held.insert("answer d1 --accept --operator");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    f.settle();
    ASSERT_TRUE(first->busy());
    EXPECT_EQ(QApplication::focusWidget(), first) << "the waiting card holds the keys";
    f.runner->release("answer d1 --accept --operator", ok());
    f.settle();
    EXPECT_EQ(QApplication::focusWidget(), first->rows()[0]) << "back on its answer once it waits no more";

    f.frame("a", decisions({"d2"}));
    f.settle();
    EXPECT_EQ(QApplication::focusWidget(), second->rows()[0]);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_TRUE(second->isAncestorOf(QApplication::focusWidget()));
}

// The row whose Forget held the keys goes: the keys go to the table, on the row now in its
// place (current, not chosen: Return does nothing there), never to another row's Forget; with no
// row left, to the sidebar list.
TEST(HistoryPane, AForgottenRowHandsTheKeysToTheRowInItsPlace) {
    InboxFixture f;
    const auto pane = shownHistory(f);
    QApplication::setActiveWindow(pane.get());
    f.settle();
    QTableWidget* table = pane->table();
    EXPECT_EQ(table->accessibleName(), "History");
    TButton* forget = nullptr;
    for (auto* b : table->cellWidget(0, 3)->findChildren<TButton*>())
        if (b->accessibleName() == "Forget planner") forget = b;
    ASSERT_TRUE(forget);
    forget->setFocus(Qt::TabFocusReason);
    if (!forget->hasFocus()) GTEST_SKIP() << "the platform gave the button no focus";
    QTest::keyClick(forget, Qt::Key_Space);
    QTest::keyClick(forget, Qt::Key_Space);
    EXPECT_EQ(f.sent(), (Words{"history forget h1"}));

    // On the way the keys touch no other control: another row's Forget would take the next Space.
    std::vector<std::string> passed;
    auto watch = QObject::connect(qApp, &QApplication::focusChanged, pane.get(), [&](QWidget*, QWidget* now) {
        if (now) passed.push_back(now->metaObject()->className() + (" " + now->accessibleName().toStdString()));
    });
    f.frame("a", R"({"history":[{"id":"h2","name":"old","closed":50}]})");
    f.settle();
    QObject::disconnect(watch);
    EXPECT_EQ(QApplication::focusWidget(), table);
    EXPECT_EQ(passed, std::vector<std::string>{std::string(table->metaObject()->className()) + " History"});
    EXPECT_EQ(table->currentIndex().row(), 0);
    EXPECT_TRUE(table->selectionModel()->selectedRows().isEmpty());
    f.frame("a", R"({"history":[{"id":"h2","name":"old","closed":50}]})");
    f.settle();
    EXPECT_EQ(table->currentIndex().row(), 0) << "a frame keeps the row handed the keys";

    int toList = 0;
    QObject::connect(&ShellNotifications::shared(), &ShellNotifications::tolvaneFocusList, pane.get(),
                     [&] { ++toList; });
    TButton* last = table->cellWidget(0, 3)->findChildren<TButton*>().back();
    last->setFocus(Qt::TabFocusReason);
    f.frame("a", R"({"history":[]})");
    f.settle();
    EXPECT_EQ(toList, 1);
}

// Ctrl+Backspace on a History row arms Forget as its button does; a second press forgets.
TEST(HistoryPane, ControlBackspaceOnARowArmsForget) {
    InboxFixture f;
    const auto shown = shownHistory(f);
    HistoryPane& pane = *shown;
    QTest::keyClick(pane.table(), Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_FALSE(f.store->toast()) << "no row selected";
    pane.table()->selectRow(1);
    QTest::keyClick(pane.table(), Qt::Key_Backspace, Qt::ControlModifier);
    ASSERT_TRUE(f.store->toast());
    EXPECT_EQ(f.store->toast()->message, "Forget old?");
    EXPECT_TRUE(f.sent().empty());
    QTest::keyClick(pane.table(), Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_EQ(f.sent(), (Words{"history forget h2"}));
}

// A row's "Move options" menu stays open across frames that keep its move, also when rows
// arrive above it; it closes when the move goes.
TEST(MovesPane, AnOpenRowMenuOutlivesFramesThatKeepItsMove) {
    InboxFixture f;
    const auto frame = [&](std::vector<std::string> ids) {
        std::string list;
        int updated = 100;
        for (const auto& id : ids)
            list += std::string(list.empty() ? "" : ",") + R"({"id":")" + id +
                    R"(","state":"frozen","unit":"u","from":"a","to":"b","updated":)" + std::to_string(updated--) + "}";
        f.frame("a", R"({"moves":[)" + list + "]}");
    };
    frame({"m1", "m2"});
    MovesPane pane(*f.store, *f.shell);
    pane.resize(760, 420);
    pane.show();
    f.settle();
    QWidget* cell = pane.table()->cellWidget(1, 4);
    ASSERT_TRUE(cell);
    auto* options = cell->findChild<TIconMenu*>();
    ASSERT_TRUE(options);
    options->accessiblePress();
    QPointer<QMenu> menu = options->menu();
    ASSERT_TRUE(menu && menu->isVisible());

    frame({"m1", "m2"});
    f.settle();
    EXPECT_TRUE(menu && menu->isVisible());
    EXPECT_EQ(pane.table()->cellWidget(1, 4), cell);  // an unchanged row keeps its controls

    frame({"m0", "m1", "m2"});  // m0 is newer: it comes first
    f.settle();
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->isVisible());
    QStringList titles;
    for (QAction* action : menu->actions()) titles << action->text();
    EXPECT_TRUE(titles.contains(QStringLiteral("Bring Back\u2026")));

    frame({"m0", "m1"});
    f.settle();
    EXPECT_TRUE(!menu || !menu->isVisible());
}

// Widening, zooming in and narrowing again with a queued answer lays the page out each time:
// the card's choices keep their full height.
TEST(NeedsYouPane, WidthAndZoomChangesLayThePageOutAgain) {
    const int level = ZoomState::shared().level();
    InboxFixture f;
    frameMovingDecision(f);
    NeedsYouPane pane(*f.store, *f.shell);
    pane.resize(900, 640);
    pane.show();
    f.settle();
    auto* card = qobject_cast<DecisionCard*>(pane.card("decision-d5"));
    ASSERT_TRUE(card);
    card->acceptRecommendation();
    f.settle();
    ASSERT_EQ(f.store->answers().items().size(), 1u);
    struct Step {
        int width;
        int zoom;
    };
    for (const Step step : {Step{1280, 0}, Step{1280, 4}, Step{900, 4}, Step{900, 0}}) {
        SCOPED_TRACE(::testing::Message() << "width " << step.width << " zoom " << step.zoom);
        ZoomState::shared().set(step.zoom);
        pane.resize(step.width, 640);
        f.settle();
        ASSERT_FALSE(card->rows().empty());
        for (TChoiceRow* row : card->rows()) {
            EXPECT_GE(row->height(), row->heightForWidth(row->width())) << row->accessibleName().toStdString();
            EXPECT_TRUE(row->isVisible());
        }
        EXPECT_GE(card->height(), card->minimumSizeHint().height());
    }
    ZoomState::shared().set(level);
}

TEST(NeedsYouPane, GrabOfTheFixtureInbox) {
    InboxFixture f;
    f.frame("mac2", R"j({"label":"Studio","decisions":[
        {"id":"d1","question":"Deploy the release branch?","options":["Yes, deploy","No","Later"],"recommendation":"yes",
         "asker":{"unit":"planner"}}],
        "units":[{"name":"coder","blocked":{"kind":"permission","text":"Allow edit of main.cpp?","fingerprint":"f",
                  "options":["Yes","Yes, always (recommended)","No"]}}]})j");
    NeedsYouPane pane(*f.store, *f.shell);
    pane.resize(720, 640);
    pane.show();
    f.settle();
    const QImage image = pane.grab().toImage();
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(720, 640) * image.devicePixelRatio());
    const QString out = QString::fromUtf8(qgetenv("TOLVANE_GRAB_DIR"));
    if (!out.isEmpty()) image.save(out + QStringLiteral("/needs-you.png"));
    // The current card is drawn on the selected surface and differs from the next one.
    EXPECT_TRUE(pane.card("decision-d1")->current());
}

}  // namespace
}  // namespace tolvane
