/*
 * Keeps the main window's content in step with the store, the shell state and the guided tour.
 * Change signals lead to the refresh methods, which ask RootModel what should show and rebuild
 * only the part concerned. placeOverlays then lays content, toast, palette and sheet stage over
 * one another by hand, since no layout holds them. The toast lives inside the detail column, so it
 * depends on the working layout, while the palette and the stage are children of this view and
 * outlast a change of content.
 */
#include "Tolvane/Shell/RootView.h"

#include <QApplication>
#include <QResizeEvent>
#include <QSplitter>
#include <QVBoxLayout>

#include "Tolvane/Actions/CommandPaletteView.h"
#include "Tolvane/Actions/ShellActions.h"
#include "Tolvane/Chat/UnitWorkspace.h"
#include "Tolvane/DesignSystem/Controls/ControlPainting.h"
#include "Tolvane/DesignSystem/Surfaces/Sheet.h"
#include "Tolvane/DesignSystem/Surfaces/Toast.h"
#include "Tolvane/Inbox/DetailView.h"
#include "Tolvane/Keyboard/ShellNotifications.h"
#include "Tolvane/Launch/NewSessionPane.h"
#include "Tolvane/Setup/GuidedTour.h"
#include "Tolvane/Setup/SetupScreen.h"
#include "Tolvane/Setup/TourStage.h"
#include "Tolvane/Setup/TourTerminalExample.h"
#include "Tolvane/Shell/ChatPanes.h"
#include "Tolvane/Shell/Placeholders.h"
#include "Tolvane/Shell/SheetRouting.h"
#include "Tolvane/Shell/UsageIndicator.h"
#include "Tolvane/Sidebar/SidebarList.h"
#include "Tolvane/Store/ShellState.h"
#include "Tolvane/Store/TolvaneStore.h"
#include "Tolvane/Terminal/TerminalPane.h"
#include "Tolvane/Workspace/ExplorerPane.h"

