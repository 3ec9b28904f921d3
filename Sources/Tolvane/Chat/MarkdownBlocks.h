#pragma once

// The text of an agent's message from its blocks: paragraphs and lists, three levels of
// headings and fenced code with "Copy code", every occurrence of the find text marked.

#include <QTextDocument>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "Tolvane/Conversation/ChatBlock.h"

namespace tolvane {

class MarkdownBlocks : public QWidget {
    Q_OBJECT
public:
    MarkdownBlocks(const std::vector<ChatBlock>& blocks, const QString& findQuery, std::optional<int> activeOccurrence,
                   QWidget* parent = nullptr);

    // The inline Markdown of a text block, parsed and restyled, at zoom z.
    static std::unique_ptr<QTextDocument> document(const ChatBlock& block, double z);
    // The code block's text for "Copy code": its source, unmarked.
    static QString copyText(const ChatBlock& block) { return QString::fromStdString(block.text); }
};

}  // namespace tolvane
