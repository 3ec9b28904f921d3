#pragma once

// The local file explorer beside the detail area: a tree of the folders around the current
// unit's working folder, with that folder revealed and selected; files open, paths are copied,
// revealed or inserted into the session, and new agents start in a folder.

#include <QListWidget>
#include <QTimer>
#include <QWidget>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Tolvane/Workspace/ExplorerListings.h"

namespace tolvane {

class ExplorerDropTip;
class FileDropZone;
class FileTransferFeedback;
class Preferences;
class TText;
class TolvaneStore;

// The list of the explorer; its drag item carries the selection.
class ExplorerList : public QListWidget {
    Q_OBJECT
public:
    using QListWidget::QListWidget;

protected:
    QMimeData* mimeData(const QList<QListWidgetItem*>& items) const override;
};

// One context menu entry of the explorer.
struct ExplorerMenuItem {
    std::string title;
    bool separatorBefore = false;
    bool operator==(const ExplorerMenuItem&) const = default;
};

class ExplorerPane : public QWidget {
    Q_OBJECT
public:
    // `home` is read once; `listings` and the user defaults may be handed in by tests.
    ExplorerPane(TolvaneStore& store, QWidget* parent = nullptr, ExplorerListings* listings = nullptr,
                 std::optional<std::string> home = std::nullopt, Preferences* defaults = nullptr);

    std::string root() const;
    std::optional<std::string> folder() const;
    ExplorerListings& listings() { return *listings_; }
    const std::set<std::string>& expanded() const { return expanded_; }
    std::vector<std::string> selection() const;
    void select(const std::vector<std::string>& paths);
    bool showHidden() const { return showHidden_; }
    void setShowHidden(bool on);
    ExplorerList* list() const { return list_; }
    ExplorerDropTip* dropTip() const { return tip_; }

    void toggle(const std::string& path);
    void reveal();
    void insertSelection();
    void copySelection();
    // The context menu of a set of paths with its primary path.
    std::vector<ExplorerMenuItem> items(const std::vector<std::string>& paths, const std::string& primary) const;
    // The rows in order: path and depth.
    std::vector<std::pair<std::string, int>> rows() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void syncListings();
    void rebuildRows();
    void scrollToRevealedFolder();
    void contextChanged();
    void refreshFoot();
    void openPath(const std::string& path);
    bool isDir(const std::string& path) const;
    ExplorerListings::Context context() const;

    TolvaneStore& store_;
    Preferences& defaults_;
    std::string home_;
    ExplorerListings* listings_;
    bool showHidden_ = false;
    std::set<std::string> expanded_;
    std::optional<std::string> pendingReveal_;
    std::optional<ExplorerListings::Context> shownContext_;
    std::optional<std::string> shownFolder_;
    TText* header_;
    ExplorerList* list_;
    QWidget* foot_;
    ExplorerDropTip* tip_;
    FileTransferFeedback* feedback_;
    FileDropZone* zone_;
    QTimer refresh_;
};

}  // namespace tolvane
