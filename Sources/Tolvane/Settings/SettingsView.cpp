/*
 * Builds the settings window's content and keeps it in step with the store's settings tab. A rail
 * row or a digit chord only writes the tab to the store; the store's change signal leads to
 * refreshPane, which marks the matching row and replaces the heading and pane. A zoom change takes
 * the same path with the remembered tab cleared, so the pane is built again at the new scale. The
 * tour overlay follows its own signal and lies over the rail and pane, outside the layouts.
 */
#include "Tolvane/Settings/SettingsView.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

#include "Tolvane/DesignSystem/Chrome/WindowChrome.h"
#include "Tolvane/DesignSystem/ColorLookup.h"
#include "Tolvane/DesignSystem/Controls/ControlPainting.h"
#include "Tolvane/DesignSystem/Controls/KeyCap.h"
#include "Tolvane/DesignSystem/Controls/TText.h"
#include "Tolvane/DesignSystem/FocusChain.h"
#include "Tolvane/DesignSystem/Surfaces/SheetChords.h"
#include "Tolvane/DesignSystem/Surfaces/SheetHairline.h"
#include "Tolvane/DesignSystem/Surfaces/StateBlock.h"
#include "Tolvane/DesignSystem/TType.h"
#include "Tolvane/DesignSystem/ThemeState.h"
#include "Tolvane/DesignSystem/ZoomState.h"
#include "Tolvane/Keyboard/ChordText.h"
#include "Tolvane/Keyboard/Shortcuts.h"
#include "Tolvane/Models/DefaultsSettings.h"
#include "Tolvane/Platform/Preferences.h"
#include "Tolvane/Platform/QtText.h"
#include "Tolvane/Settings/AboutPane.h"
#include "Tolvane/Settings/AppearanceSettings.h"
#include "Tolvane/Settings/FrameworkSettings.h"
#include "Tolvane/Settings/GeneralSettings.h"
#include "Tolvane/Settings/ProvidersSettings.h"
#include "Tolvane/Setup/GuidedTour.h"
#include "Tolvane/Setup/TourStage.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane {

RailRow::RailRow(QString title, QString key, std::function<void()> action, QWidget* parent)
    : TPressable(parent), title_(std::move(title)), key_(std::move(key)), action_(std::move(action)) {
    setFocusPolicy(Qt::StrongFocus);
    setToolTip(KeyCap::help(title_, key_));
    setAccessibleName(title_);
    setCursor(Qt::PointingHandCursor);
}

void RailRow::setSelected(bool on) {
    // refreshPane calls this on every row, so the early return limits repainting to rows whose
    // state changed.
    if (on == selected_) return;
    selected_ = on;
    update();
}

// The height follows the zoom, rounded to whole pixels: 32 at zoom 1, 35 at 1.1.
QSize RailRow::sizeHint() const { return QSize(160, int(std::lround(32 * z()))); }

void RailRow::activate() {
    // Calling an empty std::function would throw.
    if (action_) action_();
}

// Measuring and painting both take the font from here, so selecting a row can change whether its
// cap fits.
QFont RailRow::titleFont() const { return tolvane::font(selected_ ? TType::bodyMedium : TType::body); }

QRectF RailRow::inner() const {
    const double zf = z();
    return QRectF(rect()).adjusted(12 * zf, 0, -12 * zf, 0);
}

bool RailRow::capShown() const {
    if (!hover() || key_.isEmpty()) return false;
    // The rail keeps its width at every zoom: where the cap would cut the title, the cap gives
    // way and the tooltip still names the key.
    const double zf = z();
    // Title, gap and cap must fit together: at zoom 1 with 140 px inside, a 100 px title and a 30
    // px cap need 138 and fit, while a 103 px title needs 141 and the cap is dropped.
    const double needed =
        QFontMetricsF(titleFont()).horizontalAdvance(title_) + 8 * zf + KeyCap::sizeFor(key_, false, zf).width();
    return needed <= inner().width();
}

QString RailRow::shownTitle() const {
    QRectF titleRect = inner();
    // Takes off the same cap width and gap that capShown counted, so the painted title ends before
    // the cap begins.
    if (capShown()) titleRect.setRight(titleRect.right() - KeyCap::sizeFor(key_, false, z()).width() - 8 * z());
    return QFontMetricsF(titleFont()).elidedText(title_, Qt::ElideRight, titleRect.width());
}

void RailRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double zf = z();
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 7, 7);
    if (selected_) p.fillPath(shape, P::color(P::TokenName::active));
    else if (hover()) p.fillPath(shape, P::color(P::TokenName::hover));
    const QRectF area = inner();
    if (capShown()) {
        // The cap names the keys a Linux user presses.
        const QSizeF cap = KeyCap::sizeFor(key_, false, zf);
        // Right-aligned and centred by height: a 20 px cap in a 32 px row starts 6 px from the
        // top.
        const QRectF where(area.right() - cap.width(), area.center().y() - cap.height() / 2, cap.width(), cap.height());
        KeyCap::paint(p, where, key_, false, std::nullopt, false, zf);
    }
    p.setFont(titleFont());
    p.setPen(P::color(selected_ ? P::TokenName::text : P::TokenName::text2));
    p.drawText(area, Qt::AlignVCenter | Qt::AlignLeft, shownTitle());
}

