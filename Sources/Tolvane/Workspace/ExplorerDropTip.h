#pragma once

// The tip at the foot of the explorer saying that files can be dropped there: shown in the
// first three launches in which it comes on screen, then retired for good.

#include <QString>
#include <QWidget>

namespace tolvane {

class Preferences;
class TBanner;
class TolvaneStore;

class ExplorerDropTip : public QWidget {
    Q_OBJECT
public:
    ExplorerDropTip(TolvaneStore& store, Preferences& defaults, QWidget* parent = nullptr);

    // Where dropped files go, named in the detail line.
    void setTarget(const QString& target);
    QString detail() const;
    // Hides the tip at once; outside mock mode it stays hidden in later launches too.
    void retire();

    // Whether this process counted a launch already; at most one per process.
    static bool countedThisLaunch;

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool retiredForGood() const;
    void count();

    TolvaneStore& store_;
    Preferences& defaults_;
    QString target_;
    TBanner* banner_ = nullptr;
    bool retired_ = false;
};

}  // namespace tolvane
