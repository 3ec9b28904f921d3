/*
 * Draws a unit's status dot, either painted by StatusGlyph itself or, while the unit is busy, by a
 * PulseDot child that it creates and deletes. Each change of info, theme or motion setting goes
 * through rebuild(), which picks between the two and refreshes the tooltip and accessible name. A
 * visible PulseDot holds the shared PulseClock and repaints on its ticks; hiding or destroying the
 * dot gives the hold back.
 */
#include "Tolvane/DesignSystem/Activity/StatusGlyph.h"

#include <QEvent>
#include <QPainter>

#include "Tolvane/DesignSystem/Glyphs/Pulse.h"
#include "Tolvane/DesignSystem/Motion.h"
#include "Tolvane/DesignSystem/ThemeState.h"
#include "Tolvane/DesignSystem/ToolTips.h"

namespace tolvane {

PulseDot::PulseDot(QColor color, QWidget* parent) : QWidget(parent), color_(color) {
    // Lets the mouse through to the glyph below, which owns the tooltip.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

PulseDot::~PulseDot() {
    // A dot destroyed while visible does not reach its own hideEvent(), so its hold is returned
    // here.
    if (holding_) PulseClock::shared().release();
}

void PulseDot::setColor(QColor color) {
    color_ = color;
    update();
}

double PulseDot::opacityAt(double now) const {
    if (!started_) return 1.0;
    return PulseClock::breath(now - *started_);
}

void PulseDot::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The dot joins the one breath of every busy dot once; moving between windows does not
    // restart it.
    if (!started_) started_ = PulseClock::shared().breathStart();
    // The flag pairs each hold() with exactly one release(), however often show events arrive.
    if (!holding_) {
        holding_ = true;
        PulseClock::shared().hold();
        connect(&PulseClock::shared(), &PulseClock::tick, this, qOverload<>(&QWidget::update), Qt::UniqueConnection);
    }
}

void PulseDot::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (holding_) {
        holding_ = false;
        PulseClock::shared().release();
        disconnect(&PulseClock::shared(), &PulseClock::tick, this, nullptr);
    }
}

void PulseDot::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(opacityAt(PulseClock::shared().now()));
    p.setPen(Qt::NoPen);
    p.setBrush(color_);
    p.drawEllipse(QRectF(rect()));
}

StatusGlyph::StatusGlyph(ActivityInfo info, QWidget* parent) : QWidget(parent), info_(std::move(info)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(&ThemeState::shared(), &ThemeState::revisionChanged, this, &StatusGlyph::rebuild);
    rebuild();
}

void StatusGlyph::setInfo(ActivityInfo info) {
    info_ = std::move(info);
    rebuild();
}

void StatusGlyph::setReduceMotion(bool on) {
    reduceMotion_ = on;
    rebuild();
}

double StatusGlyph::dotOpacity() const { return info_.staleNote ? 0.45 : 1.0; }

void StatusGlyph::rebuild() {
    // A stale host, either source of reduced motion or a state that is not busy is enough to stop
    // the pulse.
    const bool pulse = !info_.staleNote && pulses(info_.activity) && !reduceMotion_ && !Motion::reduceMotion();
    if (pulse && !pulse_) {
        pulse_ = new PulseDot(color(info_.activity), this);
        // 5 + 6 + 5 = 16 centres the dot in the glyph's fixed size.
        pulse_->setGeometry(5, 5, static_cast<int>(dotSide), static_cast<int>(dotSide));
        // Qt does not show a child added to a widget that is already visible; otherwise it appears
        // along with the glyph.
        if (isVisible()) pulse_->show();
    } else if (!pulse && pulse_) {
        delete pulse_;
        pulse_ = nullptr;
    }
    // A dot kept from one busy state to the next only changes colour, so its breath goes on.
    if (pulse_) pulse_->setColor(color(info_.activity));
    const QString tip = QString::fromStdString(info_.tooltip());
    setToolTip(plainToolTip(tip));
    setAccessibleName(tip);
    update();
}

bool StatusGlyph::event(QEvent* event) {
    // The elapsed time in the tooltip is read when it is shown.
    if (event->type() == QEvent::ToolTip) setToolTip(plainToolTip(QString::fromStdString(info_.tooltip())));
    return QWidget::event(event);
}

void StatusGlyph::paintDot(QPainter& p, const QPointF& centre, const QColor& color, double opacity) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Multiplied, so a painter already at 0.5 draws a stale dot at 0.225.
    p.setOpacity(p.opacity() * opacity);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(centre, dotSide / 2, dotSide / 2);
    p.restore();
}

void StatusGlyph::paintEvent(QPaintEvent*) {
    // A solid dot painted here would show through the fading child.
    if (pulse_) return;
    QPainter p(this);
    paintDot(p, QRectF(rect()).center(), color(info_.activity), dotOpacity());
}

}  // namespace tolvane

#include "moc_StatusGlyph.cpp"
