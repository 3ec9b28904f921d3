#pragma once

// Selectable text of the transcript drawn from a text document: it wraps to its width (or
// keeps its lines for code), carries find marks, and draws the current match with a double
// underline.

#include <QTextDocument>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "Tolvane/Conversation/ConversationFind.h"

class QScrollBar;

namespace tolvane {

class ChatText : public QWidget {
    Q_OBJECT
public:
    explicit ChatText(std::unique_ptr<QTextDocument> document, bool wrap = true, QWidget* parent = nullptr);

    // A plain text in one font and colour, `lineSpacing` points between lines.
    static std::unique_ptr<QTextDocument> plain(const QString& text, const QFont& font, const QColor& color,
                                                double lineSpacing = 0);
    // Marks every range: accent text on the soft accent, underlined; the active one is also
    // drawn with a second underline. Ranges outside the text are skipped.
    void mark(const std::vector<TextRange>& ranges, std::optional<int> active);
    // The occurrences of a query in the document's plain text, marked with one of them active.
    void markQuery(const QString& query, std::optional<int> active);

    QTextDocument* document() const { return document_.get(); }
    QString selectedText() const;
    std::optional<TextRange> activeRange() const { return active_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return wrap_; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int hit(const QPointF& point) const;

    std::unique_ptr<QTextDocument> document_;
    bool wrap_;
    std::optional<TextRange> active_;
    int anchor_ = -1;
    int position_ = -1;
};

}  // namespace tolvane

namespace tolvane {

// A strip that scrolls its content sideways (code, diffs, tool output) and is as tall as the
// content plus the scroll bar when one shows.
class SideScroller : public QWidget {
    Q_OBJECT
public:
    explicit SideScroller(QWidget* content, QWidget* parent = nullptr);
    QWidget* content() const { return content_; }
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    QWidget* content_;
    QScrollBar* bar_;
    void place();
};

}  // namespace tolvane
