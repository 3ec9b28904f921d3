// The list chrome: row heights, backgrounds, header font and column widths of our lists.
#pragma once

#include <QObject>
#include <QPointer>
#include <optional>
#include <vector>

class QAbstractItemView;

namespace tolvane {

// Restyles one item view and keeps it styled across zoom, theme, resize and column changes.
// A sidebar list gets rows of 32 x z on "sidebar", no selection highlight, no spacing and no
// indentation; a data table rows of 36 x z on "canvas", headers in 11 x z medium "text3",
// its selection drawn unemphasised, and a 4- or 5-column table its column fractions.
class TListChrome : public QObject {
    Q_OBJECT
public:
    // The chrome is owned by the view.
    TListChrome(QAbstractItemView* view, bool sidebar, std::optional<double> tableWidth = {});

    static double rowHeight(bool sidebar, double z);
    // Column widths of a 4- or 5-column table over a width; nothing for other counts or a
    // width not above 0.
    static std::optional<std::vector<int>> columnWidths(double width, int columns);

    bool sidebar() const { return sidebar_; }
    void setTableWidth(std::optional<double> width);
    // Applies every setting now; columns only when the width changed since they were sized.
    void polish();
    // The width the columns were last sized for.
    std::optional<double> sizedWidth() const { return sizedWidth_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyPalette();
    void applyRows();
    void applyHeader();
    void applyColumns(bool force);
    QPointer<QAbstractItemView> view_;
    bool sidebar_;
    std::optional<double> tableWidth_;
    std::optional<double> sizedWidth_;
    int sizedColumns_ = 0;
};

}  // namespace tolvane
