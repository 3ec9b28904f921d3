/*
 * Draws a text document inside a plain widget and adds selection, copying and find marks, then
 * offers a strip that scrolls wide content sideways. In ChatText the document holds both the text
 * and the marks, while the selection is just two positions, anchor_ and position_, that mouse and
 * keys move and paintEvent lays over the text. Layout asks for a height by width, and resizeEvent
 * then fixes the wrapping width. SideScroller sends resizes and scroll bar moves through place,
 * which sets the content and the bar in one go.
 */
#include "Tolvane/Chat/ChatText.h"

#include <QAbstractTextDocumentLayout>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QWheelEvent>

#include "Tolvane/Chat/ChatStyle.h"

namespace tolvane {

ChatText::ChatText(std::unique_ptr<QTextDocument> document, bool wrap, QWidget* parent)
    : QWidget(parent), document_(std::move(document)), wrap_(wrap) {
    // Without a margin the text starts at the widget's origin, so mouse points, hit tests and
    // painting share one coordinate system.
    document_->setDocumentMargin(0);
    if (!wrap_) {
        QTextOption option = document_->defaultTextOption();
        option.setWrapMode(QTextOption::NoWrap);
        document_->setDefaultTextOption(option);
        document_->setTextWidth(-1);
    }
    setCursor(Qt::IBeamCursor);
    setFocusPolicy(Qt::ClickFocus);
    // A click gives it the keys (to copy a selection): a reader hears the text it holds.
    const QString text = document_->toPlainText().simplified();
    constexpr qsizetype heard = 240;
    // Runs of whitespace are already collapsed to single blanks; a text of 241 characters is cut
    // to 240 plus an ellipsis.
    setAccessibleName(text.size() > heard ? text.left(heard) + QChar(0x2026) : text);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(wrap_);
    setSizePolicy(policy);
}

std::unique_ptr<QTextDocument> ChatText::plain(const QString& text, const QFont& font, const QColor& color,
                                               double lineSpacing) {
    auto document = std::make_unique<QTextDocument>();
    document->setDefaultFont(font);
    document->setPlainText(text);
    QTextCursor cursor(document.get());
    cursor.select(QTextCursor::Document);
    QTextCharFormat format;
    // Set on the characters themselves, so it wins over the palette's text colour that paintEvent
    // supplies for text without one.
    format.setForeground(color);
    cursor.mergeCharFormat(format);
    if (lineSpacing > 0) {
        QTextBlockFormat block;
        block.setLineHeight(lineSpacing, QTextBlockFormat::LineDistanceHeight);
        cursor.mergeBlockFormat(block);
    }
    return document;
}

void ChatText::mark(const std::vector<TextRange>& ranges, std::optional<int> active) {
    // Qt counts the closing paragraph separator as a character; leaving it in would let a range
    // reach one past the visible text.
    const long length = document_->characterCount() - 1;
    QTextCharFormat format;
    format.setForeground(ChatStyle::color(P::TokenName::accentText));
    format.setBackground(ChatStyle::color(P::TokenName::accentSoft));
    format.setFontUnderline(true);
    active_.reset();
    for (size_t i = 0; i < ranges.size(); ++i) {
        const auto& r = ranges[i];
        if (r.location < 0 || r.length <= 0 || r.location + r.length > length) continue;
        QTextCursor cursor(document_.get());
        cursor.setPosition(static_cast<int>(r.location));
        cursor.setPosition(static_cast<int>(r.location + r.length), QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(format);
        // The index counts skipped ranges too: in a text of ten characters with ranges at 2 and
        // 50, active 1 leaves no range active.
        if (active && static_cast<size_t>(*active) == i) active_ = r;
    }
    update();
}

void ChatText::markQuery(const QString& query, std::optional<int> active) {
    if (query.isEmpty()) return;
    // toPlainText swaps separators for line breaks one for one, so an offset found in it is also a
    // cursor position in the document.
    mark(FindText::occurrences(document_->toPlainText().toStdString(), query.toStdString()), active);
}

QString ChatText::selectedText() const {
    if (anchor_ < 0 || position_ < 0 || anchor_ == position_) return {};
    QTextCursor cursor(document_.get());
    cursor.setPosition(anchor_);
    cursor.setPosition(position_, QTextCursor::KeepAnchor);
    // QTextCursor parts paragraphs with U+2029, which is turned into an ordinary line break for
    // the clipboard.
    return cursor.selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
}

QSize ChatText::sizeHint() const {
    if (!wrap_) {
        const QSizeF size = document_->size();
        return {static_cast<int>(std::ceil(size.width())) + 1, static_cast<int>(std::ceil(size.height()))};
    }
    const int w = std::max(width(), 100);
    return {w, heightForWidth(w)};
}

QSize ChatText::minimumSizeHint() const {
    return wrap_ ? QSize(20, heightForWidth(std::max(width(), 20))) : sizeHint();
}

int ChatText::heightForWidth(int width) const {
    if (!wrap_) return sizeHint().height();
    // Measuring sets the width on the very document that is painted; resizeEvent sets it again to
    // the widget's own width.
    document_->setTextWidth(width);
    return static_cast<int>(std::ceil(document_->size().height()));
}

void ChatText::resizeEvent(QResizeEvent* event) {
    if (wrap_) document_->setTextWidth(width());
    QWidget::resizeEvent(event);
}

// FuzzyHit settles for the nearest position, so a press beside or below the text still lands on
// one.
int ChatText::hit(const QPointF& point) const { return document_->documentLayout()->hitTest(point, Qt::FuzzyHit); }

void ChatText::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = palette();
    context.palette.setColor(QPalette::Text, ChatStyle::color(P::TokenName::text));
    context.palette.setColor(QPalette::Link, ChatStyle::color(P::TokenName::accentText));
    if (anchor_ >= 0 && position_ >= 0 && anchor_ != position_) {
        QAbstractTextDocumentLayout::Selection selection;
        selection.cursor = QTextCursor(document_.get());
        selection.cursor.setPosition(anchor_);
        selection.cursor.setPosition(position_, QTextCursor::KeepAnchor);
        // The selection travels in the paint context, not in the document, so the find marks
        // stored there stay as they are.
        selection.format.setBackground(ChatStyle::color(P::TokenName::selection));
        context.selections.append(selection);
    }
    document_->documentLayout()->draw(&p, context);
    if (!active_) return;
    // The second line of the current match's double underline.
    p.setPen(QPen(ChatStyle::color(P::TokenName::accentText), 1));
    const int start = static_cast<int>(active_->location);
    const int end = static_cast<int>(active_->location + active_->length);
    for (QTextBlock block = document_->findBlock(start); block.isValid() && block.position() < end;
         block = block.next()) {
        const QTextLayout* layout = block.layout();
        const QPointF origin = document_->documentLayout()->blockBoundingRect(block).topLeft();
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            const int from = std::max(start - block.position(), line.textStart());
            const int to = std::min(end - block.position(), line.textStart() + line.textLength());
            if (from >= to) continue;
            const double y = origin.y() + line.y() + line.ascent() + 3.5;
            p.drawLine(QPointF(origin.x() + line.cursorToX(from), y), QPointF(origin.x() + line.cursorToX(to), y));
        }
    }
}

