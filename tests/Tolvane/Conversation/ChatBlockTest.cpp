#include <gtest/gtest.h>

#include "Tolvane/Conversation/ChatBlock.h"

namespace tolvane {
namespace {

using Blocks = std::vector<ChatBlock>;

TEST(ChatBlockTest, Splits) {
    struct Case {
        const char* text;
        Blocks blocks;
    };
    const Case cases[] = {
        {"", {}},
        {"\n\n\n", {}},
        {"a\nb\n\nc", {{0, "text", "a\nb"}, {1, "text", "c"}}},
        {"a\n  \nb", {{0, "text", "a\n  \nb"}}},
        {"p\n###### T", {{0, "text", "p"}, {1, "h3", "T"}}},
        {"#word", {{0, "h1", "word"}}},
        {"## \tTitle \t", {{0, "h2", "Title"}}},
        {"###", {{0, "h3", ""}}},
        {"- a\n* b\n-c", {{0, "list", "\u2022 a"}, {1, "list", "\u2022 b"}, {2, "text", "-c"}}},
        {"  - a\n  ```", {{0, "text", "  - a\n  ```"}}},
        {"```py \n# x\n\n- y\n```trailing\nz", {{0, "code:py ", "# x\n\n- y"}, {1, "text", "z"}}},
        {"```sh\nls\n", {{0, "code:sh", "ls\n"}}},
        {"```\n```", {{0, "code:", ""}}},
    };
    for (const auto& c : cases) EXPECT_EQ(ChatBlock::parse(c.text), c.blocks) << c.text;
}

}  // namespace
}  // namespace tolvane
