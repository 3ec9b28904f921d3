/*
 * Pins down how queued messages, attachments and drafts decode from JSON, and when a queued
 * message counts as acknowledged. Decoding comes in two strengths here: queued messages replace
 * missing or mistyped texts with empty strings, while draft attachments are refused when a
 * required field is bad. The base64 tests cover the encoding that draft thumbnails are stored in.
 * The acknowledgement test feeds hand-built queues, already known ids and transcript messages into
 * one function and compares the resulting id sets.
 */
#include <gtest/gtest.h>

#include "Tolvane/Model/MessageQueue.h"

namespace tolvane {
namespace {

TEST(MessageQueue, QueuedMessageRequiredTextsDefaultToEmpty) {
    auto empty = parseJSON<QueuedMessage>("{}").value();
    EXPECT_EQ(empty.id, "");
    EXPECT_EQ(empty.status, "");
    EXPECT_EQ(toJSONText(empty).value(), R"({"id":"","status":"","text":""})");

    // A wrong type is treated like a missing key: the number 5 is not turned into "5", and null
    // does not fail the message. Its good fields still come through.
    auto numericID = parseJSON<QueuedMessage>(R"({"id": 5, "text": "go", "status": null, "created": 10})").value();
    EXPECT_EQ(numericID.id, "");
    EXPECT_EQ(numericID.text, "go");
    EXPECT_EQ(numericID.status, "");
    EXPECT_EQ(numericID.created, 10.0);

    // A number with no fraction fits an integer field, so 3.0 reads as 3. The string "b" is not an
    // object and is dropped from the list, leaving one message.
    auto queue = parseJSON<MessageQueue>(R"({"revision": 3.0, "messages": [{"id": "a"}, "b"]})").value();
    EXPECT_EQ(queue.revision, 3);
    EXPECT_EQ(queue.messages->size(), 1u);
    EXPECT_TRUE(parseJSON<MessageQueue>("{}"));
}

TEST(MessageQueue, AttachmentIdentity) {
    // The host path wins over the name, and a fixed word stands in when both are absent.
    EXPECT_EQ(identity(ChatAttachment{.name = "a.txt", .host_path = "/h/a.txt"}), "/h/a.txt");
    EXPECT_EQ(identity(ChatAttachment{.name = "a.txt"}), "a.txt");
    EXPECT_EQ(identity(ChatAttachment{}), "attachment");
}

// Gives the list a record to sit in, so the test goes through the same per-element decoding as any
// record field holding a vector.
struct StoredDrafts {
    std::optional<std::vector<DraftAttachment>> attachments;
};
TOLVANE_RECORD(StoredDrafts, attachments)

TEST(MessageQueue, DraftAttachmentStoredForm) {
    const std::string good =
        R"({"id": "1B4E28BA-2FA1-11D2-883F-0016D3CCA427", "path": "/tmp/a.png", "name": "a.png", "size": 12,
            "kind": "image", "thumbnail": "AAEC/w==", "lineStart": 3})";
    auto draft = parseJSON<DraftAttachment>(good).value();
    ASSERT_TRUE(draft.thumbnail);
    // "AAEC" carries the bytes 0, 1, 2, and "/w==" carries the single byte 255: 63 shifted left by
    // 2 is 252, plus the top two bits of 48, which are 3.
    EXPECT_EQ(draft.thumbnail->data, (std::vector<std::uint8_t>{0, 1, 2, 255}));
    EXPECT_EQ(draft.lineStart, 3);
    const auto encoded = toJSONText(draft).value();
    EXPECT_NE(encoded.find(R"("thumbnail":"AAEC/w==")"), std::string::npos);
    EXPECT_EQ(parseJSON<DraftAttachment>(encoded), draft);

    // Required fields fail the attachment; the thumbnail and the line range only themselves.
    for (const char* broken : {
             R"({"id": "x", "path": "p", "name": "n", "kind": "file"})",
             R"({"id": "x", "path": "p", "name": "n", "kind": "file", "size": "12"})",
             R"({"id": "x", "path": "p", "name": "n", "kind": "file", "size": 12.5})",
             R"({"id": "x", "path": "p", "name": "n", "size": 12})",
             R"({"id": null, "path": "p", "name": "n", "kind": "file", "size": 12})",
         }) {
        EXPECT_FALSE(parseJSON<DraftAttachment>(broken)) << broken;
    }
    // The key is spelled lineStart, so line_start is ignored and the field stays absent. The
    // undecodable thumbnail is dropped too, yet the attachment itself still decodes.
    auto snake = parseJSON<DraftAttachment>(
                     R"({"id": "x", "path": "p", "name": "n", "kind": "file", "size": 1, "line_start": 4,
                         "thumbnail": "not base64!"})")
                     .value();
    EXPECT_FALSE(snake.lineStart || snake.thumbnail);

    // In a stored list, a failing attachment costs only itself.
    auto stored = parseJSON<StoredDrafts>(R"({"attachments": [
        {"id": "1", "path": "p", "name": "n", "kind": "file", "size": 1},
        {"id": "2", "path": "p", "name": "n", "size": 1},
        {"id": "3", "path": "p", "name": "n", "kind": "file", "size": 3}]})");
    ASSERT_TRUE(stored && stored->attachments);
    ASSERT_EQ(stored->attachments->size(), 2u);
    // Entry 2 has no kind and is skipped; the survivors keep their order, so index 1 now holds id
    // 3.
    EXPECT_EQ(stored->attachments->at(1).id, "3");
}

