#pragma once

// A runtime dialog that blocks a unit or a foreign pane: what it asks, its options by number
// (answered with the prompt's fingerprint), its terminal text and the way to the terminal.

#include <QCoroTask>
#include <QPointer>
#include <optional>
#include <string>
#include <vector>

#include "Tolvane/Inbox/InboxCard.h"
#include "Tolvane/Inbox/LoginSignIn.h"
#include "Tolvane/Model/Blocked.h"
#include "Tolvane/Model/Envelope.h"

class QKeyEvent;

namespace tolvane {

class DialogKeys;
class ShellState;
class TChoiceFocus;
class TChoiceRow;
class TText;
class TolvaneStore;

class DialogCard : public InboxCard {
    Q_OBJECT
public:
    struct Options {
        std::optional<std::string> terminalOutput;  // text the caller already read
        bool adoptFirst = false;
        bool canAnswer = true;
        bool current = false;
        bool conversation = false;
    };
    DialogCard(TolvaneStore& store, ShellState& shell, std::string host, std::string target, Blocked blocked,
               Options options, QWidget* parent = nullptr);

    // A newer frame of the dialog: a new fingerprint starts afresh.
    void setBlocked(Blocked blocked);
    // The same, with the inbox entry's current adoption and answering flags.
    void setBlocked(Blocked blocked, bool adoptFirst, bool canAnswer);
    // A newer read of the terminal text that the caller shows with the dialog.
    void setTerminalOutput(std::optional<std::string> output);
    void setCurrentCard(bool on);
    void refreshAge() override;
    QWidget* focusTarget() override { return choiceTarget(rows_, focusedOrSelected()); }

    // Derived values.
    std::optional<std::string> runtime() const;
    std::string runtimeLabel() const;
    // A login prompt whose runtime was signed in on the host, in this app, after it appeared.
    bool recovered() const;
    std::string title() const;
    // The offered options (at most nine); none for kinds answered only in a terminal.
    std::vector<std::string> options() const;
    // The first option marked "(recommended)", else 0.
    int primary() const;

    bool handleKey(const QKeyEvent& event);
    // The key view through which the key router offers the card its keys.
    DialogKeys* keys() const { return keys_; }
    void step(int delta);
    // Answers with a 1-based option number.
    void choose(int n);
    void setShowOutput(bool on);
    void openTerminal();

    bool busy() const { return busy_; }
    int selected() const { return selected_; }
    bool showOutput() const { return showOutput_; }
    const std::optional<std::string>& fetchedOutput() const { return fetchedOutput_; }
    const std::vector<TChoiceRow*>& rows() const { return rows_; }
    // The sign-in rows of a login prompt.
    LoginSignIn* signIn() const { return signIn_; }
    QStringList texts() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    int focusedOrSelected() const;
    void take(Blocked blocked);
    void rebuild();
    bool handle(DialogKey::Press press);
    void syncKeys();
    QWidget* upperPart();
    // The target, the host, the age and the adoption note, one line under the title.
    std::string subtitle() const;
    QWidget* lowerPart();
    void syncSignIn();
    void fresh();
    void readOutput();
    static QCoro::Task<void> read(QPointer<DialogCard> self, TolvaneStore* store, std::string host, std::string target,
                                  int generation);
    static QCoro::Task<void> answerTask(QPointer<DialogCard> self, TolvaneStore* store, std::string host,
                                        std::string target, Blocked blocked, int choice, bool adoptFirst);

    TolvaneStore& store_;
    ShellState& shell_;
    std::string host_;
    std::string target_;
    Blocked blocked_;
    Options options_;
    std::optional<double> firstBlockedSince_;
    bool showOutput_ = false;
    std::optional<std::string> fetchedOutput_;
    std::optional<Envelope> outputFailure_;
    bool busy_ = false;
    int selected_ = 0;
    int readGeneration_ = 0;
    TChoiceFocus* focus_;
    DialogKeys* keys_;
    std::vector<TChoiceRow*> rows_;
    // The card's content: the rebuilt upper and lower parts around the kept sign-in rows.
    QPointer<QWidget> frame_;
    QPointer<QWidget> upper_;
    QPointer<TText> subtitle_;
    QPointer<QWidget> lower_;
    QPointer<LoginSignIn> signIn_;
    QMetaObject::Connection signInModel_;
    bool recovered_ = false;
};

}  // namespace tolvane
