#pragma once

// One decision on an inbox card: question, who asked, the recommendation and alternatives as
// numbered rows, a free reply, context, a proposal's checks, and the delivery state.

#include <QCoroTask>
#include <QPointer>
#include <optional>
#include <string>

#include "Tolvane/Inbox/InboxCard.h"
#include "Tolvane/Model/Decision.h"
#include "Tolvane/Model/Envelope.h"

class QKeyEvent;
class QShortcut;
class QVBoxLayout;

namespace tolvane {

class DialogKeys;
class ShellState;
class TButton;
class TChoiceFocus;
class TChoiceRow;
class TText;
class TField;
class TolvaneStore;

class DecisionCard : public InboxCard {
    Q_OBJECT
public:
    DecisionCard(TolvaneStore& store, ShellState& shell, std::string host, Decision decision, bool current,
                 QWidget* parent = nullptr);

    // "operator", the asker's unit or "label (external)", then the host label and the age.
    static std::string meta(const Decision& decision, const std::string& host, const TolvaneStore& store);

    const Decision& decision() const { return decision_; }
    // A newer frame of the same decision; the view state stays.
    void setDecision(Decision decision);
    void setCurrentCard(bool on);
    void refreshAge() override;

    // The dialog keys while the card is current: whether the press was taken.
    bool handleKey(const QKeyEvent& event);
    // The key view through which the key router offers the current card its keys.
    DialogKeys* keys() const { return keys_; }
    // Accepts the recommendation (the default chord).
    void acceptRecommendation();
    // Sends one answer: the recommendation (`accept`) or a text.
    void answer(std::optional<std::string> text, bool accept);
    void markResolved();
    void openTerminal();
    void openReply();
    // Folds the field away again, its text kept; the keys go back to "Reply…".
    void closeReply();

    // Busy while an answer of this card, or one sent for it elsewhere (Accept All), is on its way.
    bool busy() const { return busy_ || sentElsewhere_; }
    const std::optional<Envelope>& failure() const { return failure_; }
    QWidget* focusTarget() override { return choiceTarget(rows_, selectedChoice_); }
    int selectedChoice() const { return selectedChoice_; }
    std::string replyText() const;
    void setReplyText(const std::string& text);
    // Rows as shown: the recommendation row (when there is one) first.
    const std::vector<TChoiceRow*>& rows() const { return rows_; }
    QShortcut* defaultChord() const { return chord_; }
    // The texts the card shows, top to bottom, for checks and snapshots.
    QStringList texts() const;
    // The reply field once "Reply…" opened it; it lives as long as the card.
    TField* replyField() const { return reply_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Rebuilds the parts drawn from the record and the store. The reply row is built once and
    // kept, so its text and focus outlive every rebuild.
    void rebuild();
    void buildReplyRow();
    void syncReplyRow(bool moving);
    // Puts `next` where `slot` stood; a focus inside the old part moves straight to the matching
    // control of the new one.
    void replaceSection(QWidget*& slot, QWidget* next);
    void chainTabOrder();
    bool handle(DialogKey::Press press);
    void setBusy(bool on);
    void syncSending();
    // The meta line, with the move's destination while the decision moves.
    std::string metaLine() const;
    bool deliveryUnknown() const;
    bool proposal() const;
    bool approving() const;
    static QCoro::Task<void> send(QPointer<DecisionCard> self, TolvaneStore* store, Decision decision, std::string host,
                                  std::optional<std::string> text, bool accept);
    static QCoro::Task<void> resolve(QPointer<DecisionCard> self, TolvaneStore* store, std::string id,
                                     std::string host);

    TolvaneStore& store_;
    ShellState& shell_;
    std::string host_;
    Decision decision_;
    bool busy_ = false;
    bool sentElsewhere_ = false;  // the store is sending an answer of this decision
    bool keysHeld_ = false;       // the card took the keys from a control it disabled
    std::optional<Envelope> failure_;
    bool contextOpen_ = false;
    bool more_ = false;
    bool replyOpen_ = false;
    int selectedChoice_ = 0;
    TChoiceFocus* focus_;
    std::string text_;
    std::vector<TChoiceRow*> rows_;
    QWidget* body_;
    QVBoxLayout* bodyColumn_;
    QWidget* top_ = nullptr;  // header to choices
    QWidget* replyRow_ = nullptr;
    QPointer<TText> meta_;
    QWidget* bottom_ = nullptr;  // check details, queued note
    TField* reply_ = nullptr;
    QPointer<QWidget> replyButton_;  // "Reply…", while the field is folded away
    TButton* sendButton_ = nullptr;
    QShortcut* chord_;
    DialogKeys* keys_;
};

}  // namespace tolvane
