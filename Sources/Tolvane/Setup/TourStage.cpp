/*
 * Draws the guided tour over a window: a dimming scrim with a hole around the current stop's
 * element, a coach card beside it, and an invitation to start. The current stop lives in the
 * shared GuidedTour; buttons and Escape only call it, and the views follow its changed signal.
 * TourOverlays creates and drops the main window's stage and the invitation. TourStage::relayout
 * then measures the element, or takes a fallback frame, derives the hole and places the card from
 * it. The card must be built and sized before it is placed, since its position depends on its
 * height.
 */
#include "Tolvane/Setup/TourStage.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <algorithm>

#include "Tolvane/DesignSystem/Chrome/Elevation.h"
#include "Tolvane/DesignSystem/ColorLookup.h"
#include "Tolvane/DesignSystem/Controls/KeyCap.h"
#include "Tolvane/DesignSystem/Controls/TButton.h"
#include "Tolvane/DesignSystem/Controls/TText.h"
#include "Tolvane/DesignSystem/Surfaces/Sheet.h"
#include "Tolvane/DesignSystem/TType.h"
#include "Tolvane/DesignSystem/ZoomState.h"
#include "Tolvane/Keyboard/Shortcuts.h"
#include "Tolvane/Setup/GuidedTour.h"
#include "Tolvane/Store/KeysPlace.h"

