/*
 * Wraps the main window's RootView in widgets that push the chat session back into a chosen state
 * whenever its history revision moves. Both constructors fill themselves with a RootView, look up
 * the ChatSession behind the store and hand followRevision a callback that re-applies the state.
 * Nothing is applied at construction, so the state first appears with the next revision change.
 */
#include "Tolvane/Preview/PreviewFixtureViews.h"

#include <QVBoxLayout>
#include <memory>

#include "Tolvane/Conversation/ChatSession.h"
#include "Tolvane/Shell/RootView.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane {

namespace {

void fill(QWidget* owner, QWidget* content) {
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
}

// Null when the store's chat is not a ChatSession; the constructors then leave the plain RootView.
ChatSession* chatOf(TolvaneStore& store) { return dynamic_cast<ChatSession*>(store.chat().get()); }

// The message the attachment screen shows as just sent.
TranscriptEvent sentMessage() {
    TranscriptEvent event;
    event.id = "attachment-example";
    event.ts = 10000;
    event.kind = "user";
    event.text = "Review the attached notes and layout.";
    event.attachments = std::vector<ChatAttachment>{
        {.name = "notes.md", .host_path = "/example/notes.md", .size = 2418, .kind = "file"},
        {.name = "layout.png", .host_path = "/example/layout.png", .size = 148320, .kind = "image"},
    };
    return event;
}

}  // namespace

void followRevision(QWidget* owner, ChatSession& chat, std::function<void()> onChange) {
    // Starts at the current revision: from 4, a signal still at 4 is ignored, while 5 is stored
    // and runs onChange.
    auto last = std::make_shared<int>(chat.history().revision());
    QObject::connect(&chat.history(), &ChatHistory::changed, owner, [&chat, last, onChange] {
        if (chat.history().revision() == *last) return;
        *last = chat.history().revision();
        // The revision is stored before this call, so a nested signal at the same revision returns
        // early instead of recursing.
        onChange();
    });
}

ChatBrowsingPreview::ChatBrowsingPreview(TolvaneStore& store, ShellState& shell, QWidget* parent) : QWidget(parent) {
    fill(this, new RootView(store, shell));
    ChatSession* chat = chatOf(store);
    if (!chat) return;
    followRevision(this, *chat, [chat] {
        chat->history().setBrowsing(true);
        chat->history().setPending(3);
    });
}

AttachmentPreviewRoot::AttachmentPreviewRoot(TolvaneStore& store, ShellState& shell, bool sent, QWidget* parent)
    : QWidget(parent) {
    fill(this, new RootView(store, shell));
    ChatSession* chat = chatOf(store);
    if (!sent || !chat) return;
    followRevision(this, *chat, [chat] {
        // Ends the cycle that apply can start by moving the revision, and leaves later drafts
        // alone while the message is present.
        if (chat->history().index("attachment-example")) return;
        chat->history().apply({sentMessage()}, false);
        chat->setDraftAttachments({});
        chat->setDraft("");
    });
}

}  // namespace tolvane

#include "moc_PreviewFixtureViews.cpp"
