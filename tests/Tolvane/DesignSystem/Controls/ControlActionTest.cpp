/*
 * Checks that a control's action can delete the control and still read its own captures
 * afterwards. One body runs against five kinds of control, each built by a small factory and
 * clicked with a real mouse event.
 */
#include <QTest>
#include <memory>

#include "ControlsFixture.h"
#include "Tolvane/DesignSystem/Controls/TButton.h"
#include "Tolvane/DesignSystem/Controls/TChoiceRow.h"
#include "Tolvane/DesignSystem/Controls/TIconButton.h"
#include "Tolvane/DesignSystem/Controls/TMenu.h"
#include "Tolvane/DesignSystem/Controls/TRadioRow.h"

namespace tolvane {

using namespace tolvane::testing;

namespace {

class ControlActionTest : public ControlsTest {};

// The control under test lives in a holder; its action deletes the holder (as a view that
// rebuilds its rows does) and only then reads what it captured.
struct Holder {
    // Owns the control through Qt's parent link, so resetting this pointer deletes both at once.
    std::unique_ptr<QWidget> parent = std::make_unique<QWidget>();
};

}  // namespace

TEST_F(ControlActionTest, AnActionThatDeletesItsControlKeepsWhatItCapturedUntilItReturns) {
    using Make = std::function<QWidget*(std::function<void()>, QWidget*)>;
    const std::vector<std::pair<const char*, Make>> controls = {
        {"button", [](auto action, auto* parent) { return new TButton(QStringLiteral("Open"), action, parent); }},
        {"icon button",
         [](auto action, auto* parent) {
             return new TIconButton(Glyph::close, {}, QStringLiteral("Close"), action, parent);
         }},
        {"menu row",
         [](auto action, auto* parent) {
             return new TMenuRow(TMenuItem{.id = QStringLiteral("a"), .title = QStringLiteral("A")}, false, action,
                                 parent);
         }},
        {"choice row",
         [](auto action, auto* parent) { return new TChoiceRow(QStringLiteral("Choice"), {}, action, parent); }},
        {"radio row",
         [](auto action, auto* parent) { return new TRadioRow(QStringLiteral("Radio"), {}, action, parent); }},
    };
    for (const auto& [name, make] : controls) {
        SCOPED_TRACE(name);
        // The action shares ownership of the Holder, so the struct itself is not tied to the
        // widget being deleted.
        auto holder = std::make_shared<Holder>();
        std::string seen;
        const std::string payload(64, 'x');  // past the small-string buffer: a freed heap block
        QWidget* control = make(
            [holder, payload, &seen] {
                // Runs while the control's click handling is still on the stack. The next line
                // reads `payload` from the closure, so the control must have kept the closure
                // alive beyond its own destruction.
                holder->parent.reset();
                seen = payload;
            },
            holder->parent.get());
        holder->parent->resize(200, 40);
        control->resize(160, 32);
        holder->parent->show();
        // QPointer turns null when its widget is destroyed. After the click `control` dangles, so
        // only this may be examined.
        QPointer<QWidget> watch(control);
        QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(control->width() / 2, control->height() / 2));
        EXPECT_FALSE(watch);
        EXPECT_EQ(seen, payload);
    }
}

}  // namespace tolvane
