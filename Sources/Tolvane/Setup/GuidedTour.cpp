/*
 * Runs the guided tour as a small state machine over step_, where an unset step means that no tour
 * is running. start() saves the palette, settings, columns and focus, and go() then arranges the
 * store and windows for one stop and publishes its index. finish() puts the saved state back, and
 * go() calls it for an index outside the table. Apart from that, views register themselves through
 * setAnchor(), and rect() finds the place of a stop's target among them.
 */
#include "Tolvane/Setup/GuidedTour.h"

#include <QApplication>

#include "Tolvane/Keyboard/ChordText.h"
#include "Tolvane/Platform/Preferences.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane {

namespace {

// Gives null both for a null object and for one that is not a widget, so callers need a single
// test.
QWidget* widget(QObject* object) { return qobject_cast<QWidget*>(object); }

// The key window, else the first visible window (a preview runs without a key window).
QWidget* keyOrVisibleWindow() {
    if (QWidget* key = QApplication::activeWindow()) return key;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w->isWindow()) return w;
    }
    return nullptr;
}

}  // namespace

// The position in this table is the step number. go() tests for 2 and 5 by number, so palettePanel
// has to stay third and appearance last unless go() changes too.
const std::array<GuidedTour::Stop, GuidedTour::count>& GuidedTour::stops() {
    static const std::array<Stop, count> table{{
        {QStringLiteral("Your attention, in one place"),
         QStringLiteral("Needs You collects questions and permissions. Select a unit below to see its terminal."),
         TourTarget::sidebar},
        {QStringLiteral("Start with New"),
         QStringLiteral("New opens an orchestrator ready to type. Change its session chips if needed, or choose Agent "
                        "or Lane from the menu."),
         TourTarget::new_},
        {chordLabel(QStringLiteral("Find anything with ⌘K")),
         QStringLiteral("Jump to a unit, run an action, or change a setting. Type to narrow the list."),
         TourTarget::palettePanel},
        {QStringLiteral("A terminal for every unit"),
         QStringLiteral("Select a unit to work in its terminal. Closing the pane leaves the unit running."),
         TourTarget::terminal},
        {QStringLiteral("Go deeper when you need to"),
         chordLabel(
             QStringLiteral("Details (⌘I) shows state and context. Explorer (⇧⌘E) opens the unit\u2019s files.")),
         TourTarget::details},
        {QStringLiteral("Make it yours"),
         QStringLiteral("Choose a theme here. Sync with OS is optional; terminal colours follow your theme."),
         TourTarget::appearance},
    }};
    return table;
}

namespace {

// The keys of a command as its menu binds them (Details is ⌘I there, Space in the list).
std::optional<QString> tourKeys(ShortcutID id, KeysAt at) {
    const Shortcut& row = Shortcuts::find(id);
    // A menu chord takes precedence over the keys ShownKeys::of() would give for the command.
    if (row.menuChord) return ShownKeys::as(row.menuChord->text(), id, at);
    return ShownKeys::of(id, at);
}

}  // namespace

// Works on a copy of the table entry and rewrites only the palette title and the details text, the
// two places that name keys. The index is not checked here, so it must lie in 0 to 5.
GuidedTour::Stop GuidedTour::shown(int stop, KeysAt at) {
    Stop out = stops()[size_t(stop)];
    if (out.target == TourTarget::palettePanel) {
        const auto key = tourKeys(ShortcutID::palette, at);
        out.title = key ? chordLabel(QStringLiteral("Find anything with ") + *key) : QStringLiteral("Find anything");
    } else if (out.target == TourTarget::details) {
        const auto details = tourKeys(ShortcutID::details, at);
        const auto explorer = tourKeys(ShortcutID::toggleExplorer, at);
        out.text = chordLabel((details ? QStringLiteral("Details (%1)").arg(*details) : QStringLiteral("Details")) +
                              QStringLiteral(" shows state and context. ") +
                              (explorer ? QStringLiteral("Explorer (%1)").arg(*explorer) : QStringLiteral("Explorer")) +
                              QStringLiteral(" opens the unit\u2019s files."));
    }
    return out;
}

// Allocated once and not deleted, so no destructor runs at exit after the Qt application object is
// gone.
GuidedTour& GuidedTour::shared() {
    static GuidedTour* tour = new GuidedTour;
    return *tour;
}

GuidedTour::GuidedTour(QObject* parent) : QObject(parent) {}

void GuidedTour::offer(Preferences& preferences) {
    if (preferences.boolean("guidedTourOffered").value_or(false)) return;
    // The flag is stored before the invitation appears, so a user who ignores it is not asked
    // again.
    preferences.set("guidedTourOffered", true);
    setInvitation(true);
}

void GuidedTour::offer() { offer(Preferences::standard()); }

