// The shell's setup screen signs runtimes in on the local inventory host, and a refresh of the
// screen leaves a sign-in under way as it stands.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <memory>

#include "Tolvane/DesignSystem/Controls/TField.h"
#include "Tolvane/Hosts/RuntimeSignInView.h"
#include "Tolvane/Shell/Placeholders.h"
#include "Tolvane/Store/StoreTestSupport.h"

namespace tolvane {
namespace {

using testing::json;

TEST(OnboardingSignIn, RuntimeRowsSignInOnTheLocalHostAndKeepATypedCode) {
    // A mock store keeps the setup model from probing this machine; its runtime rows pass and warn.
    testing::StoreFixture f(Environment{{"TOLVANE_MOCK", "1"}});
    f.store->setInventory(
        json(R"([{"id":"box-a"},{"id":"mac-1","local":true}])").decode<std::vector<InventoryHost>>().value());
    f.runner->replies["runtimes sign-in-status claude"] = testing::ok(
        json(R"({"state":"waiting","attempt":"A","url":"https://claude.ai/oauth/authorize","manual_code":true})"));
    std::unique_ptr<QWidget> screen(makeOnboarding(*f.store, 4));
    screen->show();
    f.settle();

    RuntimeSignInView* claude = nullptr;
    int local = 0;
    for (RuntimeSignInView* view : screen->findChildren<RuntimeSignInView*>()) {
        if (&view->model() == f.store->runtimeSignIn("mac-1", "claude").get()) claude = view;
        if (&view->model() == f.store->runtimeSignIn("mac-1", "codex").get()) ++local;
    }
    ASSERT_NE(claude, nullptr);
    EXPECT_EQ(local, 1);
    ASSERT_NE(claude->returnCodeField(), nullptr);
    claude->returnCodeField()->lineEdit()->setText("abc#def");
    Q_EMIT claude->returnCodeField()->lineEdit()->textEdited("abc#def");

    f.store->setWrittenFiles({"/etc/a"});
    f.settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(screen->findChildren<RuntimeSignInView*>().contains(claude));
    ASSERT_NE(claude->returnCodeField(), nullptr);
    EXPECT_EQ(claude->returnCodeField()->text(), "abc#def");
}

}  // namespace
}  // namespace tolvane
