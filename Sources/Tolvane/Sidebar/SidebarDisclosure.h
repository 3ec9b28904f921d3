#pragma once

// The chevron button that opens and closes one group of the sidebar: it points down while
// open, takes keyboard focus, and answers the left arrow only while open and the right arrow
// only while closed.

#include <QString>
#include <functional>

class QPainter;

#include "Tolvane/DesignSystem/Controls/TControl.h"

namespace tolvane {

class SidebarDisclosure : public TPressable {
    Q_OBJECT
public:
    SidebarDisclosure(bool open, QString label, std::function<void()> action, QWidget* parent = nullptr);

    bool isOpen() const { return open_; }
    void setOpen(bool open);
    // "Collapse LABEL" while open, "Expand LABEL" while closed.
    QString help() const;
    QSize sizeHint() const override;
    void setLabel(QString label);
    void setAction(std::function<void()> action) { action_ = std::move(action); }
    // The chevron around a centre: right while closed, down while open, 9 x z in "text3".
    static void paintChevron(QPainter& p, const QPointF& centre, bool open);

protected:
    void activate() override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void zoomChanged() override;

private:
    void syncHelp();
    bool open_;
    QString label_;
    std::function<void()> action_;
};

}  // namespace tolvane