void GuidedTour::start(TolvaneStore& store, int index) {
    if (store.onboarding()) return;
    ShellState& shell = ShellState::shared();
    // Saves the state only when no tour is running. Called again during stop 2, start() would
    // otherwise record the tour's own open palette as the user's state, and finish() would restore
    // that.
    if (!step_) {
        previousSettings_ = store.settingsOpen();
        previousTab_ = store.settingsTab();
        previousPalette_ = store.paletteOpen();
        previousQuery_ = store.paletteQuery();
        previousColumns_ = shell.columns();
        // Cleared first, so that a widget remembered from an earlier tour does not get the focus
        // back when nothing is focused now.
        previousResponder_ = nullptr;
        QWidget* window = keyOrVisibleWindow();
        if (window && window->focusWidget()) previousResponder_ = window->focusWidget();
    }
    setInvitation(false);
    // The sheet is not part of the saved state; finish() does not bring it back.
    store.setSheet(std::nullopt);
    // A mock store has no real settings window to move, so only the real one goes through
    // windows_, here and in go() and finish().
    if (!store.mock()) {
        store.setSettingsOpen(false);
        if (windows_.orderOutSettings) windows_.orderOutSettings(store);
        frontMain(store);
    }
    shell.setColumns(NavigationSplitViewVisibility::all);
    go(index, store);
}

void GuidedTour::go(int index, TolvaneStore& store) {
    // Stepping past either end closes the tour: both 6 and -1 lead to finish().
    if (index < 0 || index >= count) {
        finish(store);
        return;
    }
    // The palette is open at stop 2 alone, and starts there with an empty query instead of the
    // user's last one.
    store.setPaletteOpen(index == 2);
    if (index == 2) store.setPaletteQuery("");
    if (index == 5) {
        store.setSettingsTab("Appearance");
        if (!store.mock()) {
            store.setSettingsOpen(true);
            if (windows_.showSettings) windows_.showSettings(store);
        }
    } else {
        if (index != 2) clearFocus();
        // step_ still holds the stop being left, because setStep() comes last. Going from 5 back
        // to 4 therefore closes the settings, while going from 3 to 4 leaves them alone.
        if (step_ == 5) {
            store.setSettingsOpen(false);
            if (!store.mock() && windows_.orderOutSettings) windows_.orderOutSettings(store);
        }
        frontMain(store);
    }
    // Published only after the store and windows are arranged, so whoever reads the new step finds
    // its target already prepared.
    setStep(index);
}

void GuidedTour::finish(TolvaneStore& store) {
    // An unset step also makes the next start() save a fresh state.
    setStep(std::nullopt);
    setInvitation(false);
    store.setPaletteOpen(previousPalette_);
    store.setPaletteQuery(previousQuery_);
    store.setSettingsOpen(previousSettings_);
    store.setSettingsTab(previousTab_);
    if (!store.mock()) {
        if (previousSettings_ && windows_.showSettings) windows_.showSettings(store);
        if (!previousSettings_ && windows_.orderOutSettings) windows_.orderOutSettings(store);
    }
    ShellState::shared().setColumns(previousColumns_);
    // The QPointer has become null if the widget was destroyed during the tour; then the focus
    // stays where it is.
    if (previousResponder_ && previousResponder_->window()) previousResponder_->setFocus(Qt::OtherFocusReason);
}

void GuidedTour::frontMain(TolvaneStore&) {
    if (QWidget* main = widget(ShellState::shared().mainWindow())) {
        main->raise();
        main->activateWindow();
    }
}

void GuidedTour::clearFocus() {
    ShellState& shell = ShellState::shared();
    // Prefers the main window, since another window may be the active one at this moment.
    QWidget* window = widget(shell.mainWindow());
    if (!window) window = keyOrVisibleWindow();
    if (window && window->focusWidget()) window->focusWidget()->clearFocus();
}

void GuidedTour::setAnchor(TourTarget target, QWidget* view) {
    if (!view) return;
    auto& views = anchors_[target];
    // Removes destroyed views and an earlier entry for the same view, so registering again moves
    // it to the end. With A, B registered, setAnchor(A) gives B, A, and rect() tries A first.
    std::erase_if(views, [view](const QPointer<QWidget>& v) { return !v || v == view; });
    views.emplace_back(view);
}

std::optional<QRect> GuidedTour::rect(TourTarget target, const QWidget* root) const {
    if (!root) return std::nullopt;
    auto it = anchors_.find(target);
    if (it == anchors_.end()) return std::nullopt;
    // Walks from the latest registration back, skipping views that are destroyed, hidden or in
    // another window. A hidden latest view thus gives way to an older visible one.
    for (auto v = it->second.rbegin(); v != it->second.rend(); ++v) {
        const QWidget* view = *v;
        if (!view || view->window() != root->window() || !view->isVisible()) continue;
        // Both corners are mapped to the shared window and subtracted. A view at (300, 120) and a
        // root at (0, 40) give (300, 80) in root coordinates.
        return QRect(view->mapTo(root->window(), QPoint(0, 0)) - root->mapTo(root->window(), QPoint(0, 0)),
                     view->size());
    }
    return std::nullopt;
}

// Resets only the tour's own fields. Unlike finish() it leaves the store and the windows as they
// are, and it keeps the windows_ callbacks.
void GuidedTour::reset() {
    setStep(std::nullopt);
    setInvitation(false);
    anchors_.clear();
    previousSettings_ = false;
    previousTab_ = "General";
    previousPalette_ = false;
    previousQuery_.clear();
    previousColumns_ = NavigationSplitViewVisibility::all;
    previousResponder_ = nullptr;
}

}  // namespace tolvane

#include "moc_GuidedTour.cpp"
