/*
 * Edits a chat message in a plain text view and hands the results to its owner through optional
 * callbacks, each tested before it is called. A key press passes event() and then keyPressEvent(),
 * where the command callback, sending, line breaks and menu chords are tried in turn before the
 * base class sees it. Pastes and drops share pasteAttachment(), and drags and drops also read the
 * application's own file selection through fileURLs(). Typed text leaves as draftEdited and a
 * draft comes in through setDraft(), with pushing_ keeping the two apart.
 */
#include "Tolvane/Chat/ChatPrompt.h"

#include <QBuffer>
#include <QDragEnterEvent>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>
#include <QTextBlock>
#include <QTimer>
#include <QUrl>

#include "Tolvane/Chat/ChatStyle.h"

namespace tolvane {

namespace {

bool plainKey(const QKeyEvent* event) {
    // The keypad modifier is left out of the mask, so Enter on the numeric keypad still counts as
    // plain and can send.
    const auto mods =
        event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    return mods == Qt::NoModifier;
}

// A chord with Ctrl or Super belongs to a menu or a shortcut: its text is never typed, though
// the text control would take Ctrl+Alt for AltGr and type it.
bool menuChord(const QKeyEvent* event) {
    if (!(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))) return false;
    // Ctrl with an arrow key carries no text, so it is not a menu chord and still moves the caret
    // in the text control.
    const QString text = event->text();
    return !text.isEmpty() && text.at(0).isPrint();
}

bool offersImage(const QMimeData* data) {
    return data->hasFormat(QStringLiteral("image/png")) || data->hasFormat(QStringLiteral("image/tiff")) ||
           data->hasImage();
}

}  // namespace

PromptTextView::PromptTextView(QWidget* parent) : QPlainTextEdit(parent) {
    setFrameShape(QFrame::NoFrame);
    setTabChangesFocus(true);
    // The text wraps to the composer's width, a long word or path anywhere: it never scrolls sideways.
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAccessibleName(QStringLiteral("Message"));
    viewport()->setAutoFillBackground(false);
    setBackgroundVisible(false);
    setAcceptDrops(true);
    restyle();
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (!pushing_) Q_EMIT draftEdited(toPlainText());
    });
}

// Runs again from setDraft() and setComposerEnabled(), so a changed zoom or colour is taken up
// then. The margins are cut to whole pixels: at zoom 1.25, 6 * 1.25 = 7.5 becomes 7.
void PromptTextView::restyle() {
    const double z = ChatStyle::zoom();
    const QFont font = ChatStyle::font(14 * z);
    // A new font lays the text out again, so it is set only when the pixel size differs.
    if (this->font().pixelSize() != font.pixelSize()) setFont(font);
    document()->setDocumentMargin(0);
    setViewportMargins(0, static_cast<int>(6 * z), 0, static_cast<int>(6 * z));
    QPalette p = palette();
    p.setColor(QPalette::Text, ChatStyle::color(enabled_ ? P::TokenName::text : P::TokenName::text4));
    p.setColor(QPalette::Base, Qt::transparent);
    setPalette(p);
}

void PromptTextView::setDraft(const QString& text) {
    restyle();
    if (toPlainText() == text) return;
    // setPlainText() emits textChanged before it returns; without this flag the pushed draft would
    // go back to the owner as if it had been typed.
    pushing_ = true;
    setPlainText(text);
    QTextCursor cursor = textCursor();
    cursor.movePosition(QTextCursor::End);
    setTextCursor(cursor);
    pushing_ = false;
    viewport()->update();
}

void PromptTextView::setArgumentHint(const QString& hint) {
    hint_ = hint;
    // The hint is only painted, never part of the text, so assistive tools get it through the
    // description instead.
    setAccessibleDescription(hint.isEmpty() ? QStringLiteral("Type / at the start for commands and skills") : hint);
    viewport()->update();
}

// Both states must change together: enabled_ decides the text colour and whether Return sends,
// while the read-only flag makes the paste, drag and drop methods refuse attachments.
void PromptTextView::setComposerEnabled(bool enabled) {
    enabled_ = enabled;
    setReadOnly(!enabled);
    restyle();
}

