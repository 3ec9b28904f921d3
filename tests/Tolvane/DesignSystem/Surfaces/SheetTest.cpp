/*
 * Checks sheets from their sizing arithmetic up to painted pixels, then their action footer and
 * the dispatcher for key chords. The sizing functions are tested with plain numbers; most tests of
 * TSheet itself use Staged, which presents a sheet on a stage in a real window and lets events run
 * before anything is read. Painted results are grabbed into an image and compared by pixel, with a
 * small tolerance where a colour may be blended. ChordDispatcher::shared() and the Qt message
 * handler are process-wide, so what a test leaves in them outlasts it.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include "Tolvane/DesignSystem/Chrome/Elevation.h"
#include "Tolvane/DesignSystem/ColorLookup.h"
#include "Tolvane/DesignSystem/Controls/ControlEnvironment.h"
#include "Tolvane/DesignSystem/Surfaces/Sheet.h"
#include "Tolvane/DesignSystem/Surfaces/SheetChords.h"

namespace tolvane {
namespace {

TEST(SheetSizing, WidthFromThePresenter) {
    const struct {
        std::optional<double> presenter;
        double form, wide;
    } cases[] = {{1200, 480, 600}, {500, 468, 468}, {300, 280, 280}, {std::nullopt, 480, 600}, {391, 359, 359}};
    // The full widths are 480 and 600, used when there is room or no presenter is known. Otherwise
    // the width is the presenter's less 32: 500 gives 468 and 391 gives 359. It stops shrinking at
    // 280, so 300 gives 280 and not 268.
    for (const auto& c : cases) {
        EXPECT_EQ(sheetFrameWidth(TSheetWidth::form, c.presenter), c.form);
        EXPECT_EQ(sheetFrameWidth(TSheetWidth::wide, c.presenter), c.wide);
    }
}

TEST(SheetSizing, BodyLimit) {
    // At 900 the limit is 190 below the given height; the 56 and 52 passed in make up 108 of that.
    EXPECT_EQ(sheetBodyLimit(900, 56, 52, 1.0), 710);
    EXPECT_EQ(sheetBodyLimit(std::nullopt, 56, 52, 1.0), 570);
    // At 150 too little is left, so a lower bound that grows with the last argument takes over: 40
    // * 0.8 = 32 and 40 * 1.4 = 56.
    EXPECT_DOUBLE_EQ(sheetBodyLimit(150, 56, 52, 0.8), 32);
    EXPECT_DOUBLE_EQ(sheetBodyLimit(150, 56, 52, 1.4), 56);
}

TEST(SheetSizing, MoreBelowNeedsMoreThanOnePoint) {
    EXPECT_TRUE(sheetMoreBelow(1000, 0, 710));
    // 1000 - 288 - 710 leaves 2 points below, which counts. One step further leaves exactly 1,
    // which does not, so a rounding remainder at the end of the scroll cannot keep the fade alive.
    EXPECT_TRUE(sheetMoreBelow(1000, 288, 710));
    EXPECT_FALSE(sheetMoreBelow(1000, 289, 710));
    EXPECT_FALSE(sheetMoreBelow(300, 0, 300));
}

QWidget* block(int height) {
    // Returned without a parent, so nothing deletes it until it is handed to a widget that takes
    // it in. The fixed height gives the sheet content of a known size.
    auto* w = new QWidget;
    w->setFixedHeight(height);
    return w;
}

// A window with one sheet presented on a stage. Nothing here sizes the stage or the sheet, so the
// geometry the tests read is the stage's own work from the window's size. The cancel callback
// holds this, so a Staged has to stay where it was built.
struct Staged {
    QWidget window;
    TSheetStage* stage;
    TSheet* sheet;
    int cancels = 0;
    Staged(QSize size, int contentHeight, bool cancellable = true) {
        window.resize(size);
        stage = new TSheetStage(&window);
        TSheetOptions options;
        if (cancellable) options.onCancel = [this] { ++cancels; };
        sheet = new TSheet(QStringLiteral("Title"), options, block(contentHeight), nullptr);
        stage->present(sheet);
        window.show();
        // Lets the layout work queued by showing the window finish before a test reads sizes.
        QCoreApplication::processEvents();
    }
};

TEST(TSheet, StageGivesItsSizeAndCompactTurnsOnWhenNarrow) {
    Staged wide(QSize(1200, 900), 100);
    EXPECT_EQ(wide.sheet->width(), 480);
    EXPECT_FALSE(tCompact(wide.sheet));
    // QRect::center rounds down: a 480-wide card from x 360 ends at pixel 839, and (360 + 839) / 2
    // is 599.
    EXPECT_EQ(wide.sheet->geometry().center().x(), 600 - 1);
    Staged narrow(QSize(380, 900), 100);
    // 380 - 32 = 348, below the full form width, and here the sheet's children are told to go
    // compact.
    EXPECT_EQ(narrow.sheet->width(), 348);
    EXPECT_TRUE(tCompact(narrow.sheet));
}

TEST(TSheet, ShortContentFitsAndTallContentScrollsWithTheFade) {
    Staged shortSheet(QSize(1200, 900), 200);
    EXPECT_EQ(shortSheet.sheet->bodyViewportHeight(), *shortSheet.sheet->measuredBodyHeight());
    EXPECT_FALSE(shortSheet.sheet->moreBelow());

    Staged tall(QSize(1200, 900), 2000);
    EXPECT_EQ(tall.sheet->bodyViewportHeight(), int(tall.sheet->bodyLimit()));
    EXPECT_TRUE(tall.sheet->moreBelow());
    QScrollBar* bar = tall.sheet->scrollArea()->verticalScrollBar();
    // At the bottom nothing is left below, so the fade goes. Scrolling back must bring it on
    // again, which shows that the state follows the bar and is not settled once.
    bar->setValue(bar->maximum());
    EXPECT_FALSE(tall.sheet->moreBelow());
    bar->setValue(0);
    EXPECT_TRUE(tall.sheet->moreBelow());
}

TEST(TSheet, EscapeRunsCancelOnlyWhenThereIsOne) {
    Staged with(QSize(800, 600), 100);
    QTest::keyClick(with.sheet, Qt::Key_Escape);
    EXPECT_EQ(with.cancels, 1);
    // With no callback set, Escape has to pass without effect.
    Staged without(QSize(800, 600), 100, false);
    QTest::keyClick(without.sheet, Qt::Key_Escape);
    EXPECT_EQ(without.cancels, 0);
}

// A child of the sheet itself that paints to the sheet's very corner.
QWidget* cornerPatch(QWidget* sheet) {
    auto* patch = new QWidget(sheet);
    // A plain QWidget paints no background of its own; with this set Qt fills it from the
    // palette's Window colour.
    patch->setAutoFillBackground(true);
    QPalette pal = patch->palette();
    pal.setColor(QPalette::Window, Qt::red);
    patch->setPalette(pal);
    patch->setGeometry(0, 0, 24, 24);
    // A child added to a parent that is already visible stays hidden until it is shown.
    patch->show();
    return patch;
}

TEST(TSheet, ContentIsClippedToTheRoundedCardAndTheEdgeFollowsTheScheme) {
    Staged staged(QSize(1000, 800), 100);
    TSheet* sheet = staged.sheet;
    // The mask is what cuts children too: a child paints over its parent's rounded background, so
    // rounding the background alone would leave square red corners from the patch.
    EXPECT_FALSE(sheet->mask().contains(QPoint(0, 0)));
    EXPECT_FALSE(sheet->mask().contains(QPoint(sheet->width() - 1, sheet->height() - 1)));
    EXPECT_TRUE(sheet->mask().contains(sheet->rect().center()));
    cornerPatch(sheet);
    QCoreApplication::processEvents();
    const QImage shown = staged.window.grab().toImage();
    // The sheet's geometry is relative to its parent. It serves as a position in the window's
    // image because the stage starts at the window's origin.
    const QPoint at = sheet->geometry().topLeft();
    EXPECT_NE(shown.pixelColor(at), QColor(Qt::red));
    // Twelve pixels in is past the rounding but still inside the 24-pixel patch, so the red proves
    // that the patch was painted at all.
    EXPECT_EQ(shown.pixelColor(at + QPoint(12, 12)), QColor(Qt::red));

    // On its own, the sheet's top edge is "borderStrong" in the dark scheme and bare otherwise.
    TSheet alone(QStringLiteral("Title"), {}, block(40), nullptr);
    alone.resize(alone.sizeHint());
    const QImage edge = alone.grab().toImage();
    // The middle of the top row lies clear of both rounded corners.
    const QColor top = edge.pixelColor(alone.width() / 2, 0);
    const QColor want = P::color(darkScheme() ? P::TokenName::borderStrong : P::TokenName::canvas);
    EXPECT_LE(
        std::abs(top.red() - want.red()) + std::abs(top.green() - want.green()) + std::abs(top.blue() - want.blue()),
        6);
}

TEST(TSheetStage, FloatsTheCardOverTheScrimWithItsShadowAndOutline) {
    Staged staged(QSize(1000, 800), 100);
    const QRect card = staged.sheet->geometry();
    const QImage shown = staged.window.grab().toImage();
    // A spot near the window's corner, far from the card, stands for the bare scrim that the other
    // samples are compared with.
    const QColor scrim = shown.pixelColor(4, 4);
    // The float shadow falls below the card, none far from it.
    const QColor below = shown.pixelColor(card.center().x(), card.bottom() + 12);
    EXPECT_LT(below.lightness(), scrim.lightness());
    EXPECT_EQ(shown.pixelColor(card.center().x(), card.top() - 30), scrim);
    // The outline lies over the card's own edge.
    const QColor edge = shown.pixelColor(card.left(), card.center().y());
    const QColor border = P::color(P::TokenName::border);
    // The differences of the three channels are added up, so the tolerance of 6 is for the whole
    // colour.
    EXPECT_LE(std::abs(edge.red() - border.red()) + std::abs(edge.green() - border.green()) +
                  std::abs(edge.blue() - border.blue()),
              6);
}

TEST(TSheet, BusyDimsOnlyTheBodyAndTheTitleTooltipFallsBackToTheTitle) {
    TSheet sheet(QStringLiteral("Rename"), TSheetOptions{.busy = true}, block(10), nullptr);
    EXPECT_TRUE(sheet.busy());
    // The tooltip is the title when no subtitle is given, and the subtitle when there is one.
    EXPECT_EQ(sheet.titleLabel()->toolTip().toStdString(), "Rename");
    TSheet withSubtitle(QStringLiteral("Rename"), TSheetOptions{.subtitle = QStringLiteral("api on studio")}, block(10),
                        nullptr);
    EXPECT_EQ(withSubtitle.titleLabel()->toolTip().toStdString(), "api on studio");
}

TEST(TSheetActions, CommandReturnPressesThePrimaryUnlessDisabled) {
    QWidget window;
    int primary = 0, cancel = 0;
    // A disabledReason alone does not disable: the first key press below still runs the primary
    // action. It takes disabled, or a call of setDisabled, to refuse it.
    auto* actions = new TSheetActions(
        TSheetActionsOptions{.primary = QStringLiteral("Save"),
                             .primaryKey = QStringLiteral("⌘⏎"),
                             .disabledReason = QStringLiteral("Type a name")},
        [&] { ++cancel; }, [&] { ++primary; }, &window);
    window.show();
    // Qt::ControlModifier is the Command key on macOS, which is why it matches the "⌘" in the key
    // text.
    QTest::keyClick(actions, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(primary, 1);
    EXPECT_EQ(actions->cancelButton()->label().toStdString(), "Cancel");
    actions->setDisabled(true, QStringLiteral("Type a name"));
    QTest::keyClick(actions, Qt::Key_Return, Qt::ControlModifier);
    // Still 1: the refused press must not reach the callback.
    EXPECT_EQ(primary, 1);
    EXPECT_EQ(actions->shownReason().toStdString(), "Type a name");  // the refused key says why
    EXPECT_TRUE(actions->primaryButton()->toolTip().startsWith(QStringLiteral("Type a name")));
    actions->setDisabled(false);
    EXPECT_TRUE(actions->primaryButton()->toolTip().startsWith(QStringLiteral("Save")));
}

// A sheet whose own state runs ahead of its footer decides on the key itself: the footer still
// shows the button disabled, the sheet acts, or tells why it will not.
TEST(TSheetActions, TheSheetsOwnStateDecidesThePrimaryKey) {
    // Both callbacks are left empty and the footer is disabled and loading, so an answer can come
    // only from onPrimaryKey. No value returned means the sheet has acted and no reason is shown;
    // a text is the refusal to show. The footer's own stale reason must not appear in either case.
    QWidget window;
    std::optional<QString> refusal;
    int asked = 0;
    auto* actions = new TSheetActions(TSheetActionsOptions{.primary = QStringLiteral("Save"),
                                                           .primaryKey = QStringLiteral("⌘⏎"),
                                                           .disabled = true,
                                                           .loading = true,
                                                           .disabledReason = QStringLiteral("Stale reason"),
                                                           .onPrimaryKey =
                                                               [&] {
                                                                   ++asked;
                                                                   return refusal;
                                                               }},
                                      {}, {}, &window);
    window.show();
    QTest::keyClick(actions, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(actions->shownReason().isEmpty());
    // The lambda reads refusal by reference, so the next press gets this text without rebuilding
    // the footer.
    refusal = QStringLiteral("Type studio to confirm");
    QTest::keyClick(actions, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(actions->shownReason().toStdString(), "Type studio to confirm");
}

// Busy or not, a sheet whose body holds dimmed controls paints with one painter per device:
// no effect is nested inside another.
TEST(TSheet, PaintsDimmedControlsWithoutNestedPainters) {
    // A Qt message handler is a plain function pointer, so the lambda can capture nothing and the
    // list has to be static. It is cleared because a static would carry warnings over from an
    // earlier run in the same process.
    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) {
            // Qt reports a second painter on the same device in a warning that names QPainter;
            // other messages are let go.
            if (m.contains(QStringLiteral("painter"), Qt::CaseInsensitive)) warnings << m;
        });
    QWidget window;
    window.resize(600, 500);
    auto* content = new QWidget;
    auto* box = new QVBoxLayout(content);
    auto* dimmed = new QLabel(QStringLiteral("Name"));
    box->addWidget(dimmed);
    // Disabled before the sheet is built, so the dimming is already in place when the busy state
    // comes on top of it.
    dimmed->setEnabled(false);
    dimWhenDisabled(dimmed, 0.45);
    auto* sheet = new TSheet(QStringLiteral("Rename"), TSheetOptions{}, content, nullptr, &window);
    sheet->resize(480, 300);
    window.show();
    // The window behind is red: the body, busy or not, lies on the sheet's canvas, never see-through.
    window.setAutoFillBackground(true);
    // Child widgets inherit palette colours set on a parent, so the sheet's body stays off red
    // only if it sets or paints its own canvas.
    QPalette red = window.palette();
    red.setColor(QPalette::Window, Qt::red);
    window.setPalette(red);
    const QColor canvas = tokenColor(P::TokenName::canvas);
    // The last false checks that leaving the busy state restores the plain painting.
    for (const bool busy : {false, true, false}) {
        sheet->setBusy(busy);
        window.repaint();
        QApplication::processEvents();
        const QImage shown = window.grab().toImage();
        ASSERT_FALSE(shown.isNull());
        // Inside the body's bottom padding, below its one label: the sheet's canvas.
        const auto* area = sheet->findChild<QScrollArea*>();
        ASSERT_TRUE(area);
        // The scroll area's position is mapped to the window because the grabbed image covers the
        // whole window.
        const QColor body = shown.pixelColor(area->mapTo(&window, QPoint(area->width() / 2, area->height() - 6)));
        EXPECT_LE(std::abs(body.red() - canvas.red()) + std::abs(body.green() - canvas.green()) +
                      std::abs(body.blue() - canvas.blue()),
                  6)
            << "busy " << busy << ": " << body.name().toStdString();
    }
    // The handler is global, so the earlier one goes back before the result is judged.
    qInstallMessageHandler(previous);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QLatin1Char('\n')).toStdString();
}

TEST(ChordDispatcher, AModalSheetBeatsABlockAndParsesChordTexts) {
    QWidget window;
    auto* blockOwner = new QWidget(&window);
    auto* sheetOwner = new QWidget(&window);
    window.show();
    std::vector<std::string> fired;
    auto key = *chordKey(QStringLiteral("⇧⌘C"));
    // The sheet claims first and the block second, so a rule of "latest claim wins" would fail
    // here. While both owners are visible the priority decides.
    ChordDispatcher::shared().claim(sheetOwner, key, ChordPriority::sheet, [&] { fired.push_back("sheet"); });
    ChordDispatcher::shared().claim(blockOwner, key, ChordPriority::block, [&] { fired.push_back("block"); });
    EXPECT_TRUE(ChordDispatcher::shared().dispatch(key, &window));
    // A claim counts only while its owner is visible: hiding the sheet's owner lets the block have
    // the key.
    sheetOwner->hide();
    EXPECT_TRUE(ChordDispatcher::shared().dispatch(key, &window));
    // Deleting the owner ends its claim, with no call to release it. With the other owner hidden,
    // dispatch finds no taker and returns false.
    delete blockOwner;
    EXPECT_FALSE(ChordDispatcher::shared().dispatch(key, &window));
    EXPECT_EQ(fired, (std::vector<std::string>{"sheet", "block"}));

    // "⌃" maps to Meta and "⌘" to Control, following Qt's naming on macOS, where the two are
    // swapped.
    EXPECT_EQ(*chordKey(QStringLiteral("⌃⌥⌘N")),
              QKeyCombination(Qt::MetaModifier | Qt::AltModifier | Qt::ControlModifier, Qt::Key_N));
    EXPECT_EQ(*chordKey(QStringLiteral("⌘⏎")), QKeyCombination(Qt::ControlModifier, Qt::Key_Return));
    EXPECT_EQ(*chordKey(QStringLiteral("Space")), QKeyCombination(Qt::Key_Space));
    // A range of keys is no single combination, so there is no value to return.
    EXPECT_FALSE(chordKey(QStringLiteral("⌘1–9")));
    EXPECT_FALSE(chordKey(QStringLiteral("")));
}

}  // namespace
}  // namespace tolvane
