#pragma once

// Main-window content that holds the conversation in a state which normally only arises while
// it streams in: browsing with newer events waiting, or the moment after a message with
// attachments was sent. The state is put back after every change of the conversation.

#include <QWidget>

namespace tolvane {

class ChatSession;
class ShellState;
class TolvaneStore;

class ChatBrowsingPreview : public QWidget {
    Q_OBJECT
public:
    ChatBrowsingPreview(TolvaneStore& store, ShellState& shell, QWidget* parent = nullptr);
};

class AttachmentPreviewRoot : public QWidget {
    Q_OBJECT
public:
    // Without `sent` it is the main window's content and nothing more.
    AttachmentPreviewRoot(TolvaneStore& store, ShellState& shell, bool sent, QWidget* parent = nullptr);
};

// Runs `onChange` on every later change of the chat history's revision (not at once).
void followRevision(QWidget* owner, ChatSession& chat, std::function<void()> onChange);

}  // namespace tolvane
