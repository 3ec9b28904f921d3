#pragma once

// The queue strip of the composer dock: the messages waiting for the agent, their status, and
// edit, reorder and remove through the chat session. It lives as long as the dock and follows
// the session in place: a row lives as long as its message, the edit field as long as the edit.

#include <QPointer>
#include <QWidget>
#include <optional>
#include <vector>

#include "Tolvane/Model/MessageQueue.h"
#include "Tolvane/Model/Unit.h"
#include "Tolvane/Store/TermTarget.h"

class QPlainTextEdit;
class QScrollArea;
class QVBoxLayout;

namespace tolvane {

class ChatSession;
class TButton;
class TText;
class TolvaneStore;

class ChatQueue : public QWidget {
    Q_OBJECT
public:
    ChatQueue(TermTarget target, std::optional<Unit> unit, ChatSession& chat, TolvaneStore& store,
              QWidget* parent = nullptr);
    // Shows the queue of the session, or else of `unit`, as it is now.
    void update(std::optional<Unit> unit);
    QString headerText() const { return header_; }
    QString scrollText() const { return scroll_; }
    int listHeight() const { return listHeight_; }
    QPlainTextEdit* editField() const { return editArea_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // What a row shows; a row is made again only when this changes.
    struct RowKey {
        QueuedMessage message;
        size_t position = 0;
        size_t count = 0;
        bool first = false;
        bool last = false;
        bool operator==(const RowKey&) const = default;
    };
    struct Row {
        RowKey key;
        QWidget* widget;
    };

    void updateRows(const std::vector<QueuedMessage>& visible, const std::vector<QueuedMessage>& pending);
    QWidget* makeRow(const RowKey& key);
    void updateEditPanel();
    void change(const std::string& action, std::optional<QueuedMessage> message, std::vector<std::string> order);

    TermTarget target_;
    QPointer<ChatSession> chat_;
    QPointer<TolvaneStore> store_;
    MessageQueue queue_;
    QString header_;
    QString scroll_;
    int listHeight_ = 0;
    TText* count_;
    TText* scrollLabel_;
    QVBoxLayout* rowsColumn_;
    QScrollArea* list_;
    std::vector<Row> rows_;
    QWidget* editPanel_ = nullptr;
    QPlainTextEdit* editArea_ = nullptr;
    TButton* save_ = nullptr;
};

}  // namespace tolvane
