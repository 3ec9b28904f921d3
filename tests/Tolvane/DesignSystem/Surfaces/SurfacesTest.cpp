/*
 * Checks the looks and measures of counts, sidebar rows, lists, menus, surfaces and shadows.
 * Colours are compared with the theme's tokens, and painting helpers draw into a transparent image
 * so that a pixel's alpha tells whether anything was painted there. ZoomState::shared() is state
 * common to all controls: tests change it after a control is built to see that its sizes follow.
 * Whole-number sizes are expected even where the zoomed size has a fraction, with the exact figure
 * noted beside them.
 */
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QTreeView>

#include "../Controls/ControlsFixture.h"
#include "Tolvane/DesignSystem/Chrome/Elevation.h"
#include "Tolvane/DesignSystem/Chrome/TSurface.h"
#include "Tolvane/DesignSystem/Chrome/WindowChrome.h"
#include "Tolvane/DesignSystem/Surfaces/TCount.h"
#include "Tolvane/DesignSystem/Surfaces/TIconMenu.h"
#include "Tolvane/DesignSystem/Surfaces/TListChrome.h"
#include "Tolvane/DesignSystem/Surfaces/TSidebarRow.h"

namespace tolvane {

using namespace tolvane::testing;
using enum P::TokenName;

namespace {

class SurfacesTest : public ControlsTest {};

QImage canvasImage(QSize size) {
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it has to be filled before its alpha means anything.
    img.fill(Qt::transparent);
    return img;
}

}  // namespace

TEST_F(SurfacesTest, CountText) {
    const std::tuple<int, const char*, const char*> cases[] = {
        {99, "", "99"}, {100, "", "99+"}, {3, "m", "3m"}, {-1, "", "-1"}, {1000, "h", "99+h"}};
    // Counts above 99 become "99+", with the suffix after the plus, as in "99+h". Negative numbers
    // pass through unchanged.
    for (auto [n, suffix, text] : cases) EXPECT_EQ(TCount::text(n, suffix), text);
}

TEST_F(SurfacesTest, CountColourAndFrame) {
    TCount neutral(4, Tone::neutral), bad(4, Tone::bad);
    EXPECT_COLOR(neutral.color(), tc(text3));
    EXPECT_COLOR(bad.color(), tc(badFg));
    EXPECT_EQ(neutral.sizeHint(), QSize(28, 18));
    // Zoom step 4 is a factor of 1.4: 28 * 1.4 = 39.2 and 18 * 1.4 = 25.2.
    ZoomState::shared().set(4);
    EXPECT_EQ(neutral.sizeHint(), QSize(39, 25));  // 39.2 x 25.2
}

TEST_F(SurfacesTest, SectionHeaderKeepsItsOwnCase) {
    TSectionHeader header("Recent");
    // The title is kept as given, not turned into capitals.
    EXPECT_EQ(header.title(), "Recent");
    EXPECT_GE(header.sizeHint().height(), 24);
    header.resize(120, 24);
    // Grabbing runs the paint code, which the checks above do not reach.
    EXPECT_FALSE(grabbed(header).isNull());
}

TEST_F(SurfacesTest, SidebarRowFills) {
    QWidget host;
    TSidebarRow row(nullptr, &host);
    EXPECT_EQ(row.fillColor().alpha(), 0);
    // The preview state is set on the host, not on the row: the row picks it up from its parent.
    setTPreviewState(&host, TPreviewState::hover);
    EXPECT_COLOR(row.fillColor(), tc(hover));
    row.setSelected(true);
    // Selection wins over hover, which is still set on the host.
    EXPECT_COLOR(row.fillColor(), tc(active));
    EXPECT_EQ(row.outlineColor().alpha(), 0);
    // The row already exists, so the contrast setting has to be read when the colour is asked for.
    // The outline then belongs to a selected row only, as the check after deselecting shows.
    qputenv("TOLVANE_PREVIEW_CONTRAST", "high");
    EXPECT_COLOR(row.outlineColor(), tc(borderStrong));
    row.setSelected(false);
    EXPECT_EQ(row.outlineColor().alpha(), 0);
    ZoomState::shared().set(4);
    // 32 * 1.4 = 44.8, so the row has to be 45 high to hold it.
    EXPECT_EQ(row.sizeHint().height(), 45);  // at least 44.8
}

TEST_F(SurfacesTest, SidebarRowRingFollowsTheListFocus) {
    bool listFocused = false;
    // The probe is static and serves every row. Rows ask it again at each query, so changing the
    // flag is enough to change the ring.
    TSidebarRow::setListFocusProbe([&] { return listFocused; });
    TSidebarRow row;
    row.setSelected(true);
    EXPECT_FALSE(row.ringRequested());
    listFocused = true;
    EXPECT_TRUE(row.ringRequested());
    row.setSelected(false);
    // The list still has the focus here; without a selection there is no ring.
    EXPECT_FALSE(row.ringRequested());
    // The probe refers to a local variable. Left in place, it would be called by rows of later
    // tests after that variable is gone.
    TSidebarRow::setListFocusProbe({});
}

TEST_F(SurfacesTest, ColumnFractions) {
    // The expected widths fit fixed shares of the room left after the gaps, cut to whole pixels.
    // Five columns of 800 share 704: 0.23 of it is 161.92, so 161. Four columns share 720, where
    // 0.30 gives 216. At a width of 200 the numbers fit shares of 240, so the columns do not
    // shrink without end and together exceed the table.
    EXPECT_EQ(TListChrome::columnWidths(800, 5), (std::vector<int>{161, 133, 183, 84, 140}));
    EXPECT_EQ(TListChrome::columnWidths(200, 5), (std::vector<int>{55, 45, 62, 28, 48}));
    EXPECT_EQ(TListChrome::columnWidths(800, 4), (std::vector<int>{216, 122, 122, 259}));
    // Only four and five columns have shares, and a width of zero or less has none to give; both
    // cases return no value.
    for (auto [w, n] : {std::pair{800.0, 3}, {800.0, 6}, {0.0, 5}, {-4.0, 4}})
        EXPECT_FALSE(TListChrome::columnWidths(w, n)) << w << " " << n;
}

TEST_F(SurfacesTest, ListChromeStylesATableAndResizesColumnsOnlyForANewWidth) {
    QStandardItemModel model(3, 5);
    QTableView table;
    table.setModel(&model);
    table.setAlternatingRowColors(true);
    ZoomState::shared().set(-2);
    auto* chrome = new TListChrome(&table, false, 800.0);
    // Zoom step -2 is a factor of 0.8, and 36 * 0.8 = 28.8. The column widths checked below are
    // the same as at normal zoom: they depend on the table's width alone.
    EXPECT_EQ(table.verticalHeader()->defaultSectionSize(), 29);  // 28.8
    EXPECT_FALSE(table.alternatingRowColors());
    EXPECT_COLOR(table.palette().color(QPalette::Base), tc(canvas));
    EXPECT_COLOR(table.horizontalHeader()->palette().color(QPalette::ButtonText), tc(text3));
    EXPECT_EQ(table.horizontalHeader()->sectionSize(0), 161);
    EXPECT_EQ(table.horizontalHeader()->sectionSize(4), 140);

    // Stands for a user dragging a column. Polishing again at the same width must not undo it,
    // while a new width lays out the columns afresh.
    table.horizontalHeader()->resizeSection(0, 50);
    chrome->polish();
    EXPECT_EQ(table.horizontalHeader()->sectionSize(0), 50);  // same width: left alone
    chrome->setTableWidth(200.0);
    EXPECT_EQ(table.horizontalHeader()->sectionSize(0), 55);

    // Selected rows take the theme's colours whether or not the table holds the focus.
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        EXPECT_COLOR(table.palette().color(group, QPalette::Highlight), tc(active));
        EXPECT_COLOR(table.palette().color(group, QPalette::HighlightedText), tc(text));
    }

