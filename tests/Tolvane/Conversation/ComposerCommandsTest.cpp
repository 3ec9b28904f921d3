/*
 * Checks how slash commands are matched, decoded and loaded for the composer. The matching tests
 * work on plain lists, while the loading tests run against the store's fake runner and clock. A
 * load belongs to an identity string built from the target; its result is reused for a while, and
 * a reply is discarded if the identity has changed in the meantime.
 */
#include <gtest/gtest.h>

#include "Tolvane/Conversation/ComposerCommands.h"
#include "Tolvane/Conversation/ConversationTestSupport.h"

namespace tolvane {
namespace {

using namespace testing;

std::vector<std::string> names(const std::vector<ComposerCommand>& commands) {
    std::vector<std::string> out;
    for (const auto& c : commands) out.push_back(c.name);
    return out;
}

ComposerCommand named(std::string name) {
    ComposerCommand c;
    c.name = std::move(name);
    return c;
}

TEST(ComposerMatchTest, Filter) {
    // Names that start with the query come first. "prompts:explain" matches only because an "r" is
    // followed later by an "e".
    EXPECT_EQ(names(ComposerMatch::filter(ComposerCommand::examples(), "re")),
              (std::vector<std::string>{"resume", "review-changes", "release-notes", "prompts:explain"}));
    EXPECT_EQ(ComposerMatch::filter(ComposerCommand::examples(), "").size(), 25u);
    const std::vector<ComposerCommand> list = {named("model-x"), named("model"), named("tools:check"),
                                               named("compact")};
    // The exact name wins over the longer one although it stands later in the list, and case is
    // ignored.
    EXPECT_EQ(names(ComposerMatch::filter(list, "MODEL")), (std::vector<std::string>{"model", "model-x"}));
    // "tc" needs a "t" with a "c" after it. In "compact" the only "t" is the last letter, so it
    // does not match.
    EXPECT_EQ(names(ComposerMatch::filter(list, "tc")), std::vector<std::string>{"tools:check"});
}

TEST(ComposerMatchTest, Command) {
    const std::vector<ComposerCommand> list = {named("model")};
    struct Case {
        const char* text;
        bool found;
    };
    // The full name must match with the same case and end at a space, a line break or the end of
    // the text.
    for (const auto& c : {Case{"/model high", true}, Case{"/model\nmore", true}, Case{"/model", true},
                          Case{"/Model", false}, Case{"model", false}, Case{"/mod", false}}) {
        EXPECT_EQ(ComposerMatch::command(c.text, list).has_value(), c.found) << c.text;
    }
}

TEST(ComposerCommandTest, DecodeDefaults) {
    // A behavior of the wrong type falls back to the default instead of failing the whole command.
    const auto c = ComposerCommand::decode(nlohmann::json::parse(R"({"name":"x","behavior":3})"));
    EXPECT_EQ(c->behavior, "unsupported");
    EXPECT_EQ(c->group, "custom");
    EXPECT_EQ(c->source, "built-in");
    EXPECT_EQ(c->invocation, "/x");
}

TEST(ComposerCommandsTest, LoadsCachesAndRefreshes) {
    StoreFixture f;
    f.launch();
    auto& runner = *f.runner;
    // The row with an empty name and the second "review" are dropped, which leaves two rows.
    runner.replies["unit-commands u"] = ok(json(R"({"commands":[{"name":"review","behavior":"send"},{"name":""},
        {"name":"review","description":"second"},{"name":"plan"}]})"));
    ComposerCommands commands;
    const TermTarget target{"h", "u", "u", false};
    const auto identity = ComposerCommands::identity(target, *f.store);
    EXPECT_EQ(identity, "h|u||");
    QCoro::waitFor(commands.load(target, identity, QPointer<TolvaneStore>(f.store.get()), false));
    EXPECT_EQ(names(commands.rows()), (std::vector<std::string>{"review", "plan"}));
    EXPECT_TRUE(commands.ready());

    QCoro::waitFor(commands.load(target, identity, QPointer<TolvaneStore>(f.store.get()), false));
    EXPECT_EQ(runner.commands().size(), 1u);  // fresh for 30 s
    // Goes one second past the 30 during which a loaded list is reused.
    f.clock->advance(31);
    QCoro::waitFor(commands.load(target, identity, QPointer<TolvaneStore>(f.store.get()), false));
    EXPECT_EQ(runner.commands().size(), 2u);
    // The last argument forces a reload even though the list is fresh, and adds --refresh to the
    // command.
    QCoro::waitFor(commands.load(target, identity, QPointer<TolvaneStore>(f.store.get()), true));
    EXPECT_EQ(runner.commands().back(), "unit-commands u --refresh");

    runner.replies["unit-commands u"] = failure("unreachable");
    QCoro::waitFor(commands.load(target, identity, QPointer<TolvaneStore>(f.store.get()), true));
    // A failed reload also removes the rows loaded earlier.
    EXPECT_TRUE(commands.rows().empty());
    EXPECT_TRUE(commands.failure());
    QCoro::waitFor(commands.load(target, identity, QPointer<TolvaneStore>(f.store.get()), false));
    // Five calls: the first load, the one after the clock moved, two forced reloads and this
    // retry. The second load was served from the cached list.
    EXPECT_EQ(runner.commands().size(), 5u);  // a failure is tried again at once
}

TEST(ComposerCommandsTest, ReplyForAnOldIdentityIsDropped) {
    StoreFixture f;
    f.launch();
    f.runner->held.insert("unit-commands u");
    ComposerCommands commands;
    const TermTarget target{"h", "u", "u", false};
    // The load is started but not awaited, because its command is held; waiting here before the
    // release would never end.
    auto task = commands.load(target, "h|u||", QPointer<TolvaneStore>(f.store.get()), false);
    // Changes the identity while the reply is outstanding, so the row it brings must not be
    // stored.
    commands.invalidate("h|v||");
    f.runner->release("unit-commands u", ok(json(R"({"commands":[{"name":"x"}]})")));
    QCoro::waitFor(std::move(task));
    EXPECT_TRUE(commands.rows().empty());
    EXPECT_FALSE(commands.ready());
    EXPECT_EQ(commands.identity(), "h|v||");
}

}  // namespace
}  // namespace tolvane
