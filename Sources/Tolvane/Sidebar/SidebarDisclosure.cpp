/*
 * Draws a small focusable chevron that runs a stored action when pressed or when an arrow key asks
 * for the other state. The button does not change open_ itself: the action tells the owner, and
 * the owner answers with setOpen. Tooltip and accessible name are both built from help(), so a
 * change of state or label must go through syncHelp.
 */
#include "Tolvane/Sidebar/SidebarDisclosure.h"

#include <QKeyEvent>
#include <QPainter>
#include <cmath>

#include "Tolvane/DesignSystem/Glyphs/Glyph.h"
#include "Tolvane/DesignSystem/Painting.h"
#include "Tolvane/DesignSystem/ToolTips.h"
#include "Tolvane/DesignSystem/ZoomState.h"

namespace tolvane {

SidebarDisclosure::SidebarDisclosure(bool open, QString label, std::function<void()> action, QWidget* parent)
    : TPressable(parent), open_(open), label_(std::move(label)), action_(std::move(action)) {
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    syncHelp();
}

void SidebarDisclosure::setOpen(bool open) {
    if (open == open_) return;
    open_ = open;
    syncHelp();
    update();
}

void SidebarDisclosure::setLabel(QString label) {
    if (label == label_) return;
    label_ = std::move(label);
    syncHelp();
}

QString SidebarDisclosure::help() const {
    return (open_ ? QStringLiteral("Collapse ") : QStringLiteral("Expand ")) + label_;
}

void SidebarDisclosure::syncHelp() {
    setToolTip(plainToolTip(help()));
    setAccessibleName(help());
}

QSize SidebarDisclosure::sizeHint() const { return {20, static_cast<int>(std::lround(24 * z()))}; }

void SidebarDisclosure::zoomChanged() {
    // The height hint grows with the zoom, 24 at zoom 1 and 36 at 1.5, so a layout has to ask for
    // it again.
    updateGeometry();
    TPressable::zoomChanged();
}

void SidebarDisclosure::activate() { runAction(action_); }

void SidebarDisclosure::keyPressEvent(QKeyEvent* event) {
    // Both arrows stop here either way; each acts only toward the other state.
    if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
        if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) {
            // While open, Left gives true == true and activates, and Right gives false == true and
            // does nothing; while closed it is the other way round.
            if ((event->key() == Qt::Key_Left) == open_) activate();
            event->accept();
            return;
        }
    }
    TPressable::keyPressEvent(event);
}

void SidebarDisclosure::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintChevron(p, QRectF(rect()).center(), open_);
    paintRingInside(p);
}

void SidebarDisclosure::paintChevron(QPainter& p, const QPointF& centre, bool open) {
    paintGlyph(p, open ? Glyph::chevronDown : Glyph::chevronRight, centre, 9 * z(), tokenColor(P::TokenName::text3),
               1.4);
}

}  // namespace tolvane

#include "moc_SidebarDisclosure.cpp"