    // On screen, sized by its own width: the header row reaches the right edge, the last
    // column taking the room the gaps between columns would have had.
    QTableView shown;
    shown.setModel(&model);
    new TListChrome(&shown, false);
    shown.resize(900, 300);
    shown.show();
    // The columns take their widths from the viewport, which has its final size only after the
    // pending events have run.
    QCoreApplication::processEvents();
    QHeaderView* header = shown.horizontalHeader();
    // Worked out from the viewport rather than from 900, because the table's frame can take some
    // of that.
    EXPECT_EQ(header->sectionSize(0), TListChrome::columnWidths(shown.viewport()->width(), 5)->front());
    EXPECT_EQ(header->length(), shown.viewport()->width());

    QStandardItemModel three(1, 3);
    QTableView other;
    other.setModel(&three);
    other.horizontalHeader()->resizeSection(0, 77);
    new TListChrome(&other, false, 800.0);
    // There are no shares for three columns, so the widths stay as they were while the colours are
    // still applied.
    EXPECT_EQ(other.horizontalHeader()->sectionSize(0), 77);
    EXPECT_COLOR(other.palette().color(QPalette::Base), tc(canvas));
}

TEST_F(SurfacesTest, ListChromeStylesASidebarList) {
    QStandardItemModel model(2, 1);
    QTreeView tree;
    tree.setModel(&model);
    ZoomState::shared().set(-2);
    new TListChrome(&tree, true);
    EXPECT_EQ(tree.indentation(), 0);
    // A transparent highlight keeps the view from painting its own selection fill.
    EXPECT_EQ(tree.palette().color(QPalette::Highlight).alpha(), 0);
    EXPECT_COLOR(tree.palette().color(QPalette::Base), tc(sidebar));
    EXPECT_EQ(tree.sizeHintForRow(0), 26);  // 25.6
    ZoomState::shared().set(0);
    // No call to the chrome stands between the zoom change and this check, so it has to follow the
    // zoom by itself.
    EXPECT_EQ(tree.sizeHintForRow(0), 32);
}

