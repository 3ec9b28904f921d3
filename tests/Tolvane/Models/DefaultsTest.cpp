/*
 * Covers the two editors for stored defaults, the model cell and the context row, together with
 * the rules that turn the context field's text into a command. Each editor is built over a store
 * whose runner records commands, then driven as a user would drive it. Seeding from a stored row
 * must send nothing, while a choice or a save sends its command at once and shows any refusal or
 * warning as a message. Most tests call settle() before they look, since results arrive
 * asynchronously. The last test measures and grabs the real widgets to prove that the trailing
 * text is drawn.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <set>

#include "Tolvane/DesignSystem/Controls/TField.h"
#include "Tolvane/DesignSystem/Controls/TText.h"
#include "Tolvane/Models/ContextDefaultRow.h"
#include "Tolvane/Models/DefaultModelCell.h"
#include "Tolvane/Store/StoreTestSupport.h"

namespace tolvane {
namespace {

using namespace tolvane::testing;
using Words = std::vector<std::string>;

// Absent efforts mean that nothing is known about them, which differs from a list that lacks the
// chosen one: only the latter makes a model change drop the effort.
ModelEntry model(std::string id, std::optional<Words> efforts) {
    ModelEntry e;
    e.id = std::move(id);
    e.efforts = std::move(efforts);
    return e;
}

// sent() settles first and then returns every command since the calls were last cleared. Commands
// without a scripted reply succeed, so the tests script only those that must fail or warn.
struct DefaultsFixture : StoreFixture {
    DefaultsFixture() { launch(); }
    Words sent() {
        settle();
        return runner->commands();
    }
};

TEST(DefaultModelCell, WritesEachChangeAtOnce) {
    DefaultsFixture f;
    int saved = 0;
    DefaultModelCell cell(*f.store,
                          {"claude",
                           "default",
                           std::nullopt,
                           {model("m", Words{"low", "high"}), model("n", Words{"low"}), model("free", std::nullopt)},
                           false,
                           [&] { ++saved; }},
                          std::nullopt);
    EXPECT_TRUE(f.sent().empty());  // seeding writes nothing
    cell.chooseModel("m");
    EXPECT_EQ(f.sent(), (Words{"config set models.claude.default.model m"}));
    // No host was given to the cell, so the call carries none; the next test passes "h" and finds
    // it on the call.
    EXPECT_EQ(f.runner->calls.back().host, std::nullopt);
    EXPECT_EQ(saved, 1);
    cell.chooseEffort("high");
    // The effort's own write is recorded as soon as it is chosen, so clearing here without
    // settling leaves just the commands of the model change.
    f.runner->calls.clear();
    cell.chooseModel("n");  // "high" is not one of n's efforts
    // The model goes first, then the effort it does not accept. An empty choice is written as
    // null, which removes the stored value.
    EXPECT_EQ(f.sent(),
              (Words{"config set models.claude.default.model n", "config set models.claude.default.effort null"}));
    EXPECT_EQ(cell.selection().effort, "");
    f.runner->calls.clear();
    cell.chooseModel("free");  // no efforts list: only the model
    cell.chooseModel("");
    EXPECT_EQ(f.sent(),
              (Words{"config set models.claude.default.model free", "config set models.claude.default.model null"}));
    EXPECT_FALSE(cell.windowCaption());
}

TEST(DefaultModelCell, FailuresKeepTheStoredValueAndWarningsShow) {
    DefaultsFixture f;
    DefaultRow stored;
    stored.model = "m";
    DefaultModelCell cell(*f.store, {"codex", "lane", "h", {model("m", std::nullopt)}, true, {}}, stored);
    f.runner->replies["config set models.codex.lane.model x"] = failure("bad", "No such model");
    cell.chooseModel("x");
    f.settle();
    // The user sees the envelope's message text, not its code "bad".
    EXPECT_EQ(cell.message(), "No such model");
    // seeded() follows what is stored, not what was tried. Since it still holds m after x was
    // refused, going back to m has nothing to write.
    EXPECT_EQ(cell.seeded()->model, "m");
    f.runner->calls.clear();
    cell.chooseModel("m");  // the stored one: nothing to write
    EXPECT_TRUE(f.sent().empty());
    Envelope warned = ok();
    warned.warnings = std::vector<CLIWarning>{{.message = "one"}, {.message = "two"}};
    f.runner->replies["config set models.codex.lane.model y"] = warned;
    cell.chooseModel("y");
    f.settle();
    EXPECT_EQ(cell.message(), "one \u00B7 two");
    EXPECT_EQ(f.runner->calls.back().host, "h");
}

TEST(DefaultModelCell, RecordsOnlyPositiveWindowsUnderASafeKey) {
    DefaultsFixture f;
    DefaultRow stored;
    stored.model = "m";
    DefaultModelCell cell(*f.store, {"codex", "lane", "h", {}, true, {}}, stored);
    cell.recordWindow(200000);
    // The model id becomes the last part of a dotted key. "m" fits, but the dot in "gpt-4.1" would
    // split it into two parts, so that window is refused with a message and never sent.
    EXPECT_EQ(f.sent(), (Words{"config set models.codex.windows.m 200000"}));
    f.runner->calls.clear();
    cell.recordWindow(-5);
    cell.chooseModel("gpt-4.1");
    // Drops the write made by choosing the model, so whatever remains comes from recording the
    // window.
    f.runner->calls.clear();
    cell.recordWindow(1000);
    EXPECT_TRUE(f.sent().empty());
    EXPECT_FALSE(cell.message().empty());
}

TEST(DefaultContextSelection, SeedingAndCommandLines) {
    DefaultRow config;
    config.ctx_limit = 150000;
    config.ctx_window = 200000;
    config.sources = std::map<std::string, std::string>{{"ctx_limit", "config:file"}};
    DefaultRow derived = config;
    derived.ctx_limit = 140000;
    derived.sources = std::map<std::string, std::string>{{"ctx_limit", "derived:model"}};
    DefaultRow noWindow = derived;
    noWindow.ctx_window = 0;
    using DCS = std::pair<std::string, std::string>;
    auto init = [](const std::string& rt, const std::optional<DefaultRow>& d) {
        const auto i = DefaultContextSelection::initial(rt, d);
        return DCS{i.context, i.percent};
    };
    EXPECT_EQ(init("claude", std::nullopt), (DCS{"", "70"}));
    EXPECT_EQ(init("codex", std::nullopt), (DCS{"", "auto"}));
    // A source beginning with "config:" marks a limit somebody set, so it is shown as the token
    // count 150000. A derived limit leaves the count empty: 140000 of 200000 is 70, which is also
    // where claude starts without a row.
    EXPECT_EQ(init("claude", config), (DCS{"150000", "auto"}));
    EXPECT_EQ(init("claude", derived), (DCS{"", "70"}));
    // A window of 0 cannot give a share, so codex falls back to "auto".
    EXPECT_EQ(init("codex", noWindow), (DCS{"", "auto"}));

    struct Case {
        const char* runtime;
        const char* field;
        Words argv;
    };
    // Spaces, a trailing percent sign and a leading plus are stripped first. A number up to 100 is
    // then a share and gets its sign back, while 101 and above is a token count sent bare. The
    // twenty-digit case does not fit in 64 bits, so it is handled like other text that is not a
    // number.
    const Case cases[] = {
        {"claude", "70", Words{"models", "ctx", "claude", "70%"}},
        {"claude", " 85% ", Words{"models", "ctx", "claude", "85%"}},
        {"claude", "100", Words{"models", "ctx", "claude", "100%"}},
        {"claude", "101", Words{"models", "ctx", "claude", "101"}},
        {"claude", "+150000", Words{"models", "ctx", "claude", "150000"}},
        {"claude", "AUTO", Words{"models", "ctx", "claude", "auto"}},
        // Emptied: "auto" for every runtime, whatever the placeholder shows.
        {"claude", "", Words{"models", "ctx", "claude", "auto"}},
        {"codex", " \t", Words{"models", "ctx", "codex", "auto"}},
        // Neither a number nor "auto": sent as a share, for the backend to judge.
        {"claude", "abc", Words{"models", "ctx", "claude", "abc%"}},
        {"claude", "99999999999999999999", Words{"models", "ctx", "claude", "99999999999999999999%"}},
    };
    for (const Case& c : cases) EXPECT_EQ(DefaultContextSelection::argv(c.runtime, c.field), c.argv) << c.field;
    // A negative share would read as an option: refused with a failure envelope, never sent.
    const auto negative = DefaultContextSelection::argv("claude", "-5");
    ASSERT_FALSE(negative);
    EXPECT_NE(negative.error().ok, true);
}

TEST(ContextDefaultRow, TrailingTextSaveAndSavedMark) {
    DefaultsFixture f;
    DefaultRow derived;
    derived.ctx_limit = 140000;
    derived.ctx_window = 200000;
    derived.sources = std::map<std::string, std::string>{{"ctx_limit", "derived:x"}};
    ContextDefaultRow row(*f.store, "claude", std::nullopt, derived);
    EXPECT_EQ(row.field(), "70");
    // The 70 in the field is a share, so the percent sign leads and the limit of 140000 follows as
    // 140K. With "auto" the sign goes and the limit stays.
    EXPECT_EQ(row.trailing(), "%  = 140K");
    row.setField("auto");
    EXPECT_EQ(row.trailing(), "= 140K");
    ContextDefaultRow codex(*f.store, "codex", "h", std::nullopt);
    EXPECT_EQ(codex.trailing(), "");
    row.setField("70");
    row.save();
    EXPECT_EQ(f.sent(), (Words{"models ctx claude 70%"}));
    EXPECT_TRUE(row.saved());
    // The first save is marked at 0 s and the second at 1 s. At 2.5 s the first wait has run out
    // but the second has not, so the mark must still show; at 3.5 s both are over.
    f.clock->advance(1);
    row.save();
    f.settle();
    f.clock->advance(1.5);
    f.settle();
    EXPECT_TRUE(row.saved());  // the older wait does not hide the newer mark
    f.clock->advance(1);
    f.settle();
    EXPECT_FALSE(row.saved());
}

TEST(ContextDefaultRow, TheBackendJudgesOddTextAndRefusalsShowAsTheMessage) {
    DefaultsFixture f;
    ContextDefaultRow row(*f.store, "claude", "h", std::nullopt);
    // The key holds the text as sent, with the percent sign that argv adds to "abc".
    f.runner->replies["models ctx claude abc%"] = failure("bad", "Not a share");
    row.setField("abc");
    row.save();
    EXPECT_EQ(f.sent(), (Words{"models ctx claude abc%"}));
    EXPECT_EQ(f.runner->calls.back().host, "h");
    EXPECT_EQ(row.message(), "Not a share");
    EXPECT_FALSE(row.saved());
    // A refused entry stays in the field, so it can be corrected without typing it again.
    EXPECT_EQ(row.field(), "abc");
    // Emptied: "auto" goes out, though the placeholder reads 70.
    f.runner->calls.clear();
    row.setField("");
    EXPECT_EQ(row.trailing(), "%");
    row.save();
    EXPECT_EQ(f.sent(), (Words{"models ctx claude auto"}));
    // A save that succeeds also clears the message left by the earlier refusal.
    EXPECT_EQ(row.message(), "");
    // Refused before sending: nothing runs, the reason shows under the row and in the toast.
    f.runner->calls.clear();
    row.setField("-5");
    row.save();
    EXPECT_TRUE(f.sent().empty());
    // It is refused as a value, and a command that never ran offers nothing to copy.
    EXPECT_EQ(row.message(), "refused \"-5%\": a value must not begin with \"-\"");
    ASSERT_TRUE(f.store->toast());
    EXPECT_TRUE(f.store->toast()->error);
    EXPECT_EQ(f.store->toast()->message, row.message());
    EXPECT_FALSE(f.store->toast()->command);
}

TEST(ContextDefaultRow, TrailingTextIsDrawnInTheField) {
    DefaultsFixture f;
    DefaultRow derived;
    derived.ctx_limit = 140000;
    derived.ctx_window = 200000;
    derived.sources = std::map<std::string, std::string>{{"ctx_limit", "derived:x"}};
    ContextDefaultRow row(*f.store, "claude", std::nullopt, derived);
    // The widget needs a size and must be shown, or the layout would give no meaningful positions
    // to check below.
    row.resize(400, 60);
    row.show();
    TField* field = row.editor();
    TText* trailing = field->trailingText();
    ASSERT_TRUE(trailing);
    const auto drawnAtTheEnd = [&](const QString& text) {
        f.settle();
        EXPECT_TRUE(trailing->isVisibleTo(&row)) << text.toStdString();
        EXPECT_EQ(trailing->text(), text);
        const QRect box = field->box()->rect();
        // Expressed in the box's coordinates, the same ones that contains() and grab() use below.
        const QRect at(trailing->mapTo(field->box(), QPoint()), trailing->size());
        EXPECT_TRUE(box.contains(at)) << text.toStdString();
        EXPECT_GE(at.left(), field->lineEdit()->geometry().right());
        // Narrower than its size hint, the text would be cut off.
        EXPECT_GE(at.width(), trailing->sizeHint().width());
        // Ink, not an empty box: the text's pixels differ from the box's fill.
        const QImage image = field->box()->grab(at).toImage();
        std::set<QRgb> colours;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) colours.insert(image.pixel(x, y));
        // Smoothed glyph edges add shades between ink and fill, whereas a bare fill would give a
        // single colour.
        EXPECT_GT(colours.size(), 2u) << text.toStdString();
    };
    drawnAtTheEnd(QStringLiteral("%  = 140K"));
    field->lineEdit()->insert("x");  // "70x": not a share
    drawnAtTheEnd(QStringLiteral("= 140K"));

    // Nothing to say: nothing drawn, and the editor takes the room.
    ContextDefaultRow codex(*f.store, "codex", std::nullopt, std::nullopt);
    codex.resize(400, 60);
    codex.show();
    f.settle();
    EXPECT_FALSE(codex.editor()->trailingText() && codex.editor()->trailingText()->isVisibleTo(&codex));
    // Cleared first, because insert() adds at the cursor and would otherwise extend the "auto"
    // already there.
    codex.editor()->lineEdit()->clear();
    codex.editor()->lineEdit()->insert("50");
    f.settle();
    ASSERT_TRUE(codex.editor()->trailingText());
    EXPECT_TRUE(codex.editor()->trailingText()->isVisibleTo(&codex));
    // Codex has no stored row here, so there is no limit to append after the sign.
    EXPECT_EQ(codex.editor()->trailingText()->text(), "%");
}

}  // namespace
}  // namespace tolvane
