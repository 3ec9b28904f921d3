#pragma once

// The notice stack above the composer (failures with their command lines, the decisions and the
// dialog that wait for the operator, the stream's state) and the read-only footer that stands
// in for the composer where the operator cannot write.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "Tolvane/Chat/ChatNoticesModel.h"
#include "Tolvane/DesignSystem/ScrollAnchor.h"
#include "Tolvane/Model/Blocked.h"
#include "Tolvane/Store/TermTarget.h"

namespace tolvane {

class ChatSession;
class TolvaneStore;

// Where the inbox's cards plug in; without them a plain card shows the question or dialog.
struct NoticeCards {
    std::function<QWidget*(const std::string& host, const Decision& decision, bool current)> decision;
    std::function<QWidget*(const TermTarget& term, const Blocked& blocked, const std::optional<std::string>& output)>
        dialog;
    // Tells a kept card's age as it is now (the card came from one of the two above).
    std::function<void(QWidget* card)> refreshAge;
    // Brings a kept dialog card to a newer read of its dialog and terminal text.
    std::function<void(QWidget* card, const Blocked& blocked, const std::optional<std::string>& output)> updateDialog;
    // The control of a card that takes the keys when the focus is handed to the card.
    std::function<QWidget*(QWidget* card)> focusTarget;
};

class ChatNoticesView : public QWidget {
    Q_OBJECT
public:
    ChatNoticesView(std::vector<ChatNotice> notices, TermTarget term, ChatSession& chat, TolvaneStore& store,
                    const NoticeCards& cards, QWidget* parent = nullptr);
    const std::vector<ChatNotice>& notices() const { return notices_; }
    // The notices' widgets as laid out now, by an identity that survives a rebuild, for the
    // scroll anchor; and one notice's top.
    std::vector<ScrollAnchor::Row> anchorRows() const;
    std::optional<int> topOf(const std::string& id) const;
    // The decision and dialog cards shown, through `refresh`.
    void refreshAges(const std::function<void(QWidget*)>& refresh) const;
    // Hands a newer read of the dialog to its kept card; false when there is no card to take it.
    bool updateDialog(const NoticeCards& cards, const Blocked& blocked, const std::optional<std::string>& output) const;
    // The card (by its place among the cards) that holds `focus`, if one does.
    std::optional<size_t> cardHolding(const QWidget* focus) const;
    // Where the keys go when the focus is handed to the card at `at` (or the last one); null
    // without cards.
    QWidget* focusTarget(size_t at, const NoticeCards& cards) const;

private:
    std::vector<ChatNotice> notices_;
    std::vector<QPointer<QWidget>> cards_;
    QPointer<QWidget> dialogCard_;
    std::vector<std::pair<std::string, QPointer<QWidget>>> shown_;
};

class ReadOnlyFooter : public QWidget {
    Q_OBJECT
public:
    // What the footer shows: a frame that leaves it equal needs no new footer.
    struct Look {
        std::optional<ChatNotice::Kind> problem;
        NoticeBlock block;
        std::string status;
        bool takeOver = false;
        double zoom = 1;
        bool operator==(const Look&) const = default;
    };
    static Look look(const TermTarget& term, const std::optional<Unit>& unit, const ChatSession& chat);

    ReadOnlyFooter(TermTarget term, std::optional<Unit> unit, ChatSession& chat, TolvaneStore& store,
                   QWidget* parent = nullptr);
    const Look& shown() const { return look_; }
    QString status() const { return status_; }
    std::vector<QString> buttons() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    Look look_;
    QString status_;
};

}  // namespace tolvane
