#pragma once

// The header strip of one session launch: its chips (kind, runtime, host, folder, model) with
// their choosers, the permission line, the progress or failure of the start with its retries,
// and the lane inputs. The workspace variant folds to one line once the session is under way.

#include <QMenu>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>

#include "Tolvane/DesignSystem/Controls/TMenu.h"
#include "Tolvane/Model/ModelSelection.h"
#include "Tolvane/Model/Models.h"
#include "Tolvane/Platform/SystemLog.h"
#include "Tolvane/Store/SessionLaunch.h"

class QVBoxLayout;

namespace tolvane {

class TolvaneStore;

class SessionBar : public QWidget {
    Q_OBJECT
public:
    SessionBar(TolvaneStore& store, std::shared_ptr<SessionLaunch> session, bool composer, QWidget* parent = nullptr);
    ~SessionBar() override;

    const std::optional<std::string>& chooser() const { return chooser_; }
    const std::optional<std::string>& lastChooser() const { return lastChooser_; }
    // Opens the chooser of a chip under it.
    void openChooser(const std::string& chip);
    // Moves to the next or previous changeable chip and opens its chooser.
    void cycle(int step);
    // The chooser's menu while one is open (tests drive it).
    QMenu* chooserMenu() const { return menu_.data(); }
    // The models the draft's host offers for its runtime (the first roster entry of the host).
    std::vector<ModelEntry> models() const;
    // Applies a change of the form made before the session's work began.
    void change(CreateState next);
    // The runtime menu drawn over the bar while the launch asks for it (snapshots); null otherwise.
    QWidget* previewOverlay() const { return overlay_.data(); }
    // Where the key-debugging lines go; the system log unless replaced.
    void setLogSink(LogSink sink) { log_ = std::move(sink); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    // The open menu whose owner lies in the rebuilt content, if any.
    QWidget* openContentMenu() const;
    void scheduleRebuild();
    QWidget* chipRow();
    QWidget* foldedLine();
    QWidget* status();
    QWidget* failureBlock(const Envelope& failure);
    QWidget* laneInputs();
    QMenu* chooserContent(const std::string& chip);
    std::vector<TMenuItem> choices(const std::vector<std::pair<std::string, std::string>>& entries,
                                   const std::string& selected,
                                   std::function<void(CreateState&, const std::string&)> mutate,
                                   std::function<std::optional<QString>(const std::string&)> subtitle);
    std::vector<TMenuItem> runtimeItems();
    void showPreview();
    void placePreview();
    void previewClosed();
    void closed();
    void saveModel();

    TolvaneStore& store_;
    std::shared_ptr<SessionLaunch> session_;
    const bool composer_;
    std::optional<std::string> chooser_;
    std::optional<std::string> lastChooser_;
    std::string folder_;
    ModelSelection model_;
    std::string apply_ = "idle";
    QVBoxLayout* column_;
    QWidget* content_ = nullptr;
    QPointer<QMenu> menu_;
    QPointer<QWidget> overlay_;
    bool pending_ = false;
    // A change waits for the menu open from the content to close.
    bool deferred_ = false;
    LogSink log_ = SystemLog::sink();
};

}  // namespace tolvane
