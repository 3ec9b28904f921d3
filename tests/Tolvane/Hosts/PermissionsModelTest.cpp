/*
 * Drives the permissions model against a fixture store whose command runner answers from a table
 * of canned replies. Each choice of mode or apply time sends a dry-run preview, and its reply,
 * above all the "from" mode, settles whether saving is allowed. A save sends the same command
 * without --dry-run, then updates the store's record and raises a toast that can undo it. Replies
 * are looked up by the full command text, so a test must plan them before the call that sends the
 * command.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "Tolvane/Hosts/PermissionsModel.h"
#include "Tolvane/Store/StoreTestSupport.h"

namespace tolvane {
namespace {

using testing::failure;
using testing::json;
using testing::ok;

const std::string dry = " --dry-run";

// The model is built on the fixture's store. It is declared after the fixture and so destroyed
// first, while the store still exists.
struct Sheet {
    testing::StoreFixture f;
    std::unique_ptr<PermissionsModel> model;

    // A host "box-a" whose frame reports `mode` (none: no mode at all).
    explicit Sheet(std::optional<std::string> mode, std::string extra = "") {
        f.launch();
        // The extra text is spliced in raw behind the mode, so it must begin with a comma: "auto"
        // with ,"previous":"ask" gives {"mode":"auto","previous":"ask"}. Without a mode it is
        // dropped.
        const std::string permissions = mode ? R"({"mode":")" + *mode + "\"" + extra + "}" : "{}";
        f.frame("box-a", R"({"id":"box-a","permissions":)" + permissions + "}");
        const auto current = f.store->permissions("box-a");
        PermissionChange change{.host = "box-a"};
        // A missing or unknown mode selects ask, the lowest, while previous keeps the reported
        // text unchanged, so the model can still tell the two apart.
        change.mode = current && current->mode ? permissionMode(*current->mode).value_or(PermissionMode::ask)
                                               : PermissionMode::ask;
        change.previous = current ? current->mode : std::nullopt;
        model = std::make_unique<PermissionsModel>(*f.store, change);
        // Every preview reports the host's mode unless a test says otherwise.
        const std::string from = mode ? R"({"from":")" + *mode + "\"}" : "{}";
        // Three modes by three apply times give nine previews, so a test can move between choices
        // without planning each one.
        for (const char* to : {"ask", "auto", "unattended"}) {
            for (const char* when : {"idle", "next-restart", "now"}) {
                plan(std::string("host set box-a --permissions ") + to + " --apply " + when + dry, from);
            }
        }
    }
    // Replaces any reply already set for the same words, which is how a test overrides the
    // constructor's defaults. The words must include the dry-run ending to match a preview;
    // without it they match the save itself.
    void plan(const std::string& words, const std::string& data) { f.runner->replies[words] = ok(json(data)); }
    std::vector<std::string> commands() const { return f.runner->commands(); }
};

TEST(PermissionsModel, OpeningOnTheCurrentModeCannotSaveAndShowsWhy) {
    Sheet s("auto");
    s.plan("host set box-a --permissions auto --apply next-restart" + dry, R"({"from":"auto"})");
    // A preview counts as awaited even before start() has sent one, but the unchanged mode is the
    // reason shown, since no preview could make that choice worth saving.
    EXPECT_TRUE(s.model->waitingForPreview());
    EXPECT_EQ(s.model->disabledReason(), "Already Auto-review");
    EXPECT_EQ(s.model->primaryLabel(), "Use Auto-review");
    s.model->start();
    // Opening reads the host first and then previews the current choice. Both replies are in when
    // start() returns, because nothing is held.
    EXPECT_EQ(s.commands(),
              (std::vector<std::string>{"host show box-a",
                                        "host set box-a --permissions auto --apply next-restart --dry-run"}));
    EXPECT_FALSE(s.model->waitingForPreview());
    EXPECT_FALSE(s.model->canSave());
    EXPECT_EQ(s.model->disabledReason(), "Already Auto-review");
}

TEST(PermissionsModel, RaisingWaitsForTheTypedHostAndSendsTheConfirmation) {
    Sheet s("auto");
    s.plan("host set box-a --permissions unattended --apply next-restart" + dry,
           R"({"from":"auto","affected_units":["api","web"]})");
    s.model->start();
    s.model->select(PermissionMode::unattended);
    EXPECT_TRUE(s.model->change().needsConfirmation());
    EXPECT_EQ(s.model->primaryLabel(), "Turn on Full Access");
    EXPECT_EQ(s.model->affectsText(), "api, web");
    EXPECT_EQ(s.model->disabledReason(), "Type box-a to confirm");
    // One trailing space is enough to keep saving off; the name is not trimmed.
    s.model->setTyped("box-a ");
    EXPECT_FALSE(s.model->canSave());
    s.model->setTyped("box-a");
    EXPECT_TRUE(s.model->canSave());
    EXPECT_EQ(s.model->disabledReason(), std::nullopt);

    QCoro::waitFor(s.model->save());
    const std::vector<std::string> sent{"host",    "set",          "box-a",     "--permissions",   "unattended",
                                        "--apply", "next-restart", "--confirm", "unattended box-a"};
    // Compares the separate words, since the joined text from commands() could not show that
    // "unattended box-a" is passed as one argument.
    EXPECT_TRUE(std::ranges::any_of(s.f.runner->calls, [&](const auto& call) { return call.words == sent; }));
    // No new frame has arrived, so this mode comes from the save itself and not from the host.
    EXPECT_EQ(s.f.store->permissions("box-a")->mode, "unattended");
}

TEST(PermissionsModel, LoweringDefaultsToIdleWithoutConfirmation) {
    Sheet s("unattended");
    s.model->start();
    // Choosing a lower mode also moves the apply time to idle, and the preview that follows must
    // already carry it.
    s.model->select(PermissionMode::ask);
    EXPECT_EQ(s.model->change().apply, "idle");
    EXPECT_FALSE(s.model->change().needsConfirmation());
    EXPECT_EQ(s.commands().back(), "host set box-a --permissions ask --apply idle --dry-run");
}

TEST(PermissionsModel, OnlyTheNewestPreviewCounts) {
    Sheet s("ask");
    const std::string first = "host set box-a --permissions auto --apply next-restart" + dry;
    const std::string second = "host set box-a --permissions auto --apply now" + dry;
    // Held commands get no reply until the test releases them, which leaves two previews under way
    // at the same time.
    s.f.runner->held = {first, second};
    s.model->start();
    s.model->select(PermissionMode::auto_);
    s.model->setApply("now");
    // The older reply arrives first and looks valid, but it describes next-restart while the
    // choice is now "now". Accepting it would open saving on a preview of another command.
    s.f.runner->release(first, ok(json(R"({"from":"ask"})")));
    s.f.settle();
    EXPECT_FALSE(s.model->reviewed());
    s.f.runner->release(second, ok(json(R"({"from":"ask"})")));
    s.f.settle();
    ASSERT_TRUE(s.model->reviewed());
    EXPECT_EQ(s.model->reviewed()->apply, "now");
}

// The primary key pressed while the preview is on its way saves once the preview allows it; a
// change of mode meanwhile, or a preview that then forbids it, saves nothing; other refusals say why.
TEST(PermissionsModel, APrimaryKeyDuringThePreviewSavesOnceItAllows) {
    const std::string saveWords =
        "host set box-a --permissions unattended --apply next-restart --confirm unattended box-a";
    const std::string preview = "host set box-a --permissions unattended --apply next-restart" + dry;
    struct Case {
        const char* name;
        std::string from;  // what the preview reports
        bool changeMode;   // the operator picks another mode before it comes
        bool saved;
    };
    // Each row changes one thing between the request and the reply. In the second the host turns
    // out to be on ask instead of auto; in the third the reply belongs to a choice that has been
    // left.
    const Case cases[] = {
        {"allowed", "auto", false, true},
        {"the host's mode moved", "ask", false, false},  // clears the typed confirmation
        {"another mode chosen", "auto", true, false},
    };
    for (const auto& c : cases) {
        Sheet s("auto");
        s.model->start();
        // Set after start(), so the opening preview is answered at once and only the one for
        // unattended waits.
        s.f.runner->held = {preview};
        s.model->select(PermissionMode::unattended);
        s.model->setTyped("box-a");
        // No reason returned means the request was taken, here to wait for the preview rather than
        // to save at once.
        EXPECT_EQ(s.model->requestSave(), std::nullopt) << c.name;
        EXPECT_TRUE(s.model->saveRequested()) << c.name;
        if (c.changeMode) s.model->select(PermissionMode::ask);
        s.f.runner->release(preview, ok(json(R"({"from":")" + c.from + R"("})")));
        s.f.settle();
        EXPECT_EQ(std::ranges::count(s.commands(), saveWords), c.saved ? 1 : 0) << c.name;
        // The request must end even when nothing was saved; otherwise a later preview could set
        // off a save nobody asked for again.
        EXPECT_FALSE(s.model->saveRequested()) << c.name;
    }
    // Here no preview is pending, so a refusal comes back as text at once, and the same call goes
    // through after the name is typed.
    Sheet s("auto");
    s.model->start();
    s.model->select(PermissionMode::unattended);
    EXPECT_EQ(s.model->requestSave(), "Type box-a to confirm");
    s.model->setTyped("box-a");
    EXPECT_EQ(s.model->requestSave(), std::nullopt);
    s.f.settle();
    EXPECT_EQ(std::ranges::count(s.commands(), saveWords), 1);
}

TEST(PermissionsModel, ThePreviewCorrectsTheModeTheSheetBelieved) {
    Sheet s("ask");
    // The opening preview contradicts the frame, which reported ask.
    s.f.runner->replies["host set box-a --permissions ask --apply next-restart" + dry] =
        ok(json(R"({"from":"unattended"})"));
    s.model->start();
    s.model->select(PermissionMode::unattended);
    s.model->setTyped("box-a");
    // From ask, auto would be a raise. This reply says the host is on unattended, which makes it a
    // lowering: the typed name is dropped, no confirmation is needed and saving opens without one.
    s.plan("host set box-a --permissions auto --apply next-restart" + dry, R"({"from":"unattended"})");
    s.model->select(PermissionMode::auto_);
    EXPECT_EQ(s.model->change().previous, "unattended");
    EXPECT_EQ(s.model->change().typed, "");
    EXPECT_FALSE(s.model->change().needsConfirmation());
    EXPECT_TRUE(s.model->canSave());
}

TEST(PermissionsModel, UnusablePreviewsDisableSaving) {
    Sheet s("ask");
    // A successful reply without data is still unusable, because it says nothing about the host's
    // mode. The model turns it into an error of its own.
    s.f.runner->replies["host set box-a --permissions auto --apply next-restart" + dry] = ok();
    s.model->start();
    s.model->select(PermissionMode::auto_);
    ASSERT_TRUE(s.model->error());
    EXPECT_EQ(s.model->errorMessage(), "Permission preview was missing; check again before saving.");
    EXPECT_EQ(s.model->error()->error->code, "invalid_response");
    EXPECT_EQ(s.model->disabledReason(), "The preview failed · check again");
    EXPECT_FALSE(s.model->canSave());
    EXPECT_EQ(s.model->affectsText(), "No running units");
    // The command shown with the error has no --dry-run and ends in --json, so it differs from the
    // preview that was sent.
    EXPECT_EQ(s.model->errorCommand(), "tolvane host set box-a --permissions auto --apply next-restart --json");
    EXPECT_TRUE(s.f.store->toast()->error);

    // A failed reply shows its own message; "Check again" that succeeds clears it.
    s.f.runner->replies["host set box-a --permissions auto --apply next-restart" + dry] =
        failure("unreachable", "Host is down", "Check the network");
    // Sends the same preview again, so the reply just swapped in under the same words is the one
    // it gets.
    s.model->retry();
    EXPECT_EQ(s.model->errorMessage(), "Host is down");
    s.plan("host set box-a --permissions auto --apply next-restart" + dry, R"({"from":"ask"})");
    s.model->retry();
    EXPECT_FALSE(s.model->error());
}

TEST(PermissionsModel, AHostWithoutAModeWaitsForThePreviewToReportOne) {
    Sheet s(std::nullopt);
    EXPECT_EQ(s.model->change().mode, PermissionMode::ask);
    EXPECT_EQ(s.model->disabledReason(), "Reading the host's policy");
    // A preview that succeeds without naming a mode leaves the host's mode unknown, and saving
    // stays off whatever is selected.
    s.model->start();  // no "from" in the reply
    s.model->select(PermissionMode::auto_);
    EXPECT_FALSE(s.model->canSave());
    EXPECT_EQ(s.model->disabledReason(), "Reading the host's policy");

    // With no known previous mode the apply time is next-restart, so that is the preview to
    // answer. Once it reports auto, going to ask is a lowering and can be saved without typing.
    s.plan("host set box-a --permissions ask --apply next-restart" + dry, R"({"from":"auto"})");
    s.model->select(PermissionMode::ask);
    EXPECT_EQ(s.model->change().previous, "auto");
    EXPECT_TRUE(s.model->canSave());
}

TEST(PermissionsModel, SavedToastCountsRestartsAndUndoLowersAtOnce) {
    Sheet s("auto");
    s.model->start();
    s.model->select(PermissionMode::ask);
    // No dry-run ending: this answers the save. The two names in will_restart become "2 restart",
    // the one in unchanged becomes "1 unchanged", and a skipped unit without a reason reads "u1:
    // skipped".
    s.plan("host set box-a --permissions ask --apply idle",
           R"({"will_restart":["a","b"],"unchanged":["c"],"skipped":[{"unit":"u1"}]})");
    bool dismissed = false;
    QObject::connect(s.model.get(), &PermissionsModel::dismissed, [&] { dismissed = true; });
    QCoro::waitFor(s.model->save());
    EXPECT_TRUE(dismissed);
    const auto toast = s.f.store->toast();
    ASSERT_TRUE(toast);
    EXPECT_EQ(toast->message, "box-a · Asks first · 2 restart at next idle");
    EXPECT_EQ(toast->hint, "1 unchanged · u1: skipped");
    // The saved mode rose back up on undo: it needs the sheet and its confirmation.
    toast->undo();
    ASSERT_TRUE(s.f.store->sheet());
    EXPECT_EQ(s.f.store->sheet()->kind(), AppSheet::Kind::permissionUndo);
    EXPECT_EQ(s.f.store->sheet()->mode(), "auto");
}

TEST(PermissionsModel, UndoOfARaiseIsSentAtOnce) {
    Sheet s("ask");
    s.model->start();
    s.model->select(PermissionMode::auto_);
    s.model->setTyped("box-a");
    QCoro::waitFor(s.model->save());
    // Clears the log so that the first command seen afterwards is the undo's own.
    s.f.runner->calls.clear();
    s.f.store->toast()->undo();
    s.f.settle();
    ASSERT_FALSE(s.commands().empty());
    // Undo works out its own apply time: returning from auto to ask is a lowering and uses idle,
    // although the save went out with next-restart.
    EXPECT_EQ(s.commands().front(), "host set box-a --permissions ask --apply idle");
}

TEST(PermissionsModel, FailedSavesStayOpenAndStalePartialsCountAsSaved) {
    Sheet s("ask");
    s.model->start();
    s.model->select(PermissionMode::auto_);
    s.model->setTyped("box-a");
    const std::string send = "host set box-a --permissions auto --apply next-restart --confirm auto box-a";
    // A refused save leaves the store's record on ask and the model ready for another try.
    s.f.runner->replies[send] = failure("denied", "No");
    QCoro::waitFor(s.model->save());
    EXPECT_EQ(s.model->errorMessage(), "No");
    EXPECT_FALSE(s.model->busy());
    EXPECT_EQ(s.f.store->permissions("box-a")->mode, "ask");

    // The partial that the host has not received yet still saves, marked stale.
    Envelope partial = failure("partial");
    partial.data = json(R"({"policy_stale":true})");
    s.f.runner->replies[send] = partial;
    s.model->retry();  // clears the error block as a fresh preview does
    // The name typed earlier survives the retry, because the preview reported the same previous
    // mode. The planned reply depends on the --confirm words being there.
    QCoro::waitFor(s.model->save());
    const auto record = s.f.store->permissions("box-a");
    EXPECT_EQ(record->mode, "auto");
    EXPECT_EQ(record->policy_stale, true);
    EXPECT_EQ(s.f.store->toast()->message, "Saved · box-a applies it when reachable");
}

TEST(PermissionsModel, UndoOfferLastsADayAndNeedsAKnownPreviousMode) {
    // The ages below come out right only if the fixture's clock reads this same time.
    const double now = 1'700'000'000;
    const struct {
        std::string extra;
        std::optional<std::string> changed;
    } cases[] = {
        {R"(,"previous":"unattended","changed_at":)" + std::to_string(now - 300) + R"(,"changed_by":"ada")",
         "changed 5m ago by ada"},
        {R"(,"previous":"ask","changed_at":)" + std::to_string(now - 86399), "changed 23h 59m ago"},
        {R"(,"previous":"ask","changed_at":)" + std::to_string(now - 86400), std::nullopt},
        {R"(,"previous":"odd","changed_at":)" + std::to_string(now - 10), std::nullopt},
        {R"(,"changed_at":)" + std::to_string(now - 10), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extra);
        Sheet s("auto", c.extra);
        const auto offer = s.model->undoOffer();
        EXPECT_EQ(offer ? std::optional(offer->changed) : std::nullopt, c.changed);
    }
}

}  // namespace
}  // namespace tolvane
