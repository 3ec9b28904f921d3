#include "Tolvane/Chat/MarkdownBlocks.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

#include "Tolvane/Chat/ChatRowModel.h"
#include "Tolvane/Chat/ChatStyle.h"
#include "Tolvane/Chat/ChatText.h"
#include "Tolvane/DesignSystem/Controls/TButton.h"
#include "Tolvane/DesignSystem/Controls/TText.h"
#include "Tolvane/DesignSystem/Surfaces/OutlinedBox.h"
#include "Tolvane/DesignSystem/TType.h"

namespace tolvane {

namespace {

QWidget* codeBlock(const ChatBlock& block, const QString& query, std::optional<int> active, double z) {
    auto* box = new OutlinedBox(8, P::TokenName::inset, P::TokenName::border);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(static_cast<int>(12), 4, 12, 4);
    header->addWidget(
        new TText(QString::fromStdString(ChatRowModel::codeLanguage(block.kind)), TType::caption, P::TokenName::text3));
    header->addStretch(1);
    const QString text = MarkdownBlocks::copyText(block);
    header->addWidget(new TButton(QStringLiteral("Copy code"), {TButtonKind::quiet, TButtonSize::sm},
                                  [text] { ChatStyle::copy(text); }));
    column->addLayout(header);
    auto* code =
        new ChatText(ChatText::plain(text, ChatStyle::mono(12 * z), ChatStyle::color(P::TokenName::text)), false);
    code->document()->setDocumentMargin(12);
    code->markQuery(query, active);
    column->addWidget(new SideScroller(code));
    return box;
}

}  // namespace

std::unique_ptr<QTextDocument> MarkdownBlocks::document(const ChatBlock& block, double z) {
    const auto metrics = ChatRowModel::blockFont(block.kind);
    QTextDocument source;
    source.setDefaultFont(ChatStyle::font(metrics.size * z, metrics.semibold ? QFont::DemiBold : QFont::Normal));
    source.setMarkdown(QString::fromStdString(block.text), QTextDocument::MarkdownDialectGitHub);
    auto rich = richText(source, z);
    QTextCursor cursor(rich.get());
    cursor.select(QTextCursor::Document);
    QTextBlockFormat spacing;
    spacing.setLineHeight(5 * z, QTextBlockFormat::LineDistanceHeight);
    cursor.mergeBlockFormat(spacing);
    // Links take the accent text colour (the importer gives them the platform's link blue).
    std::vector<std::pair<int, int>> links;
    for (QTextBlock b = rich->begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().isAnchor())
                links.emplace_back(it.fragment().position(), it.fragment().length());
        }
    }
    QTextCharFormat link;
    link.setForeground(ChatStyle::color(P::TokenName::accentText));
    for (const auto& [position, length] : links) {
        QTextCursor span(rich.get());
        span.setPosition(position);
        span.setPosition(position + length, QTextCursor::KeepAnchor);
        span.mergeCharFormat(link);
    }
    return rich;
}

MarkdownBlocks::MarkdownBlocks(const std::vector<ChatBlock>& blocks, const QString& findQuery,
                               std::optional<int> activeOccurrence, QWidget* parent)
    : QWidget(parent) {
    const double z = ChatStyle::zoom();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    const std::string query = findQuery.toStdString();
    for (const auto& block : blocks) {
        const auto active = ChatRowModel::activeInBlock(blocks, block.id, query, activeOccurrence);
        if (ChatRowModel::isCode(block.kind)) {
            column->addWidget(codeBlock(block, findQuery, active, z));
            continue;
        }
        auto* text = new ChatText(document(block, z));
        text->markQuery(findQuery, active);
        column->addWidget(text);
    }
}

}  // namespace tolvane