SettingsView::SettingsView(TolvaneStore& store, SettingsParts parts, QWidget* parent)
    : QWidget(parent), store_(store), parts_(std::move(parts)) {
    // Backgrounds are painted from the tokens at each paint, so a theme change reaches them.
    connect(&ThemeState::shared(), &ThemeState::revisionChanged, this, qOverload<>(&QWidget::update));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // Sets rail_, so it must run before the row layout takes that widget.
    buildRail();
    row->addWidget(rail_);
    row->addWidget(new SheetHairline(Qt::Vertical, P::TokenName::border, this));
    auto* detail = new QWidget(this);
    detail_ = new QVBoxLayout(detail);
    detail_->setContentsMargins(0, 0, 0, 0);
    detail_->setSpacing(0);
    row->addWidget(detail, 1);
    for (int n = 1; n <= int(panes.size()); ++n) {
        // A digit without a key claims nothing. The lambda copies n, as the loop variable is gone
        // by the time the chord is pressed.
        if (auto key = Shortcuts::digitKey(ShortcutID::settingsPane, n))
            ChordDispatcher::shared().claim(this, *key, ChordPriority::block, [this, n] { choose(n); });
    }
    connect(&store_, &TolvaneStore::changed, this, [this](TolvaneStore::Field f) {
        if (f == TolvaneStore::Field::settingsTab) refreshPane();
    });
    connect(&GuidedTour::shared(), &GuidedTour::changed, this, [this](GuidedTour::Field f) {
        if (f == GuidedTour::Field::step) refreshTour();
    });
    connect(&ZoomState::shared(), &ZoomState::levelChanged, this, [this] {
        for (RailRow* r : rows_) r->updateGeometry();
        // The tab itself has not changed, so without this refreshPane would return early and keep
        // the pane at the old scale.
        shownTab_.clear();
        refreshPane();
    });
    // Held, Ctrl+W closes once: the repeats must not go on to the window behind.
    if (const auto closeKey = chordKey(Shortcuts::keyText(ShortcutID::close).value_or(QString()))) {
        auto* close = new ShortcutKey(
            closeKey->key(), closeKey->keyboardModifiers(), [this] { closeOwnWindow(); }, this);
        close->shortcut()->setAutoRepeat(false);
    }
    // A window shortcut: a field, menu or popup that takes Escape keeps it.
    new ShortcutKey(
        Qt::Key_Escape, Qt::NoModifier, [this] { closeOwnWindow(); }, this);
    // pane_ is still null here, so this first call builds a pane whatever the tab is.
    refreshPane();
    refreshTour();
}

void SettingsView::closeOwnWindow() {
    // Only the settings window's own view closes it; inside another window the keys do nothing.
    QWidget* host = window();
    // The view counts as the window's own when it is the window or its direct child; nested any
    // deeper, it returns here.
    if (host != this && host != parentWidget()) return;
    // A sheet shown over the window goes first, as the close command works inwards out.
    if (store_.sheet()) store_.setSheet(std::nullopt);
    else host->close();
}

void SettingsView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), P::color(P::TokenName::canvas));
}

void SettingsView::buildRail() {
    const double zf = z();
    rail_ = new TSidebarBackground(this);
    rail_->setObjectName(QStringLiteral("settingsRail"));
    rail_->setFixedWidth(180);
    auto* column = new QVBoxLayout(rail_);
    column->setContentsMargins(int(8 * zf), int(12 * zf), int(8 * zf), int(8 * zf));
    column->setSpacing(int(2 * zf));
    auto* header = new TText(QStringLiteral("Settings"), TType::captionMedium, P::TokenName::text3, 1, rail_);
    header->setContentsMargins(int(12 * zf), 0, int(12 * zf), 0);
    header->setFixedHeight(int(24 * zf));
    column->addWidget(header);
    for (size_t i = 0; i < panes.size(); ++i) {
        const QString key = QString::fromLatin1(panes[i]);
        // The title doubles as the tab's name: a click stores it and refreshPane compares it to
        // find the selected row, so the two must stay the same text.
        rows_[i] = new RailRow(
            key, Shortcuts::digitKey(ShortcutID::settingsPane, int(i + 1)).value_or(QString()),
            [this, key] { store_.setSettingsTab(key.toStdString()); }, rail_);
        column->addWidget(rows_[i]);
    }
    column->addStretch(1);
}

void SettingsView::choose(int n) {
    // Checked before the cast, since n - 1 indexes the array: 3 gives panes[2], "Defaults", while
    // 0 would wrap round to a huge index.
    if (n < 1 || n > int(panes.size())) return;
    store_.setSettingsTab(panes[size_t(n - 1)]);
}

QString SettingsView::paneKind() const {
    const std::string& tab = store_.settingsTab();
    for (const char* key : {"General", "Appearance", "Hosts", "Providers", "Defaults"}) {
        if (tab == key) return QString::fromLatin1(key);
    }
    return QStringLiteral("About");
}

