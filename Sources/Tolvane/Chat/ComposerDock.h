#pragma once

// The lower band of the chat pane: notices, the sending and activity lines, the queue strip and
// the composer box (attachments, text view, buttons), with the slash popup above the box. The
// text view, the queue strip, the attachment chips and the buttons row with its session bar live
// as long as the dock and follow the session in place, so what the operator is typing or has open
// there survives refreshes; the notices and status lines are made afresh on change.

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Tolvane/Chat/ChatNotices.h"
#include "Tolvane/Conversation/ComposerCommand.h"
#include "Tolvane/Model/Blocked.h"
#include "Tolvane/Model/Decision.h"
#include "Tolvane/Model/Unit.h"
#include "Tolvane/Store/TermTarget.h"

class QHBoxLayout;
class QKeyEvent;
class QScrollArea;
class QVBoxLayout;

namespace tolvane {

class ChatQueue;
class ChatSession;
class ComposerAttachments;
class PromptTextView;
class SessionLaunch;
class SlashPopup;
class TIconButton;
class TButton;
class FileTransferFeedback;
class TolvaneStore;

class ComposerDock : public QWidget {
    Q_OBJECT
public:
    // The session bar of the workspace chrome plugs in here, over the target's launch.
    using SessionBarFactory = std::function<QWidget*(const std::shared_ptr<SessionLaunch>&)>;

    ComposerDock(TermTarget term, ChatSession& chat, TolvaneStore& store, QWidget* parent = nullptr);
    ~ComposerDock() override;

    void setLimits(double noticeLimit, double popupLimit);
    void setCards(NoticeCards cards) { cards_ = std::move(cards); }
    void setSessionBarFactory(SessionBarFactory factory);
    // Where the slash popup floats: a widget above the dock (the pane).
    void setPopupHost(QWidget* host) { popupHost_ = host; }

    // The dock of a pane the user just chose takes the keys once shown, when nothing else holds
    // them; one a frame made in place of the read-only footer never takes them by itself.
    void setAutofocus(bool on);
    bool composerFocused() const { return focused_; }
    void setComposerFocused(bool focused);
    bool slashOpen() const;
    std::vector<ComposerCommand> slashMatches() const;
    bool commandKey(QKeyEvent* event);
    void completeCommand(const ComposerCommand& command);
    // The last announcement of a highlighted command.
    const QString& announced() const { return announced_; }

    PromptTextView* prompt() const { return prompt_; }
    TIconButton* sendButton() const { return send_; }
    TIconButton* attachButton() const { return attach_; }
    FileTransferFeedback* transferLine() const { return feedback_; }
    TButton* interruptButton() const { return interrupt_; }
    // The session bar in the buttons row; null without a launch or a factory.
    QWidget* sessionBar() const { return bar_; }
    SlashPopup* popup() const;
    QWidget* noticesArea() const;
    ChatQueue* queueStrip() const { return queue_; }
    ComposerAttachments* attachmentStrip() const { return attachments_; }
    bool sendingShown() const;
    QString activityText() const { return activity_; }
    void refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void rebuildUpper();
    // After the cards were made anew without the one that had the focus.
    void handOnFocus(size_t card);
    // Kept cards tell their "· N ago" as it is now, as the inbox's do on every store change.
    void refreshAges();
    // Sends the command whose Return came while its list loaded, once the list is in.
    void sendWhenLoaded();
    void dropWaitingCommand();
    void rebuildBox();
    void makeButtons();
    void updateButtons(const std::optional<Unit>& unit, const std::shared_ptr<SessionLaunch>& launch, bool busyLaunch);
    void updateSessionBar(const std::shared_ptr<SessionLaunch>& launch);
    void updateInterrupt(const std::optional<Unit>& unit);
    void fitInterrupt();
    void rebuildPopup();
    void placePopup();

    TermTarget term_;
    QPointer<ChatSession> chat_;
    QPointer<TolvaneStore> store_;
    std::uint64_t frameRevision_ = 0;  // of the target's host, when last shown
    // What the dock reads of the frames: its unit and the decisions it asked. Noted at each
    // rebuild, so frames that change only other units leave the dock alone.
    struct FrameInputs {
        std::optional<Unit> unit;
        std::vector<std::pair<std::string, Decision>> proposals;
        bool operator==(const FrameInputs&) const = default;
    };
    FrameInputs frameInputs() const;
    FrameInputs shownFrameInputs_;
    // What the lines above the box show: a rebuild that would show the same keeps them, so the
    // cards there (a sign-in's pasted code, an open reply, the focus) and their scroll place stay.
    // The dialog counts only where its card cannot take a newer read in place.
    struct UpperLook {
        std::vector<ChatNotice> notices;
        std::optional<Blocked> dialog;
        std::optional<std::string> dialogOutput;
        bool sending = false;
        std::string activity;
        double zoom = 1;
        double limit = 0;
        bool operator==(const UpperLook&) const = default;
    };
    std::optional<UpperLook> shownUpper_;
    std::optional<std::string> sendWhenReady_;  // the draft as it was at that Return
    NoticeCards cards_;
    SessionBarFactory sessionBar_;
    QPointer<QWidget> popupHost_;
    double noticeLimit_ = 260;
    double popupLimit_ = 300;
    bool focused_ = false;
    bool autofocus_ = false;
    QString announced_;
    QString activity_;
    QVBoxLayout* column_;
    QWidget* upper_;
    QVBoxLayout* upperColumn_;
    QWidget* lines_ = nullptr;
    ChatQueue* queue_;
    FileTransferFeedback* feedback_;
    QWidget* box_;
    QVBoxLayout* boxColumn_;
    ComposerAttachments* attachments_;
    QWidget* buttons_ = nullptr;
    QHBoxLayout* buttonRow_ = nullptr;
    QWidget* barSlot_ = nullptr;
    QPointer<QWidget> bar_;
    std::shared_ptr<SessionLaunch> barLaunch_;
    PromptTextView* prompt_;
    TIconButton* send_ = nullptr;
    TIconButton* attach_ = nullptr;
    TButton* interrupt_ = nullptr;
    bool interruptSupported_ = true;
    QPointer<SlashPopup> popup_;
    QPointer<QScrollArea> notices_;
    bool pending_ = false;
};

}  // namespace tolvane
