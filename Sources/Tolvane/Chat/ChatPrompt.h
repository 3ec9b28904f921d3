#pragma once

// The composer's text view: Return sends, Shift-Return breaks the line, keys without modifiers
// are offered to the slash popup first, pasted or dropped files and images become attachments,
// and the text follows the draft without moving the caret while the operator types.

#include <QMimeData>
#include <QPlainTextEdit>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tolvane {

class PromptTextView : public QPlainTextEdit {
    Q_OBJECT
public:
    // MIME name of the application's own file selection (a JSON array of paths), accepted only
    // from drags that started in this process.
    static constexpr const char* fileSelectionType = "application/x-local.tolvane.file-selection";

    std::function<void()> onSend;
    std::function<bool(QKeyEvent*)> onCommandKey;
    std::function<void(std::vector<std::string>)> onFiles;
    std::function<void(QByteArray)> onImage;
    std::function<void(bool)> onFileHover;
    std::function<void(bool)> onFocusChange;

    explicit PromptTextView(QWidget* parent = nullptr);

    // Pushes the draft in; only a different text replaces the view's and puts the caret at the end.
    void setDraft(const QString& text);
    void setArgumentHint(const QString& hint);
    const QString& argumentHint() const { return hint_; }
    void setComposerEnabled(bool enabled);
    // Whether an input method composition is in progress.
    bool composing() const { return !preedit_.isEmpty(); }
    // Turns pasteboard contents into an attachment request; false leaves them to the text paste.
    bool pasteAttachment(const QMimeData* data);
    // The file paths a drag offers: the own selection's absolute paths, else its local files.
    static std::vector<std::string> fileURLs(const QMimeData* data, bool fromThisProcess);
    // Whether the argument hint shows after this text.
    static bool showsHint(const QString& text, const QString& hint);

Q_SIGNALS:
    void draftEdited(const QString& text);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool wantsDrag(const QMimeData* data, bool fromThisProcess) const;
    void restyle();

    QString hint_;
    QString preedit_;
    bool pushing_ = false;
    bool enabled_ = true;
};

}  // namespace tolvane