void SettingsView::refreshPane() {
    const std::string tab = store_.settingsTab();
    // Done before the early return, so the rail is right even when the pane stays. A tab outside
    // the six selects no row.
    for (RailRow* r : rows_) r->setSelected(r->title().toStdString() == tab);
    // pane_ is a QPointer: if the pane was destroyed elsewhere it reads null, and the same tab is
    // built again.
    if (pane_ && tab == shownTab_) return;
    shownTab_ = tab;
    const double zf = z();
    // A pane starts afresh each time it is chosen.
    while (QLayoutItem* item = detail_->takeAt(0)) {
        // Deletion waits for the event loop, because the tab change may have come from a control
        // inside the old pane that is still handling its event. The layout item is no widget and
        // takeAt hands it over, so it is deleted at once.
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    auto* heading = new TText(q(tab), TType::title, P::TokenName::text, 1);
    heading->setObjectName(QStringLiteral("settingsHeading"));
    heading->setContentsMargins(int(24 * zf), int(20 * zf), int(24 * zf), int(12 * zf));
    auto* headingBox = new QWidget;
    auto* headingLine = new QVBoxLayout(headingBox);
    headingLine->setContentsMargins(int(24 * zf), int(20 * zf), int(24 * zf), int(12 * zf));
    // The box's layout already holds the padding; margins on the text as well would double it.
    heading->setContentsMargins(0, 0, 0, 0);
    headingLine->addWidget(heading);
    detail_->addWidget(headingBox);
    heading_ = headingBox;

    const QString kind = paneKind();
    // The panes are made without a parent; adding them to the layout below gives them one, so
    // deleting the scroll area later takes the whole pane with it.
    QWidget* content = nullptr;
    if (kind == QLatin1String("General")) {
        content = new GeneralSettings(store_, Preferences::standard());
    } else if (kind == QLatin1String("Appearance")) {
        content = new AppearanceSettings(Preferences::standard());
    } else if (kind == QLatin1String("Hosts")) {
        // A hostsPane function that is set must return a widget, since content is used directly
        // below.
        content = parts_.hostsPane
                      ? parts_.hostsPane(store_, nullptr)
                      : new EmptyBlock(QStringLiteral("Hosts"),
                                       QStringLiteral("Host settings are not available in this build."), {}, false);
    } else if (kind == QLatin1String("Providers")) {
        content = new ProvidersSettings(store_, parts_.providersFixture);
    } else if (kind == QLatin1String("Defaults")) {
        // Captures the store by reference and not this view, so the store must outlive the pane.
        content = new DefaultsSettings(store_, nullptr, [&store = store_](const FrameworkList& list, QWidget* parent) {
            return new FrameworkSettings(store, list, true, parent);
        });
    } else {
        content = new AboutPane(&store_, BundleInfo::main(), parts_.lockup);
    }
    content->setObjectName(QStringLiteral("settingsPane"));
    pane_ = content;
    auto* padded = new QWidget;
    auto* box = new QVBoxLayout(padded);
    box->setContentsMargins(int(24 * zf), int(24 * zf), int(24 * zf), int(24 * zf));
    box->addWidget(content);
    // Takes up spare height, so a short pane stays at the top.
    box->addStretch(1);
    // Taller than the window, a pane scrolls: its controls never go below their own height.
    padded->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    auto* scroll = new QScrollArea;
    // A focus stop of its own: named by the pane it scrolls.
    scroll->setAccessibleName(q(tab));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // Kept on so that the width left for a pane does not depend on whether it is tall enough to
    // scroll.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(padded);
    paneScroll_ = scroll;
    scroll->viewport()->setAutoFillBackground(false);
    // QScrollArea::setWidget turns this fill on, so it must be turned off after that call for the
    // canvas colour painted by the view to show through.
    padded->setAutoFillBackground(false);
    detail_->addWidget(scroll, 1);
}

bool SettingsView::focusNextPrevChild(bool next) {
    // A child's Tab press is passed up through its parents and so arrives here; the chain must be
    // set before the base class moves the focus along it.
    if (pane_ && paneScroll_) FocusChain::follow(paneScroll_, FocusChain::inLayoutOrder(pane_));
    return QWidget::focusNextPrevChild(next);
}

void SettingsView::refreshTour() {
    // The stage exists only during step 5. Testing stage_ as well makes repeated calls harmless: a
    // second one neither stacks another stage nor deletes twice.
    const bool shown = GuidedTour::shared().step() == 5;
    if (shown && !stage_) {
        stage_ = new TourStage(store_, true, this);
        // No layout manages the stage, so it is sized here and again in resizeEvent. Later panes
        // go inside the detail widget and so stay beneath it.
        stage_->setGeometry(rect());
        stage_->show();
        stage_->raise();
    } else if (!shown && stage_) {
        stage_->deleteLater();
        // Cleared by hand because deleteLater leaves the object alive for now; a quick return to
        // step 5 would otherwise find it set and make no new stage.
        stage_ = nullptr;
    }
}

void SettingsView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (stage_) stage_->setGeometry(rect());
}

}  // namespace tolvane

#include "moc_SettingsView.cpp"