void ChatText::mousePressEvent(QMouseEvent* event) {
    // Equal ends count as no selection, so a press drops the old one until a drag parts them.
    anchor_ = position_ = hit(event->position());
    update();
}

void ChatText::mouseMoveEvent(QMouseEvent* event) {
    if (anchor_ < 0 || !(event->buttons() & Qt::LeftButton)) return;
    position_ = hit(event->position());
    update();
}

void ChatText::mouseReleaseEvent(QMouseEvent* event) {
    if (anchor_ >= 0) position_ = hit(event->position());
    update();
}

void ChatText::keyPressEvent(QKeyEvent* event) {
    // With nothing selected the key goes on to QWidget, which ignores it, so a parent can still
    // handle it.
    if (event->matches(QKeySequence::Copy) && !selectedText().isEmpty()) {
        ChatStyle::copy(selectedText());
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        anchor_ = 0;
        position_ = document_->characterCount() - 1;
        update();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ChatText::contextMenuEvent(QContextMenuEvent* event) {
    const QString text = selectedText();
    if (text.isEmpty()) return;
    QMenu menu(this);
    // Captured by value: the entry copies what was selected when the menu opened.
    menu.addAction(QStringLiteral("Copy"), [text] { ChatStyle::copy(text); });
    menu.exec(event->globalPos());
}

}  // namespace tolvane

namespace tolvane {

SideScroller::SideScroller(QWidget* content, QWidget* parent)
    : QWidget(parent), content_(content), bar_(new QScrollBar(Qt::Horizontal, this)) {
    content_->setParent(this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(bar_, &QScrollBar::valueChanged, this, [this] { place(); });
}

QSize SideScroller::sizeHint() const { return {100, heightForWidth(std::max(width(), 100))}; }

int SideScroller::heightForWidth(int width) const {
    const QSize inner = content_->sizeHint();
    // Content 500 wide and 80 high with a bar of 14 needs 94 at width 400 but 80 at width 500. The
    // comparison has to stay the same as in place, or the height reserved here would not fit the
    // bar shown there.
    return inner.height() + (inner.width() > width ? bar_->sizeHint().height() : 0);
}

void SideScroller::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void SideScroller::wheelEvent(QWheelEvent* event) {
    if (bar_->isVisible() && event->angleDelta().x() != 0) {
        // Half the wheel delta is used, so a step of 120 scrolls 60 pixels; a positive delta moves
        // back towards the start.
        bar_->setValue(bar_->value() - event->angleDelta().x() / 2);
        event->accept();
        return;
    }
    // Vertical turns are passed up, so the view around the strip can scroll while the pointer is
    // over it.
    event->ignore();
}

void SideScroller::place() {
    const QSize inner = content_->sizeHint();
    const bool scrolls = inner.width() > width();
    bar_->setVisible(scrolls);
    // Setting the range clamps the value, so it has to come before the value is read below. When
    // content 500 wide is scrolled to 200 and the strip grows from 300 to 400, the value drops to
    // 100; that change calls place again, and the nested call ends because the range is by then
    // the same.
    bar_->setRange(0, std::max(0, inner.width() - width()));
    bar_->setPageStep(width());
    const int barHeight = scrolls ? bar_->sizeHint().height() : 0;
    // Content narrower than the strip is stretched to its full width.
    content_->setGeometry(-(scrolls ? bar_->value() : 0), 0, std::max(inner.width(), width()), inner.height());
    bar_->setGeometry(0, height() - barHeight, width(), barHeight);
}

}  // namespace tolvane

#include "moc_ChatText.cpp"