TEST_F(SurfacesTest, ToolbarLabelLooks) {
    // The symbol is half the button's side, times the zoom factor: 28 / 2 * 1.4 = 19.6.
    EXPECT_DOUBLE_EQ(TToolbarMenuLabel::symbolSide(20, 1), 10);
    EXPECT_DOUBLE_EQ(TToolbarMenuLabel::symbolSide(28, 1.4), 14 * 1.4);
    for (bool enabled : {true, false}) {
        QImage img = canvasImage(QSize(28, 28));
        QPainter p(&img);
        TToolbarMenuLabel::paintLabel(p, QRectF(0, 0, 28, 28), Glyph::more, 28, true, enabled);
        p.end();
        // The hover fill shows in a corner only while enabled.
        EXPECT_EQ(img.pixelColor(6, 3).alpha() > 0, enabled);
    }
}

TEST_F(SurfacesTest, IconMenuOpensItsMenuWithItsHelpAsTooltip) {
    int built = 0;
    TIconMenu menu(Glyph::more, 28, "More", [&](QMenu& m) {
        ++built;
        m.addAction("Rename");
    });
    menu.resize(menu.sizeHint());
    EXPECT_EQ(menu.sizeHint(), QSize(28, 28));
    EXPECT_EQ(menu.toolTip(), "More");
    EXPECT_EQ(menu.accessibleName(), "More");
    // The click returns with the menu open, so opening must not block until the menu is closed.
    // The test closes it itself at the end.
    QTest::mouseClick(&menu, Qt::LeftButton, {}, menu.rect().center());
    // The menu is filled exactly once up to here; filling it both at construction and on opening
    // would give 2.
    EXPECT_EQ(built, 1);
    ASSERT_TRUE(menu.menu());
    EXPECT_EQ(menu.menu()->actions().size(), 1);
    menu.menu()->close();
}

TEST_F(SurfacesTest, SurfaceFillsAndOutlines) {
    QImage img = canvasImage(QSize(40, 40));
    QPainter p(&img);
    paintSurface(p, QRectF(0, 0, 40, 40), true, true);
    p.end();
    EXPECT_COLOR(img.pixelColor(20, 20), tc(raised));
    EXPECT_EQ(img.pixelColor(0, 0).alpha(), 0);  // rounded corner
}

