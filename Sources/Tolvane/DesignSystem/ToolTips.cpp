#include "Tolvane/DesignSystem/ToolTips.h"

#include <QTextDocument>

namespace tolvane {

QString plainToolTip(const QString& text) {
    if (!Qt::mightBeRichText(text)) return text;
    // Spaces and line breaks kept, long lines still wrapped as a plain tooltip's are.
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

}  // namespace tolvane
