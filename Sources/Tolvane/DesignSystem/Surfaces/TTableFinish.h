// The finish of a multi-column data table: padded, on a rounded, outlined surface.
#pragma once

#include <QWidget>

class QAbstractItemView;

namespace tolvane {

class TListChrome;

// Holds a table 20 pt in from every edge, clipped to radius 8 on "surface" with a "border"
// outline, its columns sized against the table's own width.
class TTableFinish : public QWidget {
public:
    explicit TTableFinish(QAbstractItemView* table, QWidget* parent = nullptr);
    QAbstractItemView* table() const { return table_; }
    TListChrome* chrome() const { return chrome_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QAbstractItemView* table_;
    TListChrome* chrome_;
};

}  // namespace tolvane
