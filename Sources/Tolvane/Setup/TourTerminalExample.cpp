/*
 * Shows a made-up terminal page over the host at tour stops 3 and 4 while the store has no
 * terminal, so that the tour has something to point at. Changes of the tour or of the store's
 * terminal lead to refresh, which hides the page or builds, fits and raises it. Once the views are
 * in place, refresh registers parts of the page as the tour's anchors. The page is static text,
 * and the details panel is present at stop 4 only.
 */
#include "Tolvane/Setup/TourTerminalExample.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include "Tolvane/DesignSystem/Controls/TText.h"
#include "Tolvane/DesignSystem/Painting.h"
#include "Tolvane/DesignSystem/Surfaces/SheetHairline.h"
#include "Tolvane/Keyboard/ChordText.h"
#include "Tolvane/Setup/GuidedTour.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane {

namespace {

using T = P::TokenName;

// A panel on the sidebar colour with a hairline along its leading edge.
class ExamplePanel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), tokenColor(T::sidebar));
        // Painted second, over the sidebar fill, and devicePixel() wide so that it stays a
        // hairline on scaled displays.
        p.fillRect(QRectF(0, 0, devicePixel(), height()), tokenColor(T::border));
    }
};

QWidget* exampleHeader() {
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(16, 16, 16, 16);
    line->addWidget(new TText(QStringLiteral("Example terminal"), TType::caption, T::text3));
    line->addStretch(1);
    auto* keys = new TText(chordLabel(QStringLiteral("Details  ⌘I    Explorer  ⇧⌘E")), TType::caption, T::text2);
    // refresh looks this label up by name to anchor the details target, so the two strings must
    // match.
    keys->setObjectName(QStringLiteral("tourExampleKeys"));
    line->addWidget(keys);
    return row;
}

QWidget* exampleTerminalColumn() {
    auto* column = new QWidget;
    // Also looked up by name in refresh, as the anchor of the terminal target.
    column->setObjectName(QStringLiteral("tourExampleTerminal"));
    auto* lines = new QVBoxLayout(column);
    lines->setContentsMargins(20, 20, 20, 20);
    lines->setSpacing(12);
    lines->addWidget(new TText(QStringLiteral("$ tolvane status"), TType::mono, T::text3));
    lines->addWidget(new TText(QStringLiteral("planner    working"), TType::mono, T::text));
    lines->addWidget(new TText(QStringLiteral("Select a unit to open its live terminal."), TType::small, T::text2));
    lines->addStretch(1);
    return column;
}

QWidget* exampleDetailsPanel() {
    auto* panel = new ExamplePanel;
    panel->setObjectName(QStringLiteral("tourExamplePanel"));
    // The terminal column takes whatever this leaves: in a host 1000 wide, 820.
    panel->setFixedWidth(180);
    auto* lines = new QVBoxLayout(panel);
    lines->setContentsMargins(16, 16, 16, 16);
    lines->setSpacing(12);
    lines->addWidget(new TText(QStringLiteral("Details"), TType::heading, T::text));
    lines->addWidget(new TText(QStringLiteral("Working"), TType::small, T::accent));
    lines->addWidget(new TText(QStringLiteral("Folder"), TType::small, T::text3));
    lines->addWidget(new TText(QStringLiteral("~/src/example"), TType::mono, T::text));
    lines->addWidget(new SheetHairline(Qt::Horizontal, T::border));
    lines->addWidget(new TText(QStringLiteral("Explorer"), TType::heading, T::text));
    lines->addWidget(new TText(QStringLiteral("src\n  app.swift\ntests\nREADME.md"), TType::mono, T::text, 0));
    lines->addStretch(1);
    return panel;
}

}  // namespace

TourTerminalExample::TourTerminalExample(TolvaneStore& store, QWidget* host)
    : QWidget(host), store_(store), host_(host) {
    setObjectName(QStringLiteral("tourTerminalExample"));
    // An explicit hide keeps the page from appearing together with the host; only refresh shows
    // it.
    hide();
    new QVBoxLayout(this);
    layout()->setContentsMargins(0, 0, 0, 0);
    host_->installEventFilter(this);
    connect(&GuidedTour::shared(), &GuidedTour::changed, this, &TourTerminalExample::refresh);
    // The store reports other fields through the same signal; only the terminal one can alter
    // wanted().
    connect(&store_, &TolvaneStore::changed, this, [this](TolvaneStore::Field field) {
        if (field == TolvaneStore::Field::terminal) refresh();
    });
    refresh();
}

// A real terminal takes precedence: once the store has one, the example gives way even in the
// middle of stop 3 or 4.
bool TourTerminalExample::wanted() const {
    const auto step = GuidedTour::shared().step();
    return step && (*step == 3 || *step == 4) && !store_.terminal();
}

void TourTerminalExample::refresh() {
    if (!wanted()) {
        // The body and builtStop_ are kept, so coming back to the same stop shows the page without
        // building it again.
        hide();
        return;
    }
    const int stop = *GuidedTour::shared().step();
    // Moving between stops 3 and 4 rebuilds, because only stop 4 has the panel. Other calls at the
    // same stop just refit and raise the page.
    if (stop != builtStop_) rebuild(stop == 4);
    builtStop_ = stop;
    setGeometry(host_->rect());
    show();
    raise();
    // Registered after the views are in place; at stop 4 the panel, registered last, wins.
    QTimer::singleShot(0, this, [self = QPointer<TourTerminalExample>(this)] {
        // By the time this runs the tour may have moved on and hidden the page. body_ is read now,
        // not captured, so the anchors belong to the latest body.
        if (!self || !self->isVisible() || !self->body_) return;
        GuidedTour& tour = GuidedTour::shared();
        tour.setAnchor(TourTarget::details, self->body_->findChild<QWidget*>(QStringLiteral("tourExampleKeys")));
        tour.setAnchor(TourTarget::terminal, self->body_->findChild<QWidget*>(QStringLiteral("tourExampleTerminal")));
        // At stop 3 there is no panel and the details target stays on the key label in the header.
        if (self->panel_) tour.setAnchor(TourTarget::details, self->panel_);
    });
}

void TourTerminalExample::rebuild(bool details) {
    // Deleting the body takes its children along, the old panel included, and Qt drops it from the
    // layout. On the first call body_ must be null, which delete accepts. Both pointers are set
    // anew below, before anything reads them.
    delete body_;
    body_ = new QWidget(this);
    auto* column = new QVBoxLayout(body_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(exampleHeader());
    column->addWidget(new SheetHairline(Qt::Horizontal, T::border));
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    // The stretch factor of 1 gives this column all the width the fixed panel does not use.
    row->addWidget(exampleTerminalColumn(), 1);
    panel_ = details ? exampleDetailsPanel() : nullptr;
    if (panel_) row->addWidget(panel_);
    column->addLayout(row, 1);
    layout()->addWidget(body_);
}

// Fills the whole page, since the body's plain widgets paint no background of their own and the
// host would show between the texts.
void TourTerminalExample::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), tokenColor(T::canvas));
}

bool TourTerminalExample::eventFilter(QObject* watched, QEvent* event) {
    // Resizes while hidden can be skipped because refresh sets the geometry again before showing.
    if (watched == host_ && event->type() == QEvent::Resize && isVisible()) setGeometry(host_->rect());
    return QWidget::eventFilter(watched, event);
}

}  // namespace tolvane

#include "moc_TourTerminalExample.cpp"
