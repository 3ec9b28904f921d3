/*
 * Checks what is shown for a blocked session, namely its label, title, hint and whether only the
 * terminal can resolve it, and how a Blocked is read from JSON and compared.
 */
#include <gtest/gtest.h>

#include "Tolvane/Model/Blocked.h"

namespace tolvane {
namespace {

TEST(Blocked, DerivedValuesByKind) {
    struct Case {
        // Optional so that an absent kind can be tested beside an empty and an unknown one. All
        // three end up as "Dialog", and so does "Login", since kinds are matched by exact case.
        std::optional<std::string> kind;
        const char* label;
        const char* title;
        bool terminal;
        std::optional<std::string_view> hint;
    };
    const char* other = "Open Terminal to review the problem and continue.";
    for (const auto& c : std::initializer_list<Case>{
             {"permission", "Permission", "Allow?", false, std::nullopt},
             {"question", "Question", "Allow?", false, std::nullopt},
             {"trust", "Trust folder", "claude needs folder approval on mac", true,
              "Open Terminal and review the folder before continuing."},
             {"login", "Login", "claude isn't signed in on mac", true,
              "Sign in on this machine, then restart the session to resume the same conversation."},
             {"bypass_confirm", "Bypass confirmation", "claude needs permission confirmation", false,
              "Review the permission choices below, or continue in Terminal."},
             {"picker", "Choose conversation", "Choose a conversation in claude", true,
              "Open Terminal to select the conversation to resume."},
             {std::nullopt, "Dialog", "claude needs attention on mac", false, other},
             {"Login", "Dialog", "claude needs attention on mac", false, other},
             {"", "Dialog", "claude needs attention on mac", false, other},
         }) {
        // The text is the same for each kind, so the titles show which kinds use it: permission
        // and question do, the others build theirs from the runtime and host.
        Blocked blocked{.kind = c.kind, .text = "Allow?"};
        const auto name = c.kind.value_or("(absent)");
        EXPECT_EQ(kindLabel(blocked), c.label) << name;
        EXPECT_EQ(recoveryTitle(blocked, "claude", "mac"), c.title) << name;
        EXPECT_EQ(terminalOnly(blocked), c.terminal) << name;
        EXPECT_EQ(recoveryHint(blocked), c.hint) << name;
    }
}

TEST(Blocked, QuestionTitleComesFromText) {
    // An empty text is used as it is; only an absent one brings the standard sentence.
    EXPECT_EQ(recoveryTitle(Blocked{.kind = "question", .text = ""}, "claude", "mac"), "");
    EXPECT_EQ(recoveryTitle(Blocked{.kind = "question"}, "claude", "mac"), "Choose an option to continue");
    EXPECT_EQ(recoveryTitle(Blocked{.kind = "picker"}, "codex", "mac"), "Choose a conversation in codex");
}

TEST(Blocked, DecodingAndEquality) {
    auto blocked = parseJSON<Blocked>(R"({"kind": "question", "options": ["a", 1, "b"], "since": "now",
                                          "fingerprint": "f1"})")
                       .value();
    // Decoding is lenient: the number among the options is dropped and a "since" of the wrong type
    // counts as absent. Options that are not a list are absent too, without failing the whole
    // object.
    EXPECT_EQ(blocked.options, (std::vector<std::string>{"a", "b"}));
    EXPECT_FALSE(blocked.since.has_value());
    EXPECT_FALSE(parseJSON<Blocked>(R"({"options": "a"})")->options.has_value());

    auto changed = blocked;
    // The fingerprint takes part in equality, so two blocks that read the same still differ when
    // it changes.
    changed.fingerprint = "f2";
    EXPECT_NE(blocked, changed);
}

}  // namespace
}  // namespace tolvane
