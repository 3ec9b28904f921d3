#pragma once

// The guided tour's views: the stage that dims a window around the spotlight of the current
// stop and shows the coach card, and the invitation that offers the tour once.

#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QTimer>
#include <QWidget>

namespace tolvane {

class TButton;
class TolvaneStore;

namespace TourGeometry {
// The default frame of a stop when its element cannot be measured.
QRectF fallback(int stop, QSizeF stage);
// The spotlight: the element's frame (limited at stop 3), grown by 4, inside the stage's
// bounds shrunk by 8.
QRectF hole(int stop, const QRectF& element, QSizeF stage);
// The coach card's top-left corner for a hole.
QPointF cardOrigin(int stop, const QRectF& hole, QSizeF stage, double coachHeight);
double cardWidth(QSizeF stage);
}  // namespace TourGeometry

class TourStage : public QWidget {
    Q_OBJECT
public:
    // `settings`: the stage of the settings window (stop 5); else of the main window.
    TourStage(TolvaneStore& store, bool settings, QWidget* parent = nullptr);

    // Whether the stage draws anything at the tour's current stop.
    bool active() const;
    QRectF hole() const { return hole_; }
    QWidget* card() const { return card_; }
    // Re-reads the anchor and places the hole and the card (also every 0.2 s).
    void relayout();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuildCard();

    TolvaneStore& store_;
    bool settings_;
    QRectF hole_;
    QPointer<QWidget> card_;
    int cardStop_ = -1;
    QTimer timer_;
};

class TourInvitation : public QWidget {
    Q_OBJECT
public:
    explicit TourInvitation(TolvaneStore& store, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace tolvane

namespace tolvane {

// Keeps the main window's tour stage (stops 0 to 4, over the whole window `host` is in) and the
// invitation (bottom edge of `host`, 20 pt in) while the tour asks for them.
class TourOverlays : public QObject {
    Q_OBJECT
public:
    TourOverlays(TolvaneStore& store, QWidget* host);
    // The stage lives on the window, not on `host`: it goes with the overlays.
    ~TourOverlays() override { delete stage_.data(); }
    TourStage* stage() const { return stage_; }
    TourInvitation* invitation() const { return invitation_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void place();
    TolvaneStore& store_;
    QWidget* host_;
    QPointer<TourStage> stage_;
    QPointer<TourInvitation> invitation_;
};

}  // namespace tolvane
