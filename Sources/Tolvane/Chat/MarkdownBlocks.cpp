/*
 * Turns the parsed blocks of a message into a column of widgets, with find matches marked in each.
 * Code blocks become an outlined box with a language line and a copy button; the others go through
 * document(), which writes the styled runs into a text document. Everything is laid out in the
 * constructor at the zoom of that moment, so a change of query, active match or zoom takes a new
 * widget.
 */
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
    // One string serves both the view and the button, and the button holds its own copy, so what
    // is copied is the text shown here even after the blocks are gone.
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
    // Run by run as character formats: the text goes in as characters, never as markup.
    QTextCursor cursor(&source);
    for (const auto& run : block.rich) {
        // A fresh format for each run keeps a style from leaking into the next one. The styles are
        // bits and add up: a run with both emphasis and strong comes out bold and italic.
        QTextCharFormat format;
        if (run.styles & RichRun::emphasis) format.setFontItalic(true);
        if (run.styles & RichRun::strong) format.setFontWeight(QFont::Bold);
        if (run.styles & RichRun::strikethrough) format.setFontStrikeOut(true);
        if (run.styles & RichRun::code) format.setFontFixedPitch(true);
        if (!run.link.empty()) {
            format.setAnchor(true);
            format.setAnchorHref(QString::fromStdString(run.link));
            format.setForeground(ChatStyle::color(P::TokenName::accentText));
        }
        cursor.insertText(QString::fromStdString(run.text), format);
    }
    // The source document lives only within this method; the caller owns the one returned. The
    // line spacing is set on that result.
    auto rich = richText(source, z);
    QTextCursor all(rich.get());
    all.select(QTextCursor::Document);
    QTextBlockFormat spacing;
    // LineDistanceHeight adds to the natural line height instead of replacing it: 5 pixels more at
    // zoom 1, 7.5 at zoom 1.5. Merging leaves the other block settings as they are.
    spacing.setLineHeight(5 * z, QTextBlockFormat::LineDistanceHeight);
    all.mergeBlockFormat(spacing);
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
        // The active occurrence is given for the message as a whole, so the full list goes in with
        // the block's id to find which match, if any, is the active one inside this block.
        const auto active = ChatRowModel::activeInBlock(blocks, block.id, query, activeOccurrence);
        if (ChatRowModel::isCode(block.kind)) {
            column->addWidget(codeBlock(block, findQuery, active, z));
            continue;
        }
        auto* text = new ChatText(document(block, z));
        // The matches are positions in the plain text of the same runs that document() inserted.
        // Adding characters there that the plain text lacks would shift every mark after them.
        text->mark(FindText::occurrences(InlineMarkdown::plain(block.rich), query), active);
        column->addWidget(text);
    }
}

}  // namespace tolvane

#include "moc_MarkdownBlocks.cpp"
