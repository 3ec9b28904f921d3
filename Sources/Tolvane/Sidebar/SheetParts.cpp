/*
 * Turns a failed backend reply into an error block and keeps that block in step with the text
 * being typed. The order is fail, which stores the reply and drops the old block, then show, which
 * builds a block when there is none or the text differs. The free functions keep no state of their
 * own.
 */
#include "Tolvane/Sidebar/SheetParts.h"

#include <QVBoxLayout>

#include "Tolvane/Bridge/CLI.h"
#include "Tolvane/Bridge/CLIArgs.h"
#include "Tolvane/Bridge/Shell.h"
#include "Tolvane/DesignSystem/Surfaces/StateBlock.h"
#include "Tolvane/DesignSystem/ZoomState.h"
#include "Tolvane/Keyboard/Shortcuts.h"

namespace tolvane::SheetParts {

std::optional<QString> primaryKey() {
    const auto& alternates = Shortcuts::find(ShortcutID::sheetPrimary).alternates;
    return alternates.empty() ? std::nullopt : std::optional(alternates.front());
}

QWidget* column(double spacing) {
    auto* widget = new QWidget;
    auto* box = new QVBoxLayout(widget);
    box->setContentsMargins(0, 0, 0, 0);
    // The cast drops the fraction: a spacing of 5 at zoom 1.5 gives 7.
    box->setSpacing(static_cast<int>(spacing * z()));
    return widget;
}

ErrorBlock* errorBlock(const Envelope& reply, const std::string& fallback, const std::vector<std::string>& words,
                       const std::string& host, std::function<void()> retry) {
    const auto& error = reply.error;
    ErrorBlockContent content{
        .message = QString::fromStdString(error && error->message ? *error->message : fallback),
        .hint = error && error->hint ? std::optional(QString::fromStdString(*error->hint)) : std::nullopt,
        .command = QString::fromStdString("tolvane " + Shell::join(CLIArgs::full(words, host))),
        // Sending a refused name again cannot help.
        .retry = Envelopes::refusedName(reply) ? std::function<void()>() : std::move(retry),
    };
    auto* block = new ErrorBlock(std::move(content));
    block->setObjectName(QStringLiteral("error"));
    return block;
}

void FollowingErrorBlock::fail(Envelope reply) {
    reply_ = std::move(reply);
    // Deleting the block sets the QPointer to null, so the next show builds one for the new reply
    // even when the typed text is unchanged.
    delete block_;
}

void FollowingErrorBlock::show(QBoxLayout* box, const std::string& typed, const std::string& fallback,
                               const std::vector<std::string>& words, const std::string& host) {
    // The block is tested too, because its parent may have deleted it.
    if (!reply_ || (block_ && typed == typed_)) return;
    typed_ = typed;
    delete block_;
    block_ = errorBlock(*reply_, fallback, words, host);
    box->addWidget(block_);
}

}  // namespace tolvane::SheetParts
