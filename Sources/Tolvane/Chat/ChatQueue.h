#pragma once

// The queue strip of the composer dock: the messages waiting for the agent, their status, and
// edit, reorder and remove through the chat session.

#include <QWidget>
#include <optional>

#include "Tolvane/Model/Unit.h"
#include "Tolvane/Store/TermTarget.h"

namespace tolvane {

class ChatSession;
class TolvaneStore;

class ChatQueue : public QWidget {
    Q_OBJECT
public:
    ChatQueue(TermTarget target, std::optional<Unit> unit, ChatSession& chat, TolvaneStore& store,
              QWidget* parent = nullptr);
    QString headerText() const { return header_; }
    QString scrollText() const { return scroll_; }
    int listHeight() const { return listHeight_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString header_;
    QString scroll_;
    int listHeight_ = 0;
};

}  // namespace tolvane