TEST(MessageQueue, Base64IsStrict) {
    EXPECT_EQ(base64Encode({}), "");
    // One byte leaves two padding signs and two bytes leave one. 'f' is 01100110, split into
    // 011001 (Z) and 100000 (g).
    EXPECT_EQ(base64Encode({'f'}), "Zg==");
    EXPECT_EQ(base64Encode({'f', 'o'}), "Zm8=");
    EXPECT_EQ(base64Encode({'f', 'o', 'o'}), "Zm9v");
    EXPECT_EQ(base64Decode("Zm8="), (std::vector<std::uint8_t>{'f', 'o'}));
    // In turn: missing padding, padding in the middle, too much padding, a trailing newline, a
    // character from the URL-safe alphabet, and leading padding.
    for (const char* bad : {"Zm8", "Zm=8", "Z===", "Zm9v\n", "Zm-v", "=Zm8"}) {
        EXPECT_FALSE(base64Decode(bad)) << bad;
    }
}

TEST(MessageQueue, DraftLines) {
    DraftAttachment draft;
    EXPECT_EQ(lines(draft), "");
    // An end without a start yields no range. The reverse case below does: a start without an end
    // is repeated as its own end, and a negative start is passed through as it is.
    draft.lineEnd = 20;
    EXPECT_EQ(lines(draft), "");
    draft.lineStart = 12;
    EXPECT_EQ(lines(draft), "12:20");
    draft.lineEnd.reset();
    draft.lineStart = 7;
    EXPECT_EQ(lines(draft), "7:7");
    draft.lineStart = -3;
    EXPECT_EQ(lines(draft), "-3:-3");
}

// Passing {} for either time leaves that field absent, which the acknowledgement cases treat
// differently from zero.
QueuedMessage message(std::string id, std::string text, std::string status, std::optional<double> created,
                      std::optional<double> deliveredAt) {
    QueuedMessage m;
    m.id = std::move(id);
    m.text = std::move(text);
    m.status = std::move(status);
    m.created = created;
    m.delivered_at = deliveredAt;
    return m;
}

TEST(MessageQueue, AcknowledgedIDs) {
    using IDs = std::set<std::string>;
    // Sets the messages field even when the list is empty, so ack({}, ...) covers an empty queue,
    // as distinct from the absent list in MessageQueue{}.
    const auto ack = [](std::vector<QueuedMessage> messages, IDs known, std::vector<UserMessage> user,
                        std::optional<double> oldest) {
        MessageQueue queue;
        queue.messages = std::move(messages);
        return acknowledgedIDs(queue, known, user, oldest);
    };

    // An empty or absent queue keeps what is known, gone messages included.
    EXPECT_EQ(acknowledgedIDs(MessageQueue{}, {"gone"}, {}, 5), IDs{"gone"});
    EXPECT_EQ(ack({}, {"gone"}, {}, 5), IDs{"gone"});
    // Known ids survive only while their message is queued, whatever its status.
    EXPECT_EQ(ack({message("a", "x", "pending", 1, {})}, {"a", "gone"}, {}, {}), IDs{"a"});

    // Delivered before the oldest transcript entry: no transcript needed.
    EXPECT_EQ(ack({message("a", "x", "delivered", 50, 100)}, {}, {}, 200), IDs{"a"});
    // The comparison is strict: delivery at 100 is not before an oldest entry at 100. With no
    // oldest time at all, this shortcut does not apply either.
    EXPECT_EQ(ack({message("a", "x", "delivered", 50, 100)}, {}, {}, 100), IDs{});
    EXPECT_EQ(ack({message("a", "x", "delivered", 50, 100)}, {}, {}, {}), IDs{});

    // A transcript message of the same text at or after `created`.
    EXPECT_EQ(ack({message("a", "x", "delivered", 50, {})}, {}, {{"x", 50}}, {}), IDs{"a"});
    EXPECT_EQ(ack({message("a", "x", "delivered", 50, {})}, {}, {{"x", 49}}, {}), IDs{});
    // Without a created time there is no lower bound, so even a transcript time of 0 confirms the
    // message.
    EXPECT_EQ(ack({message("a", "x", "delivered", {}, {})}, {}, {{"x", 0}}, {}), IDs{"a"});
    // Without ts the message's delivered_at stands in; without both the time test passes.
    EXPECT_EQ(ack({message("a", "x", "delivered", 50, 49)}, {}, {{"x", {}}}, {}), IDs{});
    EXPECT_EQ(ack({message("a", "x", "delivered", 50, 60)}, {}, {{"x", {}}}, {}), IDs{"a"});
    EXPECT_EQ(ack({message("a", "x", "delivered", 50, {})}, {}, {{"x", {}}}, {}), IDs{"a"});
    // The first same-text transcript message that passes decides.
    EXPECT_EQ(ack({message("a", "x", "delivered", 50, {})}, {}, {{"x", 10}, {"x", 60}}, {}), IDs{"a"});

    // Only delivered messages; one transcript message confirms any number of them; text must match.
    EXPECT_EQ(ack({message("a", "x", "delivering", 1, {})}, {}, {{"x", 5}}, {}), IDs{});
    EXPECT_EQ(
        ack({message("a", "go", "delivered", 1, {}), message("b", "go", "delivered", 2, {})}, {}, {{"go", 5}}, {}),
        (IDs{"a", "b"}));
    // Case and trailing spaces count: neither "go" nor "Go " confirms "Go".
    EXPECT_EQ(ack({message("a", "Go", "delivered", 1, {})}, {}, {{"go", 5}, {"Go ", 5}}, {}), IDs{});
    // Canonically equivalent texts match.
    EXPECT_EQ(ack({message("a", "caf\u00e9", "delivered", 1, {})}, {}, {{"cafe\u0301", 5}}, {}), IDs{"a"});
}

}  // namespace
}  // namespace tolvane
