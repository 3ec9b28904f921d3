#pragma once

// The chat of one target: the find bar while find is open, the header of an opened search hit,
// the transcript, and the composer dock or, where the operator cannot write, the read-only footer.

#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <string>

#include "Tolvane/Chat/ChatNotices.h"
#include "Tolvane/Chat/ComposerDock.h"
#include "Tolvane/Model/MessageQueue.h"
#include "Tolvane/Store/TermTarget.h"

class QVBoxLayout;

namespace tolvane {

class ChatSession;
class ConversationFindBar;
class FileDropZone;
class ReadOnlyFooter;
class TolvaneStore;
class TranscriptList;

class ChatPane : public QWidget {
    Q_OBJECT
public:
    ChatPane(TermTarget term, ChatSession& chat, TolvaneStore& store, QWidget* parent = nullptr);

    const TermTarget& term() const { return term_; }
    TranscriptList* transcript() const { return transcript_; }
    ComposerDock* dock() const { return dock_; }
    ReadOnlyFooter* footer() const { return footer_; }
    ConversationFindBar* findBar() const { return findBar_; }
    QWidget* hitHeader() const { return hitHeader_; }
    FileDropZone* dropZone() const { return dropZone_; }
    void setCards(NoticeCards cards);
    void setSessionBarFactory(ComposerDock::SessionBarFactory factory);
    // The hit's event is in the transcript and holds the find query.
    static bool hitVisible(const ChatSession& chat, const std::string& eventID);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void rebuildHeader();
    void rebuildBottom();
    void commandsTask();
    void unitChanged();
    void updateLimits();
    QCoro::Task<void> loadCommands(std::string identity, bool load);

    TermTarget term_;
    QPointer<ChatSession> chat_;
    QPointer<TolvaneStore> store_;
    std::uint64_t frameRevision_ = 0;  // of the target's host, when last shown
    QVBoxLayout* column_;
    ConversationFindBar* findBar_ = nullptr;
    QWidget* hitHeader_ = nullptr;
    TranscriptList* transcript_;
    ComposerDock* dock_ = nullptr;
    ReadOnlyFooter* footer_ = nullptr;
    FileDropZone* dropZone_;
    NoticeCards cards_;
    ComposerDock::SessionBarFactory sessionBar_;
    std::string commandsIdentity_;
    std::optional<std::string> sessionID_;
    std::optional<MessageQueue> unitQueue_;
    bool pending_ = false;
    std::string bottomKey_;
};

}  // namespace tolvane