// Tab moves focus before a key press reaches keyPressEvent; while the slash popup is open it
// completes the selected command instead.
bool PromptTextView::event(QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Shift+Tab is not plain and still moves focus backwards. If the callback returns false,
        // Tab falls through to the base class and moves focus too.
        if (key->key() == Qt::Key_Tab && plainKey(key) && !composing() && onCommandKey && onCommandKey(key)) {
            event->accept();
            return true;
        }
    }
    return QPlainTextEdit::event(event);
}

void PromptTextView::keyPressEvent(QKeyEvent* event) {
    const bool plain = plainKey(event);
    // A Return that the callback takes ends here, so choosing a command does not also send the
    // message.
    if (plain && !composing() && onCommandKey && onCommandKey(event)) return;
    const bool send = plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter);
    if (send) {
        // During a composition Return belongs to the input method: it commits, never sends.
        if (enabled_ && !composing() && onSend) onSend();
        // Plain Return is swallowed even when nothing was sent, so it never adds a line break.
        return;
    }
    if (event->key() == Qt::Key_Return && (event->modifiers() & Qt::ShiftModifier)) {
        insertPlainText(QStringLiteral("\n"));
        return;
    }
    if (menuChord(event) && !event->matches(QKeySequence::Paste) && !event->matches(QKeySequence::Copy) &&
        !event->matches(QKeySequence::Cut) && !event->matches(QKeySequence::SelectAll) &&
        !event->matches(QKeySequence::Undo) && !event->matches(QKeySequence::Redo)) {
        // An ignored key event travels on to the parent widget. The editing shortcuts tested above
        // are kept back for the text control.
        event->ignore();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void PromptTextView::inputMethodEvent(QInputMethodEvent* event) {
    // Stored before the base class runs, so composing() is already right for handlers of the text
    // change it may cause. A commit brings an empty preedit string, which ends the composition.
    preedit_ = event->preeditString();
    QPlainTextEdit::inputMethodEvent(event);
}

bool PromptTextView::pasteAttachment(const QMimeData* data) {
    if (isReadOnly() || !data) return false;
    std::vector<std::string> files;
    for (const auto& url : data->urls()) {
        if (url.isLocalFile()) files.push_back(url.toLocalFile().toStdString());
    }
    // Files win over image data, so a copied picture file that offers both is attached by its
    // path. Web addresses are not local files and go on to the text paste.
    if (!files.empty() && onFiles) {
        onFiles(std::move(files));
        return true;
    }
    if (!onImage || !offersImage(data)) return false;
    if (data->hasFormat(QStringLiteral("image/png"))) {
        // PNG bytes pass through unchanged; the other formats are decoded and encoded again below,
        // so onImage receives PNG data either way.
        onImage(data->data(QStringLiteral("image/png")));
        return true;
    }
    QImage image;
    if (data->hasFormat(QStringLiteral("image/tiff"))) {
        image.loadFromData(data->data(QStringLiteral("image/tiff")), "TIFF");
    } else if (data->hasImage()) {
        image = qvariant_cast<QImage>(data->imageData());
    }
    if (image.isNull()) return false;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) return false;
    onImage(png);
    return true;
}

std::vector<std::string> PromptTextView::fileURLs(const QMimeData* data, bool fromThisProcess) {
    std::vector<std::string> out;
    if (fromThisProcess && data->hasFormat(QString::fromLatin1(fileSelectionType))) {
        const auto json = QJsonDocument::fromJson(data->data(QString::fromLatin1(fileSelectionType)));
        const bool strings = json.isArray() && std::all_of(json.array().begin(), json.array().end(),
                                                           [](const QJsonValue& v) { return v.isString(); });
        if (strings) {
            for (const auto& value : json.array()) {
                if (value.toString().startsWith(QLatin1Char('/'))) out.push_back(value.toString().toStdString());
            }
            // Returns even when no path was kept, so the drag's URLs are then not consulted.
            return out;
        }
    }
    for (const auto& url : data->urls()) {
        if (url.isLocalFile()) out.push_back(url.toLocalFile().toStdString());
    }
    return out;
}

// With a hint set, "/run " shows it, while "/run" and text with a line break do not. The ban on
// line breaks lets paintEvent() look at the first block alone.
bool PromptTextView::showsHint(const QString& text, const QString& hint) {
    return !hint.isEmpty() && text.endsWith(QLatin1Char(' ')) && !text.contains(QLatin1Char('\n'));
}

