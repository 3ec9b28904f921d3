#include "Tolvane/Inbox/CardParts.h"

#include <QLabel>

#include "Tolvane/Bridge/Shell.h"
#include "Tolvane/DesignSystem/Painting.h"
#include "Tolvane/DesignSystem/Surfaces/StateBlock.h"

namespace tolvane::CardParts {

QVBoxLayout* column(QWidget* w, int spacing) {
    auto* c = new QVBoxLayout(w);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(spacing);
    return c;
}

TText* text(const QString& value, TType style, P::TokenName color, int maxLines, QWidget* parent) {
    return new TText(value, style, color, maxLines, parent);
}

QString commandLine(const std::vector<std::string>& words) { return qs("tolvane " + Shell::join(words)); }

ErrorBlock* errorBlock(const Envelope& reply, const QString& fallbackMessage, std::optional<QString> fallbackHint,
                       const QString& command, QWidget* parent) {
    ErrorBlockContent content;
    const auto& error = reply.error;
    content.message = error && error->message ? qs(*error->message) : fallbackMessage;
    if (error && error->hint) content.hint = qs(*error->hint);
    else content.hint = fallbackHint;
    content.command = command;
    return new ErrorBlock(content, parent);
}

QStringList visibleTexts(const QWidget* root) {
    QStringList out;
    for (const QWidget* w : root->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(root)) continue;
        if (const auto* t = qobject_cast<const TText*>(w)) out << t->text();
        if (const auto* l = qobject_cast<const QLabel*>(w)) out << l->text();
    }
    return out;
}

bool safeWord(const std::optional<std::string>& word) { return word && !word->starts_with("-"); }

QTableWidgetItem* tableCell(const QString& text, P::TokenName color, const QString& tip) {
    auto* item = new QTableWidgetItem(text);
    item->setForeground(tokenColor(color));
    item->setToolTip(tip);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

}  // namespace tolvane::CardParts
