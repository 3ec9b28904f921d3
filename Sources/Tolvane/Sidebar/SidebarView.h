#pragma once

// The sidebar column: the filter, the list of pages and hosts, and the footer with the usage
// indicator and the reconnecting notice. It keeps the list's rows, the panel's row order and
// its scroll callback in step with the store and the shell state.

#include <QUuid>
#include <QWidget>
#include <string>
#include <vector>

#include "Tolvane/Sidebar/SidebarTreeCache.h"

class QLabel;
class QVBoxLayout;

namespace tolvane {

class ShellState;
class SidebarFilter;
class SidebarList;
class TolvaneStore;

class SidebarView : public QWidget {
    Q_OBJECT
public:
    SidebarView(TolvaneStore& store, ShellState& shell, QWidget* parent = nullptr);
    ~SidebarView() override;

    SidebarList* list() const { return list_; }
    SidebarFilter* filter() const { return filter_; }
    QWidget* reconnecting() const { return reconnecting_; }
    // The usage indicator above the reconnecting notice (the shell owns its type).
    void setUsage(QWidget* usage);
    // Builds the rows now rather than after the current burst of changes; returns the
    // number of rows drawn again.
    int refresh();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void schedule();
    void answerDetailsRequest();

    TolvaneStore& store_;
    ShellState& shell_;
    const QUuid listID_ = QUuid::createUuid();
    SidebarFilter* filter_;
    SidebarList* list_;
    QVBoxLayout* footer_;
    QWidget* reconnecting_;
    SidebarTreeCache trees_;
    bool pending_ = false;
    bool registered_ = false;
};

}  // namespace tolvane
