// The content of a plain shell window: the app's terminal attached to the unit's host with
// `--shell` and, once that attach has ended, a bar saying so with the command line and a way to
// open the shell again.
#pragma once

#include <QPointer>

#include "Tolvane/DesignSystem/Chrome/WindowChrome.h"
#include "Tolvane/Store/TermTarget.h"
#include "Tolvane/Terminal/TerminalHost.h"

class QLabel;

namespace tolvane {

class TButton;
class TolvaneStore;

class PlainShellPane : public TokenBackground {
    Q_OBJECT
public:
    PlainShellPane(TolvaneStore& store, TermTarget term, QWidget* parent = nullptr);

    const TermTarget& term() const { return term_; }
    TerminalHost* host() const { return host_; }
    bool ended() const { return ended_; }
    // The terminal's identity: a new one makes a fresh terminal that attaches again.
    int generation() const { return generation_; }
    QWidget* endedBar() const { return endedBar_; }
    QString commandLine() const;
    TButton* openAgainButton() const { return openAgain_; }

    // "Open Again": hides the bar and attaches a fresh terminal.
    void openAgain();

private:
    void setEnded(bool ended);
    void recolor();
    void rebuildHost();

    TolvaneStore& store_;
    const TermTarget term_;
    bool ended_ = false;
    int generation_ = 0;
    QWidget* endedBar_ = nullptr;
    QLabel* command_ = nullptr;
    TButton* openAgain_ = nullptr;
    QPointer<TerminalHost> host_;
};

}  // namespace tolvane
