#include "Tolvane/DesignSystem/Chrome/TPopover.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <utility>

#include "Tolvane/DesignSystem/Chrome/WindowChrome.h"
#include "Tolvane/DesignSystem/ColorLookup.h"
#include "Tolvane/DesignSystem/Painting.h"
#include "Tolvane/DesignSystem/ThemeState.h"
#include "Tolvane/DesignSystem/ZoomState.h"

namespace tolvane {

TPopover::TPopover(QWidget* anchor, TPopoverEdge edge)
    : QWidget(anchor, Qt::Popup | Qt::FramelessWindowHint), anchor_(anchor), edge_(edge) {
    setAttribute(Qt::WA_DeleteOnClose);
    // A click on the anchor while open only closes the popover; it must not reopen it.
    setAttribute(Qt::WA_NoMouseReplay);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSizeConstraint(QLayout::SetFixedSize);
    connect(&ThemeState::shared(), &ThemeState::revisionChanged, this, qOverload<>(&QWidget::update));
}

void TPopover::present(QWidget* content) {
    content_ = content;
    // A popover with no control of its own takes the keys itself: a reader names it by what it shows.
    if (accessibleName().isEmpty() && content) setAccessibleName(content->accessibleName());
    layout()->addWidget(content);
    adjustSize();
    place();
    show();
}

void TPopover::replaceContent(QWidget* content) {
    if (!content_) {
        present(content);
        return;
    }
    QWidget* old = std::exchange(content_, content);
    delete layout()->replaceWidget(old, content);
    old->hide();
    old->deleteLater();
    content->show();
    adjustSize();
    place();
}

QPoint TPopover::placement(const QRect& anchor, QSize size, const QRect& screen, TPopoverEdge edge) {
    const int gap = 4;
    const int x = std::clamp(anchor.center().x() + 1 - size.width() / 2, screen.left(),
                             std::max(screen.left(), screen.right() + 1 - size.width()));
    const int below = anchor.bottom() + 1 + gap;
    const int above = anchor.top() - gap - size.height();
    const int roomBelow = screen.bottom() + 1 - below;
    const int roomAbove = anchor.top() - gap - screen.top();
    const bool fitsBelow = roomBelow >= size.height();
    const bool fitsAbove = roomAbove >= size.height();
    bool down = edge == TPopoverEdge::bottom;
    if (down ? !fitsBelow && (fitsAbove || roomAbove > roomBelow) : !fitsAbove && (fitsBelow || roomBelow > roomAbove))
        down = !down;
    const int y =
        std::clamp(down ? below : above, screen.top(), std::max(screen.top(), screen.bottom() + 1 - size.height()));
    return {x, y};
}

void TPopover::place() {
    const QRect local = anchorRect_.value_or(anchor_->rect());
    const QRect anchor(anchor_->mapToGlobal(local.topLeft()), local.size());
    const QScreen* screen = anchor_->screen();
    const QRect available = screen ? screen->availableGeometry() : QRect(anchor.topLeft(), QSize(1 << 20, 1 << 20));
    move(placement(anchor, size(), available, edge_));
}

void TPopover::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Content that grows while shown (a list that loads) keeps the popover on the screen.
    if (isVisible()) place();
}

void TPopover::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), P::color(P::TokenName::raised));
    TPopoverChrome::paint(p, QRectF(rect()));
}

void TPopover::keyPressEvent(QKeyEvent* event) {
    // The popover holds the keyboard while open: Escape closes it, and so does Space, the
    // key that opened it, unless something inside takes the key.
    if (event->key() == Qt::Key_Escape || (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier)) {
        close();
        return;
    }
    // The arrows walk its entries (a menu's rows), as in any menu; Return and Space on the one
    // reached press it.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if ((event->key() == Qt::Key_Down || event->key() == Qt::Key_Up) && plain) {
        focusNextPrevChild(event->key() == Qt::Key_Down);
        return;
    }
    QWidget::keyPressEvent(event);
}

void TPopover::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    Q_EMIT dismissed();
}

TPopoverBody::TPopoverBody(double maxWidth, QWidget* content, QWidget* parent)
    : QWidget(parent), maxWidth_(maxWidth), content_(content) {
    auto* box = new QVBoxLayout(this);
    box->addWidget(content_, 0, Qt::AlignLeft | Qt::AlignTop);
    relayout();
    connect(&ZoomState::shared(), &ZoomState::levelChanged, this, &TPopoverBody::relayout);
}

void TPopoverBody::relayout() {
    const int side = static_cast<int>(std::lround(12 * tolvane::z()));
    layout()->setContentsMargins(side, 10, side, 10);
    setMaximumWidth(static_cast<int>(std::floor(maxWidth_)));
    updateGeometry();
}

QSize TPopoverBody::sizeHint() const {
    const QMargins m = layout()->contentsMargins();
    const int room = static_cast<int>(std::floor(maxWidth_)) - m.left() - m.right();
    const int w = std::min(content_->sizeHint().width(), room);
    const int h = content_->hasHeightForWidth() ? content_->heightForWidth(w) : content_->sizeHint().height();
    return {w + m.left() + m.right(), h + m.top() + m.bottom()};
}

}  // namespace tolvane

#include "moc_TPopover.cpp"
