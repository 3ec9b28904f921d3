// The look of a sidebar row: full width, hover and selection fills, its focus ring.
#pragma once

#include <QColor>
#include <functional>

#include "Tolvane/DesignSystem/Controls/TControl.h"

namespace tolvane {

// A row holding one content widget, padded 8 at the sides, at least 32 x z high. The fill is
// "active" when selected, "hover" under the pointer (or the forced hover look), clear
// otherwise, radius 7; a selected row is outlined only under increased contrast. The ring
// shows on the selected row while the sidebar list holds the keyboard focus.
class TSidebarRow : public TControl {
    Q_OBJECT
public:
    explicit TSidebarRow(QWidget* content = nullptr, QWidget* parent = nullptr);

    // Whether the sidebar list holds the keyboard focus: the main window is key and neither
    // a terminal nor a text field has the focus. The shell installs it; none answers false.
    static void setListFocusProbe(std::function<bool()> probe);

    QWidget* content() const { return content_; }
    void setContent(QWidget* content);
    bool selected() const { return selected_; }
    void setSelected(bool on);

    QColor fillColor() const;
    QColor outlineColor() const;

    // The look alone, for lists that draw many rows in one widget: the fill ("active" when
    // selected, else "hover" at the given strength, 0 to 1), the outline, and whether the
    // selected row asks for its ring (the list holds the keys).
    static QColor fillFor(bool selected, double hover);
    static QColor outlineFor(bool selected, bool increasedContrast);
    static void paintLook(QPainter& p, const QRectF& rect, bool selected, double hover, bool increasedContrast);
    static bool ringWanted(bool selected, bool mainWindowIsKey, bool terminalFocused, bool fieldFocused);
    static constexpr double radius = 7;
    bool ringRequested() const override;
    double ringRadius() const override { return 7; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void hoverChanged() override;
    void zoomChanged() override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool hoveringTarget() const;
    // Body text in "text" for the content.
    void applyTextLook();
    QWidget* content_ = nullptr;
    bool selected_ = false;
    mutable AnimatedFlag hovering_;
};

}  // namespace tolvane
