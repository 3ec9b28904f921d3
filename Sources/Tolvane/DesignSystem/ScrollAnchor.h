#pragma once

// Keeps what the user looks at in place while a list is rebuilt or re-laid out under it: the
// row under the pointer, else the rows in view, stay at the same distance from the top of the
// view, whatever comes or goes above them.

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QScrollArea;
class QScrollBar;
class QTableWidget;
class QWidget;

namespace tolvane {

class ScrollAnchor {
public:
    // A row of the list, in the scroll bar's units (pixels, or rows for a list that scrolls by row).
    struct Row {
        std::string id;
        int top = 0;
        int height = 0;
        bool operator==(const Row&) const = default;
    };
    // The row's top in the list as laid out now, or none when it is no longer listed.
    using TopOf = std::function<std::optional<int>(const std::string& id)>;

    // The rows in view: `value` is the scroll bar's value and `view` the view's extent.
    static ScrollAnchor capture(int value, int view, const std::vector<Row>& rows);
    static ScrollAnchor capture(const QScrollBar& bar, const std::vector<Row>& rows);
    // Where the pointer is over `viewport`, in its coordinates, while it is over it.
    static std::optional<int> pointerY(const QWidget& viewport);

    bool empty() const { return rows_.empty(); }
    // The value that puts the anchored row back where it was: the row that was under `pointer`
    // (a position in the view, when the pointer is over it), else the first row in view still
    // listed. At the very top the list stays at the top, so new rows there show, unless the
    // pointer is over one of the rows. None when nothing is to be kept.
    std::optional<int> value(const TopOf& topOf, std::optional<int> pointer = std::nullopt) const;
    // Sets the bar to that value, within its range; false when nothing was kept.
    bool restore(QScrollBar& bar, const TopOf& topOf, std::optional<int> pointer = std::nullopt) const;

    // The rows of a table, by an id per row, in the units its vertical bar scrolls by.
    static std::vector<Row> tableRows(const QTableWidget& table, const std::function<std::string(int row)>& idOf);
    // Runs `rebuild` on a table and scrolls the row that was under the pointer, else the first
    // row in view, back in place.
    static void keepTable(QTableWidget& table, const std::function<std::string(int row)>& idOf,
                          const std::function<void()>& rebuild);

private:
    std::vector<Row> rows_;  // the rows in view, their tops relative to the top of the view
    bool atTop_ = false;
};

// Keeps a scroll area's anchor: taken whenever the view scrolls, and put back whenever the
// content is laid out anew (a card grows, one above it shrinks) and after the owner's rebuilds,
// so nothing moves under the pointer. A row is held by the pointer only once the pointer moved
// after the list was first shown (one resting there while the app loads reached nothing), else
// by the keyboard focus inside it.
// Brings the control that takes the keyboard focus into view in every scroll area it lies in,
// however it got the focus (Tab, a card answered, a list rebuilt): a focused control is on
// screen. Once per application; controls start it as they are made.
void keepFocusInView();

class ScrollAnchorKeeper : public QObject {
    Q_OBJECT
public:
    using RowsOf = std::function<std::vector<ScrollAnchor::Row>()>;
    ScrollAnchorKeeper(QScrollArea* area, RowsOf rows, ScrollAnchor::TopOf topOf);

    // Takes the anchor from the list as laid out now.
    void capture();
    // Lays the content out now and puts the anchor back; the list's owner calls it after a rebuild.
    void restore();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void put();
    // Where the row to hold lies in the viewport: under the pointer the user moved, else around
    // the focus; none when neither reached a row.
    std::optional<int> heldY();

    QPointer<QScrollArea> area_;
    RowsOf rowsOf_;
    ScrollAnchor::TopOf topOf_;
    ScrollAnchor anchor_;
    bool restoring_ = false;
    bool waiting_ = false;             // the last put was held back by the range
    std::optional<QPoint> restingAt_;  // the pointer when the list was first shown
    bool pointerMoved_ = false;
};

}  // namespace tolvane
