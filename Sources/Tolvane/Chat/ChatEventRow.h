#pragma once

// One item of the transcript: the operator's message as a bubble, the agent's text as Markdown
// blocks, thinking behind a disclosure, a tool call as a collapsible box, a notice between rules.

#include <QWidget>
#include <functional>
#include <optional>

#include "Tolvane/Conversation/ChatHistory.h"
#include "Tolvane/Conversation/ConversationFind.h"

namespace tolvane {

class TChatToolButton;

// The inputs of a row; two rows with equal inputs draw the same.
struct ChatRowInputs {
    ChatItem item;
    bool expandedByDefault = false;
    QString findQuery;
    std::optional<TextRange> currentMatch;

    bool operator==(const ChatRowInputs& other) const {
        return item == other.item && expandedByDefault == other.expandedByDefault && findQuery == other.findQuery &&
               currentMatch == other.currentMatch;
    }
};

// What a row reaches outside itself; the list keeps `expanded` per event so it outlives the widget.
struct ChatRowHooks {
    bool expanded = false;
    std::function<void()> toggle;
    std::function<void()> onFull;
    std::function<void()> selectTool;            // the tool row was pressed or focused
    std::function<void(bool)> toolFocusChanged;  // the tool header gained or lost the keyboard
};

class ChatEventRow : public QWidget {
    Q_OBJECT
public:
    ChatEventRow(ChatRowInputs inputs, ChatRowHooks hooks, QWidget* parent = nullptr);

    // A tool or thinking row opens from the start only when asked and it is an edit.
    static bool initiallyExpanded(const ChatRowInputs& inputs);
    const ChatRowInputs& inputs() const { return inputs_; }
    bool detailsShown() const { return detailsShown_; }
    TChatToolButton* toolButton() const { return toolButton_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

private:
    QWidget* userBody();
    QWidget* thinkingBody();
    QWidget* toolBody();
    QWidget* noticeBody();
    QWidget* markdownBody();
    QWidget* toolDetails();

    ChatRowInputs inputs_;
    ChatRowHooks hooks_;
    bool detailsShown_ = false;
    TChatToolButton* toolButton_ = nullptr;
};

}  // namespace tolvane
