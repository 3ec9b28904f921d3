#pragma once

// Attachment views of the chat: the composer's strip of draft chips with the line-range
// chooser, the chips of a sent message, and the button of a queued message's attachments.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "Tolvane/Model/MessageQueue.h"

class QHBoxLayout;

namespace tolvane {

class ChatSession;
class TButton;
class TField;
class TPopover;

// The chooser's content: "Lines in name", the range field, "Whole file" and "Use range".
class LineRangeChooser : public QWidget {
    Q_OBJECT
public:
    using Apply = std::function<void(std::optional<std::int64_t>, std::optional<std::int64_t>)>;
    LineRangeChooser(const DraftAttachment& item, Apply apply, std::function<void()> close, QWidget* parent = nullptr);
    TField* field() const { return field_; }
    TButton* useButton() const { return use_; }
    TButton* wholeButton() const { return whole_; }

private:
    TField* field_;
    TButton* whole_;
    TButton* use_;
};

class DraftAttachmentChip : public QWidget {
    Q_OBJECT
public:
    DraftAttachmentChip(DraftAttachment item, bool busy, bool failed, bool unsupported,
                        LineRangeChooser::Apply setRange, std::function<void()> remove, QWidget* parent = nullptr);
    // Shows the attachment's current state; an open chooser stays open with its text.
    void update(DraftAttachment item, bool busy, bool failed, bool unsupported);
    const DraftAttachment& item() const { return item_; }
    QString statusText() const { return status_; }
    bool spinner() const { return spinner_; }
    QWidget* nameButton() const { return nameButton_; }
    QWidget* removeButton() const { return remove_; }
    // Opens the range chooser with the stored range as its text.
    void openChooser();
    LineRangeChooser* chooser() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void build();

    DraftAttachment item_;
    bool busy_;
    bool failed_;
    bool unsupported_;
    LineRangeChooser::Apply setRange_;
    std::function<void()> removeAction_;
    QWidget* body_ = nullptr;
    QString status_;
    bool spinner_ = false;
    QWidget* nameButton_ = nullptr;
    QWidget* remove_ = nullptr;
    QPointer<TPopover> popover_;
};

// The draft's chips above the composer text; nothing while the draft has no attachment. A chip
// lives as long as its attachment, so its chooser survives the session's other changes.
class ComposerAttachments : public QWidget {
    Q_OBJECT
public:
    ComposerAttachments(ChatSession& chat, std::optional<AttachmentSupport> support, QWidget* parent = nullptr);
    // Follows the draft: chips of removed attachments go, new ones come, the rest update in place.
    void update(std::optional<AttachmentSupport> support);
    std::vector<DraftAttachmentChip*> chips() const;
    QSize sizeHint() const override;

private:
    DraftAttachmentChip* makeChip(const DraftAttachment& item, bool busy, bool failed, bool unsupported);

    QPointer<ChatSession> chat_;
    QHBoxLayout* row_;
    std::vector<DraftAttachmentChip*> chips_;
};

// The attachments of a sent message: chips when they fit, else a one-line summary.
class SentAttachments : public QWidget {
    Q_OBJECT
public:
    explicit SentAttachments(std::vector<ChatAttachment> items, QWidget* parent = nullptr);
    bool summarised() const { return summary_ && summary_->isVisible(); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    std::vector<ChatAttachment> items_;
    QWidget* chips_;
    QWidget* summary_;
};

// "N attached" on a queued message; pressing it lists the attachments in a popover.
class QueueAttachments : public QWidget {
    Q_OBJECT
public:
    explicit QueueAttachments(std::vector<ChatAttachment> items, QWidget* parent = nullptr);
    bool open() const;
    void toggle();

private:
    std::vector<ChatAttachment> items_;
    TButton* button_;
    QPointer<TPopover> popover_;
};

}  // namespace tolvane
