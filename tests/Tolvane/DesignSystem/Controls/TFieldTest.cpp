/*
 * Checks the single-line field, the secret field and the multi-line area: labels, error and focus
 * outlines, the clear button, sizes under zoom and the timing of focus. Text, trailing parts and
 * captions are optional, so several tests look for a null part where an option is left out.
 * Autofocus and select-all are queued and run later, so those tests let the event loop turn before
 * they compare. Visibility is asked relative to the field, which works without showing a window.
 */
#include <QGraphicsOpacityEffect>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>

#include "ControlsFixture.h"
#include "Tolvane/DesignSystem/Controls/Info.h"
#include "Tolvane/DesignSystem/Controls/TField.h"
#include "Tolvane/DesignSystem/Controls/TIconButton.h"
#include "Tolvane/DesignSystem/Controls/TText.h"

namespace tolvane {

using namespace tolvane::testing;
using enum P::TokenName;

namespace {
class TFieldTest : public ControlsTest {};
}  // namespace

TEST_F(TFieldTest, CaptionErrorAndAccessibilityLabel) {
    // Without a label there is no caption, even though the info text counts as a risk, and the
    // placeholder serves as the spoken name.
    TField bare({.placeholder = "Search", .info = QString("Deletes everything")});
    EXPECT_EQ(bare.caption(), nullptr);
    EXPECT_EQ(bare.accessibleName(), "Search");
    EXPECT_FALSE(bare.errorLine()->isVisibleTo(&bare));

    TField named({.label = QString("Name"), .placeholder = "unit name", .error = QString("Already taken")});
    ASSERT_TRUE(named.caption());
    EXPECT_EQ(named.accessibleName(), "Name");
    EXPECT_TRUE(named.errorLine()->isVisibleTo(&named));
    EXPECT_COLOR(named.errorLine()->resolvedColor(), tc(badFg));
    EXPECT_COLOR(named.box()->outlineColor(), tc(badFg));
    // The ring and the outline are separate: focus still asks for the ring while the error keeps
    // the outline red.
    setTPreviewState(&named, TPreviewState::focus);
    EXPECT_COLOR(named.box()->outlineColor(), tc(badFg));  // the error wins over focus
    EXPECT_TRUE(named.box()->ringRequested());
    // Focus is still forced at this point, so removing the error uncovers the accent outline.
    named.setError(std::nullopt);
    EXPECT_COLOR(named.box()->outlineColor(), tc(accent));
}

TEST_F(TFieldTest, ClearButtonFollowsTheText) {
    int submitted = 0;
    TField field({.placeholder = "Filter", .clearable = true, .onSubmit = [&] { ++submitted; }});
    QString bound;
    QObject::connect(&field, &TField::textChanged, [&](const QString& t) { bound = t; });
    ASSERT_TRUE(field.clearButton());
    EXPECT_FALSE(field.clearButton()->isVisibleTo(&field));
    QTest::keyClicks(field.lineEdit(), "a");
    EXPECT_TRUE(field.clearButton()->isVisibleTo(&field));
    EXPECT_EQ(bound, "a");
    EXPECT_EQ(field.clearButton()->toolTip(), "Clear");
    // Presses the button the way assistive technology does. The empty text has to reach the
    // listener through the normal change signal.
    field.clearButton()->accessiblePress();
    EXPECT_EQ(bound, "");
    EXPECT_FALSE(field.clearButton()->isVisibleTo(&field));
    // Clearing must not count as submitting; Return below is what raises the count.
    EXPECT_EQ(submitted, 0);
    QTest::keyClick(field.lineEdit(), Qt::Key_Return);
    EXPECT_EQ(submitted, 1);
}

TEST_F(TFieldTest, TrailingTextKeepsItsWidth) {
    // An empty trailing string is treated like none and creates no widget.
    TField empty({.placeholder = "x", .trailing = QString()});
    EXPECT_EQ(empty.trailingText(), nullptr);
    TField counted({.placeholder = "x", .trailing = QString("1,024 tokens remaining")});
    counted.resize(200, 60);
    counted.show();
    ASSERT_TRUE(counted.trailingText());
    // The trailing text keeps the full width it asks for, and the line edit has to give way.
    EXPECT_EQ(counted.trailingText()->width(), counted.trailingText()->sizeHint().width());
    EXPECT_LT(counted.lineEdit()->width(), 200 - counted.trailingText()->width());
}

TEST_F(TFieldTest, BoxFollowsTheZoom) {
    TField field({.placeholder = "x"});
    EXPECT_EQ(field.box()->height(), 28);
    ZoomState::shared().set(4);
    // The same field follows the zoom while it exists: 28 x 1.4 = 39.2 becomes 39, and 28 x 0.8 =
    // 22.4 becomes 22.
    EXPECT_EQ(field.box()->height(), 39);
    EXPECT_EQ(field.box()->layout()->contentsMargins().left(), 11);  // 11.2
    ZoomState::shared().set(-2);
    EXPECT_EQ(field.box()->height(), 22);
}

TEST_F(TFieldTest, AutofocusAndSelectAllRunOnTheNextTurn) {
    QWidget window;
    auto* first = new TField({.placeholder = "first"}, &window);
    auto* field = new TField({.placeholder = "x", .selectAllOnFocus = true, .autofocus = true}, &window);
    field->move(0, 60);
    field->setText("hello");
    window.show();
    QApplication::setActiveWindow(&window);
    // Puts focus elsewhere first, so that the second field can only get it from its queued
    // autofocus step.
    first->lineEdit()->setFocus();
    QTRY_VERIFY(field->lineEdit()->hasFocus());
    QTRY_COMPARE(field->lineEdit()->selectedText(), QString("hello"));
    first->lineEdit()->setFocus();
    EXPECT_EQ(field->lineEdit()->selectedText(), QString());  // Qt drops the selection on focus out
    // Focus that comes back later has to select the text again, not just the first autofocus.
    field->lineEdit()->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(field->lineEdit()->selectedText(), QString("hello"));
}

TEST_F(TFieldTest, DeferredFocusOfAFieldThatIsGoneDoesNothing) {
    QWidget window;
    window.show();
    // The guarded pointer turns null when the field is deleted, which shows that it was gone
    // before the wait.
    QPointer<TField> field = new TField({.placeholder = "x", .selectAllOnFocus = true, .autofocus = true}, &window);
    field->show();
    // Deleted before the event loop turns, so a queued step that still used the field would touch
    // freed memory during the wait.
    delete field;
    QTest::qWait(20);  // the queued focus step would run here
    EXPECT_TRUE(field.isNull());
}

TEST_F(TFieldTest, SecretFieldIsMaskedWithAStrongerOutline) {
    TSecretField secret;
    EXPECT_EQ(secret.lineEdit()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(secret.lineEdit()->placeholderText(), "API key");
    EXPECT_EQ(secret.accessibleName(), "API key");
    EXPECT_COLOR(secret.box()->outlineColor(), tc(borderStrong));
    secret.setEnabled(false);
    // A disabled secret field gets no opacity effect, while the plain field below is dimmed to
    // 0.45.
    EXPECT_EQ(secret.graphicsEffect(), nullptr);

    TField field({.placeholder = "x"});
    EXPECT_COLOR(field.box()->outlineColor(), tc(border));
    field.setEnabled(false);
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(field.graphicsEffect());
    ASSERT_TRUE(effect);
    EXPECT_DOUBLE_EQ(effect->opacity(), 0.45);
}

TEST_F(TFieldTest, TextAreaHeightsAndPlaceholder) {
    TTextArea area({.placeholder = "Message", .minLines = 3, .maxLines = 8});
    // The numbers fit 18 per line plus 12: 3 lines give 66, 8 lines give 156 and a single line
    // gives 30. With equal limits the box cannot grow.
    EXPECT_DOUBLE_EQ(area.minimumBoxHeight(), 66);
    EXPECT_DOUBLE_EQ(area.maximumBoxHeight(), 156);
    EXPECT_EQ(area.box()->minimumHeight(), 66);
    EXPECT_EQ(area.box()->maximumHeight(), 156);
    TTextArea one({.placeholder = "x", .minLines = 1, .maxLines = 1});
    EXPECT_EQ(one.box()->minimumHeight(), 30);
    EXPECT_EQ(one.box()->maximumHeight(), 30);

    EXPECT_TRUE(area.placeholder()->isVisibleTo(&area));
    // The placeholder is a widget of its own, so clicks on it have to pass through for the editor
    // to get them.
    EXPECT_TRUE(area.placeholder()->testAttribute(Qt::WA_TransparentForMouseEvents));
    QTest::keyClicks(area.editor(), "h");
    EXPECT_FALSE(area.placeholder()->isVisibleTo(&area));
    // Emptying the text from code has to bring the placeholder back, just as deleting it by hand
    // would.
    area.setText("");
    EXPECT_TRUE(area.placeholder()->isVisibleTo(&area));
    EXPECT_COLOR(area.box()->outlineColor(), tc(border));
}

}  // namespace tolvane