namespace tolvane {

namespace TourGeometry {

// Frames are in stage coordinates and follow the stage's width. For w = 1000, stop 2 gives x =
// (1000 - 560) / 2 = 220 and width 560, while stops 3 and 4 take the default with x = 280 and
// width 680. The max and min calls keep narrow windows from pushing x below 16 at stop 2 or the
// default width below 200.
QRectF fallback(int stop, QSizeF stage) {
    const double w = stage.width();
    switch (stop) {
    case 0: return {16, 60, 220, 96};
    case 1: return {w - 120, 8, 64, 28};
    case 2: return {std::max((w - 560) / 2, 16.0), 48, std::min(w - 32, 560.0), 150};
    case 5: return {204, 70, w - 228, 48};
    default: return {std::min(w / 3, 280.0), 80, std::max(w - 320, 200.0), 180};
    }
}

// The size limit comes before the growth, so a 500 by 300 element at stop 3 ends as 368 by 188. An
// element wholly outside the shrunken stage yields an empty rectangle, which paintEvent takes as
// no hole at all.
QRectF hole(int stop, const QRectF& element, QSizeF stage) {
    QRectF r = element;
    if (stop == 3) r.setSize(QSizeF(std::min(r.width(), 360.0), std::min(r.height(), 180.0)));
    r.adjust(-4, -4, 4, 4);
    return r.intersected(QRectF(QPointF(0, 0), stage).adjusted(8, 8, -8, -8));
}

double cardWidth(QSizeF stage) { return std::min(stage.width() - 32, 316.0); }

// Tries the right of the hole, then its left, then below or above; stop 2 goes straight below.
// With w = 1000 and a card 316 wide, a hole ending at x = 240 puts the card at x = 252. A hole
// from 876 to 948 leaves no room on the right, so the card goes to 876 - 316 - 12 = 548.
QPointF cardOrigin(int stop, const QRectF& hole, QSizeF stage, double coachHeight) {
    const double w = stage.width(), h = stage.height(), cw = cardWidth(stage);
    double x, y;
    if (stop == 2) {
        x = hole.center().x() - cw / 2;
        y = hole.bottom() + 12;
    } else if (hole.right() + cw + 16 <= w) {
        x = hole.right() + 12;
        y = hole.top();
    } else if (hole.left() - cw - 12 >= 16) {
        x = hole.left() - cw - 12;
        y = hole.top();
    } else {
        x = hole.center().x() - cw / 2;
        // The room below is judged with the fixed 220 and 230, not with coachHeight; the real
        // height only enters in the clamp that follows.
        y = hole.bottom() + 12 < h - 220 ? hole.bottom() + 12 : hole.top() - 230;
    }
    // The max comes last in both clamps, so a card too large for the stage keeps its 16 margin at
    // the left and top and runs over on the other side.
    x = std::max(std::min(x, w - cw - 16), 16.0);
    y = std::max(std::min(y, h - coachHeight - 16), 16.0);
    return {x, y};
}

}  // namespace TourGeometry

namespace {

std::optional<QString> hint(ShortcutID id) { return Shortcuts::keyText(id); }

// The coach card: counter and Skip, the stop's title and text, Back and Next or Done.
class CoachCard : public QWidget {
public:
    // Everything is built for one stop and never updated, so a change of stop needs a new card.
    // The button callbacks keep references to the shared tour and the store, and their own copy of
    // the stop.
    CoachCard(TolvaneStore& store, int stop, QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("coachCard"));
        new ElevationShadow(this, Elevation::raised, 10);
        GuidedTour& tour = GuidedTour::shared();
        // KeysPlace is read once here; a later change of it shows only when the card is next
        // built.
        const GuidedTour::Stop s = GuidedTour::shown(stop, KeysPlace::shared().now());
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(16, 16, 16, 16);
        column->setSpacing(12);
        auto* top = new QHBoxLayout;
        // Stops count from 0 but are shown from 1.
        auto* counter =
            new TText(QString::number(stop + 1) + QStringLiteral(" / ") + QString::number(GuidedTour::count),
                      TType::monoCaption, P::TokenName::text3, 1, this);
        counter->setObjectName(QStringLiteral("tourCounter"));
        top->addWidget(counter);
        top->addStretch(1);
        top->addWidget(new TButton(
            QStringLiteral("Skip"),
            {.kind = TButtonKind::quiet,
             .size = TButtonSize::sm,
             .help = KeyCap::help(QStringLiteral("Close tour"), hint(ShortcutID::tourClose))},
            [&tour, &store] { tour.finish(store); }, this));
        column->addLayout(top);
        column->addWidget(new TText(s.title, TType::heading, P::TokenName::text, 1, this));
        column->addWidget(new TText(s.text, TType::body, P::TokenName::text2, 0, this));
        auto* buttons = new QHBoxLayout;
        buttons->setSpacing(8);
        // Without Back on the first stop, go() is never asked for stop -1 from here.
        if (stop > 0) {
            buttons->addWidget(new TButton(
                QStringLiteral("Back"),
                {.kind = TButtonKind::secondary,
                 .size = TButtonSize::sm,
                 .help = KeyCap::help(QStringLiteral("Previous step"), hint(ShortcutID::tourBack))},
                [&tour, &store, stop] { tour.go(stop - 1, store); }, this));
        }
        buttons->addStretch(1);
        // Done makes the same call as Next: on the last stop it passes GuidedTour::count, one past
        // the last index, so go() has to accept that value.
        auto* next = new TButton(
            stop == GuidedTour::count - 1 ? QStringLiteral("Done") : QStringLiteral("Next"),
            {.kind = TButtonKind::primary,
             .size = TButtonSize::md,
             .help = KeyCap::help(QStringLiteral("Next step"), hint(ShortcutID::tourNext))},
            [&tour, &store, stop] { tour.go(stop + 1, store); }, this);
        next->setObjectName(QStringLiteral("tourNext"));
        buttons->addWidget(next);
        column->addLayout(buttons);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // The half-pixel inset centres the 1-wide pen inside the widget; on the bare rect, half of
        // the border would be cut off.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        p.fillPath(shape, P::color(P::TokenName::raised));
        p.setPen(QPen(P::color(P::TokenName::borderStrong), 1));
        p.drawPath(shape);
    }
};

}  // namespace

TourStage::TourStage(TolvaneStore& store, bool settings, QWidget* parent)
    : QWidget(parent), store_(store), settings_(settings) {
    setObjectName(QStringLiteral("tourStage"));
    setAccessibleName(QStringLiteral("Tolvane tour"));
    setFocusPolicy(Qt::StrongFocus);
    // The element can move or resize without the tour changing, so its frame is polled as well as
    // re-read on each change.
    timer_.setInterval(200);
    connect(&timer_, &QTimer::timeout, this, &TourStage::relayout);
    timer_.start();
    connect(&GuidedTour::shared(), &GuidedTour::changed, this, [this] { relayout(); });
    relayout();
}