bool PromptTextView::canInsertFromMimeData(const QMimeData* source) const {
    // The base class judges by text; without the wider answer, a clipboard holding just an image
    // would not be offered to insertFromMimeData().
    return QPlainTextEdit::canInsertFromMimeData(source) || offersImage(source) || source->hasUrls();
}

void PromptTextView::insertFromMimeData(const QMimeData* source) {
    if (pasteAttachment(source)) return;
    if (source->hasText()) QPlainTextEdit::insertFromMimeData(source);
}

bool PromptTextView::wantsDrag(const QMimeData* data, bool fromThisProcess) const {
    return !isReadOnly() && onFiles && (!fileURLs(data, fromThisProcess).empty() || offersImage(data));
}

void PromptTextView::dragEnterEvent(QDragEnterEvent* event) {
    // Qt gives a source object only for a drag that began in this application, which is how the
    // own selection format is told from a foreign one.
    if (wantsDrag(event->mimeData(), event->source() != nullptr)) {
        if (onFileHover) onFileHover(true);
        event->setDropAction(Qt::CopyAction);
        event->accept();
        return;
    }
    QPlainTextEdit::dragEnterEvent(event);
}

void PromptTextView::dragMoveEvent(QDragMoveEvent* event) {
    if (wantsDrag(event->mimeData(), event->source() != nullptr)) {
        if (onFileHover) onFileHover(true);
        event->setDropAction(Qt::CopyAction);
        event->accept();
        return;
    }
    QPlainTextEdit::dragMoveEvent(event);
}

void PromptTextView::dragLeaveEvent(QDragLeaveEvent* event) {
    if (onFileHover) onFileHover(false);
    QPlainTextEdit::dragLeaveEvent(event);
}

void PromptTextView::dropEvent(QDropEvent* event) {
    // A drop is not followed by a leave event, so the hover state has to be cleared here, before
    // any of the returns.
    if (onFileHover) onFileHover(false);
    if (isReadOnly()) {
        event->ignore();
        return;
    }
    auto files = fileURLs(event->mimeData(), event->source() != nullptr);
    if (!files.empty() && onFiles) {
        onFiles(std::move(files));
        event->acceptProposedAction();
        return;
    }
    if (files.empty() && pasteAttachment(event->mimeData())) {
        event->acceptProposedAction();
        return;
    }
    QPlainTextEdit::dropEvent(event);
}

void PromptTextView::focusInEvent(QFocusEvent* event) {
    QPlainTextEdit::focusInEvent(event);
    // The report waits for the next turn of the event loop, when the focus change is complete. It
    // uses a copy of the callback set now, and having this as context drops the call if the view
    // is destroyed first.
    auto report = onFocusChange;
    QTimer::singleShot(0, this, [report] {
        if (report) report(true);
    });
}

void PromptTextView::focusOutEvent(QFocusEvent* event) {
    QPlainTextEdit::focusOutEvent(event);
    auto report = onFocusChange;
    QTimer::singleShot(0, this, [report] {
        if (report) report(false);
    });
}

void PromptTextView::paintEvent(QPaintEvent* event) {
    QPlainTextEdit::paintEvent(event);
    const QString text = toPlainText();
    QPainter p(viewport());
    p.setFont(font());
    p.setPen(ChatStyle::color(P::TokenName::text3));
    // toPlainText() leaves out text still being composed, so without the preedit test the
    // placeholder would be painted over it.
    if (text.isEmpty() && preedit_.isEmpty()) {
        p.drawText(QPointF(5, QFontMetricsF(font()).ascent()), QStringLiteral("Message…"));
        return;
    }
    if (!showsHint(text, hint_)) return;
    const QTextBlock block = document()->firstBlock();
    const QRectF bounds = blockBoundingGeometry(block).translated(contentOffset());
    // The last layout line is used because a wrapped block has several, and the hint belongs after
    // the end of the text. Its baseline is block top plus line offset plus ascent: 0 + 18 + 14
    // puts it at y = 32.
    const QTextLine line = block.layout()->lineAt(block.layout()->lineCount() - 1);
    const double x = bounds.left() + line.naturalTextWidth() + 4;
    p.drawText(QPointF(x, bounds.top() + line.y() + line.ascent()), hint_);
}

}  // namespace tolvane

#include "moc_ChatPrompt.cpp"
