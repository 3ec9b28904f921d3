#pragma once

// Small building blocks of the inbox cards and detail panes.

#include <QIcon>
#include <QString>
#include <QTableWidgetItem>
#include <QVBoxLayout>
#include <optional>
#include <string>
#include <vector>

#include "Tolvane/DesignSystem/Controls/TText.h"
#include "Tolvane/Model/Envelope.h"

namespace tolvane {

class ErrorBlock;

namespace CardParts {

inline QString qs(const std::string& s) { return QString::fromStdString(s); }
inline QString qs(const std::optional<std::string>& s, const char* fallback = "") {
    return QString::fromStdString(s.value_or(fallback));
}

QVBoxLayout* column(QWidget* w, int spacing);
// A read-only table cell in a token colour.
QTableWidgetItem* tableCell(const QString& text, P::TokenName color, const QString& tip = {});
// A table row's status mark, drawn as the cell's icon so it keeps a colour of its own beside
// the text: a stop octagon, a warning triangle, or a circle with an arrow, a check or a cross.
enum class RowMark { stop, warning, moving, done, failed };
QIcon rowMark(RowMark mark, P::TokenName color);
// A wrapping text in a style and colour; selectable texts take mouse selection.
TText* text(const QString& value, TType style, P::TokenName color, int maxLines = 0, QWidget* parent = nullptr);
// "tolvane " and the quoted words.
QString commandLine(const std::vector<std::string>& words);
// The error block of a failed reply: its message and hint or the fallbacks, and a command.
ErrorBlock* errorBlock(const Envelope& reply, const QString& fallbackMessage, std::optional<QString> fallbackHint,
                       const QString& command, QWidget* parent);
// The texts and labels shown inside `root`, in creation order (checks and snapshots).
QStringList visibleTexts(const QWidget* root);
// An id from a status frame that may stand as a positional word of a command: one that
// begins with "-" would read as an option.
bool safeWord(const std::optional<std::string>& word);

}  // namespace CardParts

}  // namespace tolvane