// Stop 5 belongs to the settings stage and the other stops to the main one, so for a given step
// only one kind of stage is active. With no tour running neither is.
bool TourStage::active() const {
    const auto step = GuidedTour::shared().step();
    return step && ((*step == 5) == settings_);
}

void TourStage::relayout() {
    const bool on = active();
    // An inactive stage may still cover its window, so it has to let clicks through to the widgets
    // beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents, !on);
    if (!on) {
        // Deletion is deferred because a click on one of the card's own buttons can lead here
        // while its handler is still running. The pointer is cleared at once, and cardStop_ = -1
        // makes a later return to the same stop build a new card.
        if (card_) card_->deleteLater();
        card_ = nullptr;
        cardStop_ = -1;
        hole_ = QRectF();
        update();
        return;
    }
    // active() has just shown that a step is set, so the dereference is valid.
    const int stop = *GuidedTour::shared().step();
    if (stop != cardStop_) rebuildCard();
    const QSizeF size(width(), height());
    const auto measured = GuidedTour::shared().rect(GuidedTour::stops()[size_t(stop)].target, this);
    const QRectF element = measured ? QRectF(*measured) : TourGeometry::fallback(stop, size);
    const QRectF next = TourGeometry::hole(stop, element, size);
    const double cw = TourGeometry::cardWidth(size);
    card_->setFixedWidth(int(cw));
    // Wrapped text makes the height depend on the width. heightForWidth() answers -1 when the
    // layout has no such dependency, and then the size hint serves.
    const double coach =
        card_->heightForWidth(int(cw)) > 0 ? card_->heightForWidth(int(cw)) : card_->sizeHint().height();
    card_->resize(int(cw), int(coach));
    card_->move(TourGeometry::cardOrigin(stop, next, size, coach).toPoint());
    // With this test, the timer's regular passes cause no scrim repaint while the hole stays put.
    if (next != hole_) {
        hole_ = next;
        update();
    }
}

// Call only while the stage is active, as relayout does, because the step is dereferenced
// unchecked.
void TourStage::rebuildCard() {
    if (card_) card_->deleteLater();
    cardStop_ = *GuidedTour::shared().step();
    card_ = new CoachCard(store_, cardStop_, this);
    // A child added to a parent that is already visible stays hidden until shown.
    card_->show();
    raise();
    // Focus goes to the stage so that Escape reaches keyPressEvent. Doing this per card, not per
    // relayout, keeps the timer from taking focus back every 200 ms.
    setFocus(Qt::OtherFocusReason);
}

void TourStage::paintEvent(QPaintEvent*) {
    if (!active()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath scrim;
    // With the odd-even rule a point in the hole lies inside two shapes and stays unfilled, which
    // is what cuts the hole out of the scrim.
    scrim.setFillRule(Qt::OddEvenFill);
    scrim.addRect(QRectF(rect()));
    if (!hole_.isEmpty()) scrim.addRoundedRect(hole_, 9, 9);
    p.fillPath(scrim, P::color(P::TokenName::scrim));
    if (!hole_.isEmpty()) {
        p.setPen(QPen(P::color(P::TokenName::accent), 1));
        p.drawRoundedRect(hole_.adjusted(0.5, 0.5, -0.5, -0.5), 9, 9);
    }
}

// Clicks anywhere on the stage do nothing, the spotlighted element included.
void TourStage::mousePressEvent(QMouseEvent* event) { event->accept(); }

// Keys that a focused card button ignores also arrive here, since Qt passes them up to the parent.
void TourStage::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && active()) {
        GuidedTour::shared().finish(store_);
        return;
    }
    QWidget::keyPressEvent(event);
}

void TourStage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Places everything for the new size at once instead of at the next timer tick.
    relayout();
}

