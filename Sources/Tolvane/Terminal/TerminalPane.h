// The live terminal of one agent unit in the unit workspace: its session bar, a banner once the
// attach has ended (with Reconnect), the upload status, and the terminal itself.
#pragma once

#include <QPointer>
#include <QWidget>

#include "Tolvane/Store/TermTarget.h"

class QVBoxLayout;

namespace tolvane {

class TerminalHost;
class TolvaneStore;

class TerminalPane : public QWidget {
    Q_OBJECT
public:
    TerminalPane(TolvaneStore& store, TermTarget term, QWidget* parent = nullptr);

    const TermTarget& term() const { return term_; }
    TerminalHost* host() const { return host_; }
    QWidget* endedBanner() const { return banner_; }
    // "<target id>#<generation>": a new identity makes a fresh terminal.
    QString identity() const;
    // 12 points at 100 % zoom.
    static double fontSize(int zoomLevel);

private:
    void rebuildHost();
    void syncBanner();
    void syncSessionBar();

    TolvaneStore& store_;
    const TermTarget term_;
    QVBoxLayout* column_ = nullptr;
    QWidget* sessionBarSlot_ = nullptr;
    QPointer<QWidget> sessionBar_;
    QWidget* banner_ = nullptr;
    TerminalHost* host_ = nullptr;
    QString identity_;
};

}  // namespace tolvane