namespace tolvane {

RootView::RootView(TolvaneStore& store, ShellState& shell, RootViewHooks hooks, QWidget* parent)
    : TWindowBackground(parent), store_(store), shell_(shell), hooks_(std::move(hooks)) {
    setMinimumSize(700, 440);
    // Made before the first refresh, because refreshContent, refreshSheet and placeOverlays use
    // the stage without a null check.
    stage_ = new TSheetStage(this);
    // Taken before the store's signal is connected, so the first change is compared with the real
    // starting step.
    lastOnboarding_ = store_.onboarding();
    connect(&store_, &TolvaneStore::changed, this, [this](TolvaneStore::Field f) { storeChanged(int(f)); });
    connect(&shell_, &ShellState::changed, this, [this](ShellState::Field f) {
        if (f == ShellState::Field::columns) refreshColumns();
        if (f == ShellState::Field::armed) refreshToast();
        // The page names the window when there is neither a draft nor a terminal, so a shell
        // change can alter the title too.
        const QString t = title();
        if (t != lastTitle_) {
            lastTitle_ = t;
            Q_EMIT titleChanged(t);
        }
    });
    // The shell actions and the inbox cards hand the keyboard to the sidebar.
    auto& notices = ShellNotifications::shared();
    connect(&notices, &ShellNotifications::tolvaneFocusFilter, this, &RootView::focusFilter);
    connect(&notices, &ShellNotifications::tolvaneFocusList, this, &RootView::focusList);
    // The tour's settings stop takes the main window in mock mode.
    connect(&GuidedTour::shared(), &GuidedTour::changed, this, [this](GuidedTour::Field f) {
        if (f != GuidedTour::Field::step) return;
        refreshContent();
        if (auto* palette = qobject_cast<CommandPaletteView*>(palette_.data()))
            palette->setTourAtPalette(GuidedTour::shared().step() == 2);
    });
    // Content comes first: the toast needs the detail column it creates. From here on the signals
    // keep each part current.
    refreshContent();
    refreshToast();
    refreshSheet();
    refreshPalette();
    new TourOverlays(store_, this);
    // Recorded without a signal, as nobody can be connected yet; MainWindow reads the title itself
    // after construction.
    lastTitle_ = title();
}

RootView::~RootView() {
    // Hiding the window on the way out moves the keys out of the filter, which writes the shell
    // state: nothing may reach this half-destroyed view.
    disconnect(&shell_, nullptr, this, nullptr);
    disconnect(&store_, nullptr, this, nullptr);
}

void RootView::storeChanged(int field) {
    using F = TolvaneStore::Field;
    switch (F(field)) {
    case F::onboarding: {
        const auto now = store_.onboarding();
        // Only the step from a pending setup to none offers the tour: 2 to 3 does not, 3 to none
        // does, and mock mode never does.
        if (lastOnboarding_ && !now && !store_.mock() && hooks_.offerTour) hooks_.offerTour();
        lastOnboarding_ = now;
        refreshContent();
        break;
    }
    case F::toast: refreshToast(); break;
    case F::sheet: refreshSheet(); break;
    case F::paletteOpen: refreshPalette(); break;
    case F::settingsOpen:
        // Opening the settings window takes the sheet off this one, and closing it brings back a
        // sheet the store still holds.
        refreshSheet();
        if (hooks_.settingsOpen) hooks_.settingsOpen(store_.settingsOpen());
        break;
    case F::terminal:
        if (const auto& term = store_.terminal()) {
            // Remembers the terminal while there is one, so the shell state still has the last one
            // after the store clears it.
            shell_.setLastTerminal(term);
        } else {
            const auto next = RootModel::selectionAfterTerminalCleared(shell_.panel().id(), shell_.page());
            // Written only when different, so a selection that stays valid causes no needless
            // change.
            if (next != shell_.panel().id()) shell_.panel().setId(next);
        }
        break;
    default: break;
    }
    // Checked after every field, since drafts and terminals both feed the title; comparing with
    // the last one keeps unrelated changes silent.
    const QString t = title();
    if (t != lastTitle_) {
        lastTitle_ = t;
        Q_EMIT titleChanged(t);
    }
}

// Builds the content for the current kind, or returns early when what stands is still right. Setup
// counts as right only at the same step, while the working layout stays through all store changes
// that keep its kind, and with it the panes' state.
void RootView::refreshContent() {
    const RootContent kind = RootModel::content(store_.onboarding(), store_.mock(), GuidedTour::shared().step());
    if (built_ && kind == kind_ && (kind != RootContent::setup || shownStep_ == store_.onboarding())) return;
    // A new step keeps the setup screen and its model (a failure, a chosen interpreter).
    if (built_ && kind == RootContent::setup && kind_ == kind) {
        if (auto* screen = qobject_cast<SetupScreen*>(content_.data())) {
            shownStep_ = store_.onboarding();
            screen->setStep(store_.onboarding().value_or(1));
            return;
        }
    }
    built_ = true;
    kind_ = kind;
    shownStep_ = store_.onboarding();
    // Deletion waits for the event loop, because the change that leads here may come from a
    // handler inside the old content.
    if (content_) content_->deleteLater();
    // The old toast belongs to the old detail column and goes with it; refreshToast below makes a
    // new one if the new content can hold it.
    toast_ = nullptr;
    if (kind == RootContent::setup) {
        content_ = makeOnboarding(store_, store_.onboarding().value_or(1), this);
    } else if (kind == RootContent::settings) {
        content_ = makeSettingsView(store_, this);
    } else {
        split_ = new QSplitter(Qt::Horizontal, this);
        split_->setChildrenCollapsible(false);
        split_->setHandleWidth(1);
        // The sidebar, inset as a side panel, on the sidebar background.
        sidebarColumn_ = new TSidebarBackground(split_);
        auto* sidebarBox = new QVBoxLayout(sidebarColumn_);
        sidebarBox->setContentsMargins(0, 0, 0, 0);
        TSidePanelInsets::apply(sidebarColumn_);
        sidebar_ = new SidebarView(store_, shell_, sidebarColumn_);
        sidebar_->setUsage(new UsageIndicator(store_, sidebar_));
        sidebarBox->addWidget(sidebar_);
        sidebarColumn_->setMinimumWidth(220);
        sidebarColumn_->setMaximumWidth(380);
        GuidedTour::shared().setAnchor(TourTarget::sidebar, sidebar_->list());
        detailColumn_ = new QWidget(split_);
        // The toast lies on the detail column's bottom edge, wherever the splitter puts it.
        detailColumn_->installEventFilter(this);
        auto* column = new QVBoxLayout(detailColumn_);
        column->setContentsMargins(0, 0, 0, 0);
        // The pending new session takes the detail area while there is one.
        auto* pending = new PendingSessionView(store_, detailColumn_);
        DetailPanes detailPanes;
        detailPanes.firstSteps.startTour = [this] { GuidedTour::shared().start(store_, 0); };
        WorkspacePanes panes = ChatPanes::make(store_, shell_);
        panes.terminal = [this](const TermTarget& term) { return new TerminalPane(store_, term); };
        auto* workspace =
            new WorkspaceHost(store_, new DetailView(store_, shell_, std::move(detailPanes)), panes, detailColumn_);
        column->addWidget(pending);
        column->addWidget(workspace);
        GuidedTour::shared().setAnchor(TourTarget::terminal, workspace);
        new TourTerminalExample(store_, detailColumn_);
        workspace->setVisible(!pending->active());
        // The workspace is the receiver, so the connection ends with it. The line before sets the
        // starting state, which this signal would not report.
        connect(pending, &PendingSessionView::activeChanged, workspace,
                [workspace](bool active) { workspace->setVisible(!active); });
        auto* explorer = new ExplorerPane(store_, split_);
        explorer->setMinimumWidth(200);
        explorer->setMaximumWidth(420);
        // The explorer needs an open terminal and no draft, besides being switched on. It is
        // tested on every store change because three separate values decide it.
        auto showExplorer = [this, explorer] {
            explorer->setVisible(store_.explorerOpen() && store_.terminal() && !store_.pendingSession());
        };
        // With the explorer as context, the connection is cut when a change of content deletes it,
        // so the captured pointer is not used afterwards.
        connect(&store_, &TolvaneStore::changed, explorer, showExplorer);
        split_->addWidget(sidebarColumn_);
        split_->addWidget(detailColumn_);
        split_->addWidget(explorer);
        // Extra width goes to the detail column, the one with a stretch factor.
        split_->setStretchFactor(1, 1);
        showExplorer();
        // A width of 1180 asks for 260 and 920; at 700 the detail column asks for 440, its least.
        // The splitter fits these requests to the space it has.
        split_->setSizes({260, std::max(440, width() - 260)});
        content_ = split_;
        // A new column starts out visible, so a sidebar the user had hidden must be hidden again.
        refreshColumns();
    }
    content_->show();
    placeOverlays();
    refreshToast();
    // New children stack on top, so content built after the stage would otherwise cover an open
    // sheet.
    stage_->raise();
}

void RootView::refreshColumns() {
    if (!sidebarColumn_) return;
    sidebarColumn_->setVisible(shell_.columns() != NavigationSplitViewVisibility::detailOnly);
}

// Replaces the card outright instead of updating it, so a change of message, tone or armed state
// takes one path. Outside the working layout there is no card, and refreshContent calls this again
// when the layout returns.
void RootView::refreshToast() {
    if (toast_) toast_->deleteLater();
    toast_ = nullptr;
    const auto& t = store_.toast();
    if (!t || !detailColumn_ || kind_ != RootContent::working) return;
    auto undo = [this] { ShellActions::perform(ShortcutID::undoAction, store_, shell_, 0); };
    // Dismissing the card also disarms the shortcut, so a pending confirmation does not outlive
    // the warning that showed it.
    auto close = [this] {
        store_.setToast(std::nullopt);
        shell_.setArmed(std::nullopt);
    };
    toast_ = new TToast(RootModel::toast(*t, shell_.armed().has_value(), undo, close), detailColumn_);
    toast_->show();
    placeOverlays();
}

void RootView::refreshSheet() {
    const auto sheet = RootModel::mainSheet(store_);
    const auto id = sheet ? std::optional<std::string>(sheet->id()) : std::nullopt;
    // The same id keeps the view already presented, with whatever was typed into it. Setting
    // sheetID_ before presenting makes a nested call for the same sheet return here.
    if (id == sheetID_) return;
    sheetID_ = id;
    stage_->present(sheet ? appSheetView(*sheet, store_) : nullptr);
    placeOverlays();
}

// Acts only when the store's flag and the existing view disagree, so repeated calls neither build
// a second palette nor lose the remembered focus.
void RootView::refreshPalette() {
    if (store_.paletteOpen() && !palette_) {
        // Read before the palette is built, since showing it may move the keys.
        paletteReturnFocus_ = QApplication::focusWidget();
        auto* view = new CommandPaletteView(store_, this);
        GuidedTour::shared().setAnchor(TourTarget::palettePanel, view->card());
        view->setTourAtPalette(GuidedTour::shared().step() == 2);
        palette_ = view;
        palette_->show();
    } else if (!store_.paletteOpen() && palette_) {
        // The keyboard goes back where it was, unless what the palette ran took it elsewhere;
        // never along the window's chain (into the sidebar's filter, say).
        QWidget* focused = QApplication::focusWidget();
        // No focused widget counts as inside, so the keys go back then too. If a command has
        // already focused something outside the palette, that focus stays.
        const bool focusInside = !focused || palette_->isAncestorOf(focused);
        // Qt passes the focus along the chain when the focused widget is hidden; clearing it first
        // leaves nothing to pass on.
        if (focused && focusInside) focused->clearFocus();
        palette_->hide();
        palette_->deleteLater();
        palette_ = nullptr;
        if (focusInside) TSheetStage::giveBackFocus(paletteReturnFocus_.data(), window());
        paletteReturnFocus_.clear();
    }
    placeOverlays();
}

// Sets geometry and stacking together: content at the bottom, then the palette, then the stage
// while it has a sheet, so a sheet lies over an open palette. The toast is raised only among the
// detail column's children.
void RootView::placeOverlays() {
    if (content_) content_->setGeometry(rect());
    if (toast_ && detailColumn_) {
        const int available = detailColumn_->width() - 40;
        // A column 920 wide leaves 880, cut to 480 and centred at x = 220. At 260 the 220 left is
        // raised to 240, which gives x = 10.
        const int w = std::clamp(available, 240, 480);
        // A widget without height-for-width reports -1, and the size hint is used instead.
        const int h = toast_->heightForWidth(w) > 0 ? toast_->heightForWidth(w) : toast_->sizeHint().height();
        toast_->setGeometry((detailColumn_->width() - w) / 2, detailColumn_->height() - 16 - h, w, h);
        toast_->raise();
    }
    if (palette_) {
        palette_->setGeometry(rect());
        palette_->raise();
    }
    stage_->setGeometry(rect());
    if (stage_->sheet()) stage_->raise();
}

void RootView::resizeEvent(QResizeEvent* event) {
    TWindowBackground::resizeEvent(event);
    placeOverlays();
}

bool RootView::eventFilter(QObject* watched, QEvent* event) {
    // Dragging the splitter resizes the column without resizing this view, so resizeEvent alone
    // would leave the toast in its old place.
    if (watched == detailColumn_ && event->type() == QEvent::Resize) placeOverlays();
    return TWindowBackground::eventFilter(watched, event);
}

// Changes only the shell state; its changed signal leads to refreshColumns, which shows the
// column. Other column settings stay as they are.
void RootView::showSidebar() {
    if (shell_.columns() == NavigationSplitViewVisibility::detailOnly)
        shell_.setColumns(NavigationSplitViewVisibility::all);
}

void RootView::focusFilter() {
    showSidebar();
    // Goes through the shell state, so this view needs no access to the filter field itself.
    shell_.setFilterFocused(true);
}

void RootView::focusList() {
    showSidebar();
    // During setup or the settings stop there may be no sidebar, and then only the column state
    // changes.
    if (sidebar_) sidebar_->list()->setFocus(Qt::ShortcutFocusReason);
}

}  // namespace tolvane

#include "moc_RootView.cpp"