TEST_F(SurfacesTest, SheetBorderOnlyInTheDark) {
    for (bool dark : {false, true}) {
        QImage img = canvasImage(QSize(60, 40));
        QPainter p(&img);
        TSheetChrome::paintBorder(p, QRectF(0, 0, 60, 40), dark);
        p.end();
        EXPECT_EQ(img.pixelColor(30, 0).alpha() > 0, dark);
        // The centre stays empty in both schemes: this draws an outline, not a fill.
        EXPECT_EQ(img.pixelColor(30, 20).alpha(), 0);
    }
    EXPECT_EQ(TSidePanelInsets::margins(), QMargins(8, 8, 8, 0));
    // The half-pixel point at the corner lies outside the rounded clip path.
    EXPECT_FALSE(TSheetChrome::clip(QRectF(0, 0, 60, 40)).contains(QPointF(0.5, 0.5)));
}

TEST_F(SurfacesTest, ElevationShadows) {
    const QColor black(0, 0, 0), light(23, 23, 27);
    auto tinted = [](QColor c, double a) {
        c.setAlphaF(static_cast<float>(a));
        return c;
    };
    // No elevation gives an empty list, raised two layers and float_ a single one. The dark scheme
    // uses black at a higher alpha than the tint of the light scheme.
    EXPECT_TRUE(shadows(Elevation::none, true).empty());
    EXPECT_EQ(shadows(Elevation::raised, true),
              (std::vector<Shadow>{{tinted(black, 0.4), 1, 1}, {tinted(black, 0.5), 12, 8}}));
    EXPECT_EQ(shadows(Elevation::raised, false),
              (std::vector<Shadow>{{tinted(light, 0.06), 1, 1}, {tinted(light, 0.1), 12, 8}}));
    EXPECT_EQ(shadows(Elevation::float_, false), (std::vector<Shadow>{{tinted(light, 0.18), 24, 16}}));

    QImage img = canvasImage(QSize(120, 120));
    QPainter p(&img);
    QPainterPath card;
    card.addRect(30, 20, 60, 40);
    paintElevation(p, card, Elevation::float_, true);
    p.end();
    // The shadow falls below the card, not above it.
    EXPECT_GT(img.pixelColor(60, 70).alpha(), img.pixelColor(60, 12).alpha());
    EXPECT_GT(img.pixelColor(60, 70).alpha(), 0);
}

TEST_F(SurfacesTest, ElevationShadowFollowsItsCardBeneathIt) {
    QWidget parent;
    parent.resize(400, 300);
    auto* card = new QWidget(&parent);
    card->setGeometry(50, 40, 120, 60);
    // The shadow is a sibling of the card, not its child, so it can paint outside the card's
    // bounds. In return it has to follow the card's position, stacking, visibility and lifetime,
    // which the rest of the test goes through in turn.
    auto* shadow = new ElevationShadow(card, Elevation::raised, 8);
    parent.show();
    const QMargins reach = elevationReach(Elevation::raised);
    EXPECT_GT(reach.bottom(), reach.top());  // the shadow falls downward
    EXPECT_EQ(shadow->geometry(), card->geometry().marginsAdded(reach));
    EXPECT_TRUE(shadow->testAttribute(Qt::WA_TransparentForMouseEvents));
    // Qt paints siblings in the order of the children list, so a lower index means beneath.
    EXPECT_LT(parent.children().indexOf(shadow), parent.children().indexOf(card));
    card->move(10, 20);
    EXPECT_EQ(shadow->geometry(), card->geometry().marginsAdded(reach));
    // raise moves the card to the end of the list; the shadow must still come before it.
    card->raise();
    EXPECT_LT(parent.children().indexOf(shadow), parent.children().indexOf(card));
    card->hide();
    EXPECT_FALSE(shadow->isVisible());
    card->show();
    EXPECT_TRUE(shadow->isVisible());
    // Painted beneath the card: darker below it than far away.
    const QImage img = grabbed(parent);
    // The card is now at y 20 and 60 high, so the first sample is 6 pixels below its edge. The
    // second is in the far corner, out of the shadow's reach.
    EXPECT_NE(img.pixelColor(70, 20 + 60 + 6), img.pixelColor(390, 290));
    QPointer<ElevationShadow> gone(shadow);
    delete card;
    QCoreApplication::processEvents();
    // processEvents alone does not carry out a deleteLater made outside a running event loop, so
    // those deletions are sent explicitly. The QPointer turns null once the shadow is destroyed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(gone);
}

}  // namespace tolvane
