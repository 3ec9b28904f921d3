#pragma once

#include <QVariant>
#include <QVariantAnimation>
#include <optional>
#include <vector>

#include "Tolvane/DesignSystem/Controls/TButton.h"

namespace tolvane {

struct TSegment {
    QVariant value;
    QString label;
};

// Mutually exclusive text segments on a sunken track; a raised pill marks the chosen one and
// slides to a new choice. Arrow keys step, digit keys pick by position.
class TSegmented : public TControl {
    Q_OBJECT
public:
    TSegmented(std::vector<TSegment> segments, QVariant selection, TButtonSize size = TButtonSize::md,
               QWidget* parent = nullptr);

    const QVariant& selection() const { return selection_; }
    // Set by the owner: no animation, no signal.
    void setSelection(const QVariant& value);
    // The position of the selected segment, if any segment matches.
    std::optional<int> selectedIndex() const;
    std::optional<int> hoveredIndex() const { return hovered_; }
    // A segment's rectangle, and the pill's rectangle as drawn now.
    QRectF segmentRect(int index) const;
    QRectF pillRect() const;
    // An arrow key: whether it was handled.
    bool step(int delta);
    // A digit: whether it was handled.
    bool digit(const QString& characters);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    QAccessible::Role accessibleRole() const override { return QAccessible::PageTabList; }
    QString accessibleValue() const override;
Q_SIGNALS:
    void selectionChanged(const QVariant& value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void select(const QVariant& value);
    int indexAt(const QPointF& point) const;
    std::vector<TSegment> segments_;
    QVariant selection_;
    TButtonSize size_;
    std::optional<int> hovered_;
    std::optional<int> pressed_;
    QVariantAnimation slide_;
    std::optional<QRectF> sliding_;
};

}  // namespace tolvane
