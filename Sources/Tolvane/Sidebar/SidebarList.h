#pragma once

// The sidebar's one scrolling list: rows from `SidebarRow` values drawn with the sidebar row's
// look, with hover, selection and its focus ring, disclosure buttons, tooltips, context menus,
// drag and drop, list keys, and an accessible element per row.

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QPointer>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Tolvane/DesignSystem/Controls/ControlEnvironment.h"
#include "Tolvane/DesignSystem/ScrollAnchor.h"
#include "Tolvane/Sidebar/SidebarRows.h"

class QVariantAnimation;

namespace tolvane {

class ShellState;
class SidebarDisclosure;
class TolvaneStore;

// Whether a control of a pane the user just chose may take the keys of `window`: only when they
// are on nothing or on this list (the click that chose it came from there); a field, a sheet, a
// popup or another window keeps them.
bool keysFreeForChosenPane(const QWidget* window);

class SidebarList : public QAbstractScrollArea {
    Q_OBJECT
public:
    SidebarList(TolvaneStore& store, ShellState& shell, QWidget* parent = nullptr);
    ~SidebarList() override;

    // Replaces the rows. Rows whose values did not change keep their pixels; the layout is
    // worked out again only when a height or the row sequence changed. Returns the number of
    // rows that were marked for drawing.
    int setRows(std::vector<SidebarRow> rows);
    const std::vector<SidebarRow>& rows() const { return rows_; }
    // The row's rectangle in content coordinates (before scrolling), and the row at a point
    // of the viewport.
    QRect rowRect(int index) const;
    int rowAt(const QPoint& viewportPoint) const;
    int indexOf(const std::string& key) const;
    int indexOfID(const std::string& id) const;

    // Where a row's parts lie in the viewport: the row's rounded rectangle, its disclosure
    // button (empty when none), its trailing or permission mark (empty when none) and its title.
    struct Parts {
        QRect row;
        QRectF chevron;
        QRectF mark;
        QRect title;
    };
    Parts partsOf(int index) const;
    // The disclosure button over a row in view, or none.
    SidebarDisclosure* disclosureAt(int index) const;
    // Opens or closes the group a host header, a parent unit or "Other Terminals" heads.
    void toggleGroup(int index);
    // How strongly the row shows its hover fill now, 0 to 1.
    double hoverAmount(int index) const;
    // Whether the selected row's focus ring is drawn: the list holds the keys.
    bool ringShown() const;
    // What assistive technology reads of a row.
    QString accessibleText(int index, QAccessible::Text text) const;
    QAccessible::Role accessibleRole(int index) const;
    // The store's unit behind a unit row, or none (another kind of row, or gone since).
    const Unit* unitOf(int index) const;
    // A font of `size` design pixels (already zoomed).
    static QFont fontAt(double size, bool semibold, bool mono);
    // Brings the row with `key` into view, eased unless motion is reduced.
    void scrollTo(const std::string& key);
    // The row's place in view, reached at once (no animation): where a row must be on screen now.
    void reveal(int index);

    // What a click on the row does; the view and the tests call it alike.
    void activate(int index, const QPoint& contentPoint);
    // The row's context menu entries are filled into a menu and shown at `globalPos`.
    void showMenu(int index, const QPoint& globalPos);
    // The same menu opened by keys (the Menu key, Shift+F10): at the row, below its start.
    void showMenuAtRow(int index);
    // Details popover of a unit or pane row.
    void showDetails(int index);

    // The clock of the breathing status dots, in seconds (the shared pulse clock by default).
    void setPulseClock(std::function<double()> now);
    // The opacity of the row's status dot now: it breathes while the unit is busy.
    double dotOpacity(int index) const;
    // One tick of the breathing dots: repaints the dots of the visible busy rows when the breath
    // took a step since they were painted; returns how many.
    int pulseTick();
    // The viewport rectangle a row's status dot paints into (empty for a row without one).
    QRect dotRect(int index) const;
    bool holdsPulseClock() const { return pulseHeld_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // The scroll value that brings the row wholly into view, moving as little as it can.
    int revealValue(int index) const;
    // The rows as laid out now, for the scroll anchor.
    std::vector<ScrollAnchor::Row> anchorRows() const;
    void relayout();
    // With key debugging on, says when a unit row's details popover opens and closes.
    void logDetails(const std::string& key, QWidget* popover);
    int heightOf(const SidebarRow& row) const;
    // The row's rounded rectangle in the viewport.
    QRect drawnRect(int index) const;
    // Draws the parts of a row that meet `dirty`; the row's fill always, since it lies under all.
    void paintRow(QPainter& p, int index, double dotAlpha, const QRegion& dirty) const;
    // The disclosure buttons follow the rows in view; one that holds the focus stays.
    void placeDisclosures();
    void chainTabOrder(std::vector<QWidget*> buttons);
    static bool hasDisclosure(const SidebarRow& row);
    void setHover(int index);
    void updateRing();
    int selectedIndex() const;
    // The row a list key selects (arrows, Home/End, Page Up/Down), -1 when there is none to
    // select; none for another key.
    std::optional<int> stepTarget(int key, bool jump) const;
    void startDrag(int index);
    bool acceptsDrop(int index, const std::string& text) const;
    void updateRow(int index);
    QPoint toContent(const QPoint& viewportPoint) const;
    void findPulsing();
    void holdPulseClock(bool hold);

    TolvaneStore& store_;
    ShellState& shell_;
    std::vector<SidebarRow> rows_;
    std::vector<int> tops_;
    std::vector<int> heights_;
    mutable std::map<double, int> lineHeights_;  // font height by pixel size: measuring a font is slow
    int contentHeight_ = 0;
    double zoom_ = 1;
    int hover_ = -1;
    int hoverGone_ = -1;  // the row the pointer left, while its fill fades
    AnimatedFlag hoverIn_;
    AnimatedFlag hoverOut_;
    std::map<std::string, SidebarDisclosure*> disclosures_;  // by row id
    std::vector<SidebarDisclosure*> spareDisclosures_;
    std::vector<QWidget*> tabChain_;  // the shown chevrons in the order Tab reaches them
    int pressed_ = -1;
    QPoint pressPoint_;
    QPointer<QVariantAnimation> scrolling_;
    std::function<double()> pulseNow_;
    std::function<double()> pulseOrigin_;  // when the breath began, by pulseNow_
    std::optional<double> pulseStart_;
    double pulseShown_ = 1;  // the breath's opacity the dots were last painted at
    std::vector<int> pulsing_;
    bool pulseHeld_ = false;
};

}  // namespace tolvane
