#pragma once

// The scrolling transcript of the chat pane. Only the rows in view exist as widgets; every row's
// height is measured once per width and inputs and cached, so long conversations open and
// scroll at the cost of what is shown. It follows the bottom while the operator is there,
// stops when they read back, pages back at the top and jumps to find matches and anchors.

#include <QAbstractScrollArea>
#include <QCoroTask>
#include <QPointer>
#include <QTimer>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Tolvane/Chat/ChatEventRow.h"
#include "Tolvane/Platform/SystemLog.h"
#include "Tolvane/Store/TermTarget.h"

namespace tolvane {

class ChatSession;
class TButton;
class TolvaneStore;

struct ChatScrollGeometry {
    double offset = 0;
    bool bottom = true;
    bool top = true;
    bool operator==(const ChatScrollGeometry&) const = default;

    // From the content offset, the visible height and the content height.
    static ChatScrollGeometry of(double offset, double visible, double content);
};

class TranscriptList : public QAbstractScrollArea {
    Q_OBJECT
public:
    enum class Anchor { top, bottom };

    TranscriptList(TermTarget term, ChatSession& chat, TolvaneStore& store, QWidget* parent = nullptr);
    ~TranscriptList() override;

    bool atBottom() const { return atBottom_; }
    bool userScrolling() const { return userScrolling_; }
    const std::optional<std::string>& visibleEvent() const { return visibleEvent_; }
    // Loads the earlier page and keeps the former first item at the top.
    void page();
    void scrollTo(const std::string& id, Anchor anchor);
    void scrollToBottomEdge();
    // "Jump to latest", with " · N" for pending events; empty while it is not shown.
    QString jumpLabel() const;
    TButton* jumpButton() const { return jump_; }
    // The identities of the rows that exist now, top to bottom.
    std::vector<std::string> liveRows() const;
    QWidget* rowWidget(const std::string& id) const;
    double contentHeight() const { return total_; }
    // What the operator did to the scroll position: a drag or flick, or rest.
    void setUserScrolling(bool scrolling);
    void setLogSink(LogSink sink) { log_ = std::move(sink); }
    // Rows (and their expansion) of an event, kept while the list lives.
    bool expanded(const std::string& id) const;
    void toggle(const std::string& id);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    struct Entry {
        enum class Kind { earlier, state, item, interrupt, bottom } kind;
        std::string id;
        int item = -1;     // where the item was when the entries were built; the id decides
        double below = 0;  // padding under the row
    };
    struct Cached {
        std::optional<ChatRowInputs> inputs;
        bool expanded = false;
        int width = -1;
        int height = 0;
    };

    const ChatItem* item(const Entry& entry) const;
    void historyChanged();
    void findChanged();
    void zoomChanged();
    void chatAction(int id);
    void rebuild();
    void relayout();
    void place();
    void updateGeometryState();
    void updateVisible();
    void updateJump();
    int contentWidth() const;
    double estimate(const Entry& entry) const;
    std::optional<ChatRowInputs> inputs(const Entry& entry) const;
    QWidget* makeRow(const Entry& entry);
    std::optional<size_t> entryIndex(const std::string& id) const;
    void deferScroll(const std::string& id, Anchor anchor);
    QCoro::Task<void> pageTask(std::optional<std::string> first);
    QCoro::Task<void> latestTask();
    QCoro::Task<void> fullTask(TranscriptEvent event);
    QCoro::Task<void> followTask();
    bool selected() const;

    TermTarget term_;
    QPointer<ChatSession> chat_;
    QPointer<TolvaneStore> store_;
    std::uint64_t frameRevision_ = 0;  // of the target's host, when last shown
    // What of a frame the state row shows: whether the target can compose, and whether its
    // first reply is awaited (that wait runs out with time). Noted at each rebuild.
    std::pair<bool, bool> frameState() const;
    std::pair<bool, bool> shownFrameState_{false, false};
    std::vector<Entry> entries_;
    std::vector<double> tops_;
    std::vector<double> heights_;
    double total_ = 0;
    std::unordered_map<std::string, Cached> cache_;
    std::unordered_map<std::string, QWidget*> live_;
    std::map<std::string, bool> expanded_;
    ChatScrollGeometry geometry_;
    bool atBottom_ = true;
    bool userScrolling_ = false;
    std::optional<std::string> visibleEvent_;
    std::vector<std::string> visibleSet_;
    int findRevision_ = 0;
    int historyRevision_ = -1;
    bool placing_ = false;
    QTimer idle_;
    TButton* jump_ = nullptr;
    QString jumpText_;
    LogSink log_ = SystemLog::sink();
};

}  // namespace tolvane
