#pragma once

// The Needs-you page: one card per inbox entry (with an evacuation offer on top), scrolled to
// a decision on request; the empty state when nothing waits.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Tolvane/DesignSystem/ScrollAnchor.h"
#include "Tolvane/Store/NeedsYou.h"

class QScrollArea;
class QVBoxLayout;

namespace tolvane {

class InboxCard;
class ShellState;
class TolvaneStore;

// Actions of the first-step buttons that other parts of the application provide.
struct FirstSteps {
    std::function<void()> startTour;  // the guided tour from its first stop
};

// Where things stand when nothing waits, and the first steps that fit.
class EmptyPane : public QWidget {
    Q_OBJECT
public:
    EmptyPane(TolvaneStore& store, FirstSteps steps, QWidget* parent = nullptr);
    static QString sentence(const TolvaneStore& store);
    // True until the first frames come: the pane says it is loading instead of guessing.
    static bool loading(const TolvaneStore& store);
    QStringList buttonTitles() const;
    void press(const QString& title);
    bool stacked() const { return stacked_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void arrange();
    TolvaneStore& store_;
    FirstSteps steps_;
    std::vector<QWidget*> buttons_;
    QWidget* area_;
    bool stacked_ = false;
};

class NeedsYouPane : public QWidget {
    Q_OBJECT
public:
    NeedsYouPane(TolvaneStore& store, ShellState& shell, FirstSteps steps = {}, QWidget* parent = nullptr);

    const std::vector<NeedsItem>& items() const { return items_; }
    // The card of an item id, while listed.
    InboxCard* card(const std::string& id) const;
    bool showsEmptyPane() const;
    // Scrolls to the decision's card and clears the request.
    void focus(const std::optional<std::string>& decisionID);
    void rebuild();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The cards as laid out now, for the scroll anchor.
    std::vector<ScrollAnchor::Row> cardRows() const;
    std::optional<int> cardTop(const std::string& id) const;
    // Lays the page out again: a new width or zoom reflows the cards' text.
    void relayout();
    // The card that held the keys went: the card now at its place `at` takes them, else the
    // control that had them before the page.
    void handOnFocus(size_t at);

    // What the last rebuild showed: the list, its current item, the evacuation offer and the
    // empty pane's sentence.
    struct Shown {
        std::vector<NeedsItem> items;
        std::optional<std::string> current;
        std::optional<std::string> offer;
        QString sentence;
        bool operator==(const Shown&) const = default;
    };

    TolvaneStore& store_;
    ShellState& shell_;
    FirstSteps steps_;
    std::optional<Shown> shown_;
    std::vector<NeedsItem> items_;
    std::map<std::string, QPointer<InboxCard>> cards_;
    QScrollArea* scroll_;
    QWidget* list_;
    QVBoxLayout* column_;
    QPointer<QWidget> banner_;
    QPointer<EmptyPane> empty_;
    QPointer<QWidget> cameFrom_;  // what held the keys before they came into the page
    ScrollAnchorKeeper* anchor_ = nullptr;
    bool pending_ = false;
    bool shownOnce_ = false;
};

}  // namespace tolvane