// The buttons only change the shared tour; removing the widget is left to TourOverlays::refresh.
TourInvitation::TourInvitation(TolvaneStore& store, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("tourInvitation"));
    if (parent) new ElevationShadow(this, Elevation::raised, 8);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(12);
    row->addWidget(new TText(QStringLiteral("A quick look around?"), TType::body, P::TokenName::text, 1, this));
    row->addWidget(new TButton(
        QStringLiteral("Take the tour"), {.kind = TButtonKind::primary, .size = TButtonSize::sm},
        [&store] { GuidedTour::shared().start(store, 0); }, this));
    row->addWidget(new TButton(
        QStringLiteral("Later"), {.kind = TButtonKind::quiet, .size = TButtonSize::sm},
        [] { GuidedTour::shared().setInvitation(false); }, this));
}

void TourInvitation::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    p.fillPath(shape, P::color(P::TokenName::raised));
    p.setPen(QPen(P::color(P::TokenName::border), 1));
    p.drawPath(shape);
}

}  // namespace tolvane

namespace tolvane {

// Being a child of the host, this object goes when the host does. The closing refresh picks up a
// tour or invitation already under way.
TourOverlays::TourOverlays(TolvaneStore& store, QWidget* host) : QObject(host), store_(store), host_(host) {
    host_->installEventFilter(this);
    connect(&GuidedTour::shared(), &GuidedTour::changed, this, &TourOverlays::refresh);
    refresh();
}

// Compares the tour's state with the widgets that exist and creates or drops only the difference,
// so repeated calls are harmless. Stop 5 removes the main stage.
void TourOverlays::refresh() {
    const auto step = GuidedTour::shared().step();
    const bool stageShown = step && *step != 5;
    if (stageShown && !stage_) {
        // Over the whole window, toolbar included: stop 1 points at the toolbar's New button.
        QWidget* window = host_->window();
        // A host that is its own window already has the filter. Reinstalling it for a later stage
        // does not double the calls, as Qt keeps one entry per filter object.
        if (window != host_) window->installEventFilter(this);
        stage_ = new TourStage(store_, false, window);
        stage_->show();
    } else if (!stageShown && stage_) {
        // Deferred, because the stage's own Skip or Escape handler may be what led here.
        stage_->deleteLater();
        stage_ = nullptr;
    }
    const bool invited = GuidedTour::shared().invitation();
    if (invited && !invitation_) {
        invitation_ = new TourInvitation(store_, host_);
        invitation_->show();
    } else if (!invited && invitation_) {
        // Out of the Tab order at once, not when it is deleted; one that has the keys keeps them
        // until then rather than passing them along the chain.
        if (!invitation_->isAncestorOf(QApplication::focusWidget())) invitation_->hide();
        invitation_->deleteLater();
        invitation_ = nullptr;
    }
    // New widgets have no proper geometry yet; this gives the stage its window's size, and the
    // resize lays it out again.
    place();
}

void TourOverlays::place() {
    if (invitation_) {
        const QSize size = invitation_->sizeHint();
        // A 300 by 52 invitation in a 1000 by 700 host lands at x = 350, y = 700 - 20 - 52 = 628.
        invitation_->setGeometry((host_->width() - size.width()) / 2, host_->height() - 20 - size.height(),
                                 size.width(), size.height());
        // Under an open sheet's scrim, as everything behind the sheet is.
        auto* sheets = host_->findChild<TSheetStage*>(QString(), Qt::FindDirectChildrenOnly);
        // stackUnder works only between siblings, hence the search among the host's direct
        // children.
        if (sheets && sheets->sheet()) invitation_->stackUnder(sheets);
        else invitation_->raise();
    }
    if (stage_) {
        stage_->setGeometry(stage_->parentWidget()->rect());
        stage_->raise();
    }
}

bool TourOverlays::eventFilter(QObject* watched, QEvent* event) {
    const bool window = stage_ && watched == stage_->parentWidget();
    // A newly added child lands on top of its siblings, so the stacking is restored then as well
    // as on a resize. The event is only observed and goes on to its receiver.
    if ((watched == host_ || window) && (event->type() == QEvent::Resize || event->type() == QEvent::ChildAdded))
        place();
    return QObject::eventFilter(watched, event);
}

}  // namespace tolvane

#include "moc_TourStage.cpp"
