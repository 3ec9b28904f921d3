#pragma once

// Files and pictures dragged onto a pane: reading them from the drag's data, the drag item of
// an explorer selection, the drop zone with its highlight, and the state of each transfer.

#include <QPointer>
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

#include "Tolvane/Store/TermTarget.h"
#include "Tolvane/Store/TolvaneStore.h"

class QMimeData;
class QVBoxLayout;

namespace tolvane {

namespace FileDropProviders {

// The application's own drag type: a JSON array of absolute paths.
inline constexpr const char* selectionType = "application/x-tolvane-file-selection";

// The dropped files as local paths, in order, each once. The own selection is trusted only
// when the drag comes from this process.
std::vector<std::string> urls(const QMimeData& data, bool ownProcess);
// Pictures without a file behind them, as PNG data (PNG passes unchanged).
std::vector<std::string> imageData(const QMimeData& data);
// The drag item of an explorer row: the whole selection when the row is part of it.
QMimeData* provider(const std::string& path, const std::vector<std::string>& selection);

}  // namespace FileDropProviders

// Makes a pane a drop target for files: while a drag is over it (or the composer reports one
// for its target) it draws an outline and "Add files to" the target; a drop hands the files to
// the store.
class FileDropZone : public QWidget {
    Q_OBJECT
public:
    FileDropZone(TolvaneStore& store, QWidget* content, QWidget* parent = nullptr);

    void setTarget(std::optional<TermTarget> target, FileDestination destination);
    void setEnabledZone(bool enabled) { enabled_ = enabled; }
    void setPreview(bool preview);
    void setHighlightFromComposer(bool on) { fromComposer_ = on; }
    bool highlighted() const;
    // Handles dropped data as a drop on the zone does; false when refused.
    bool dropData(const QMimeData& data, bool ownProcess);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    TolvaneStore& store_;
    QWidget* content_;
    QWidget* overlay_;
    std::optional<TermTarget> target_;
    FileDestination destination_ = FileDestination::chat;
    bool enabled_ = true;
    bool preview_ = false;
    bool fromComposer_ = false;
    bool targeted_ = false;
};

// The state of the last or current file insertion of a target.
class FileTransferFeedback : public QWidget {
    Q_OBJECT
public:
    FileTransferFeedback(TolvaneStore& store, QWidget* parent = nullptr);
    void setTarget(std::optional<std::string> key);
    // Copies the transfer's command.
    void copyCommand();
    void dismiss();

private:
    void rebuild();
    TolvaneStore& store_;
    std::optional<std::string> key_;
    std::optional<FileTransfer> shown_;
    QVBoxLayout* column_;
    QWidget* content_ = nullptr;
};

}  // namespace tolvane
