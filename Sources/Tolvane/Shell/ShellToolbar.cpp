#include "Tolvane/Shell/ShellToolbar.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <tuple>

#include "Tolvane/Actions/Palette.h"
#include "Tolvane/Actions/ShellActions.h"
#include "Tolvane/Chat/ChatUnitMenu.h"
#include "Tolvane/DesignSystem/ColorLookup.h"
#include "Tolvane/DesignSystem/Controls/KeyCap.h"
#include "Tolvane/DesignSystem/Controls/MenuTitle.h"
#include "Tolvane/DesignSystem/Controls/TButton.h"
#include "Tolvane/DesignSystem/Controls/TIconButton.h"
#include "Tolvane/DesignSystem/Controls/TSegmented.h"
#include "Tolvane/DesignSystem/Surfaces/TIconMenu.h"
#include "Tolvane/DesignSystem/ToolTips.h"
#include "Tolvane/DesignSystem/ZoomState.h"
#include "Tolvane/Keyboard/ChordText.h"
#include "Tolvane/Keyboard/Shortcuts.h"
#include "Tolvane/Setup/GuidedTour.h"
#include "Tolvane/Shell/RootModel.h"
#include "Tolvane/Sidebar/UnitActions.h"
#include "Tolvane/Store/KeysPlace.h"
#include "Tolvane/Store/ShellState.h"
#include "Tolvane/Store/TolvaneStore.h"
#include "Tolvane/Workspace/ExplorerToggle.h"

namespace tolvane {

ToolbarModel toolbarModel(const TolvaneStore& store, const ShellState& shell) {
    ToolbarModel m;
    const auto& pending = store.pendingSession();
    m.draftSwitch = pending && !pending->target;
    m.draftBusy = pending && pending->busy;
    m.newEnabled = !store.launchBusy();
    m.zoom = z();
    if (const auto& term = store.terminal()) {
        m.term = term;
        m.unitSwitch = !term->isPane();
        const auto mode = store.terminalModes().find(term->id());
        m.terminalMode = mode != store.terminalModes().end() && mode->second;
        if (const Unit* unit = store.unit(term->host, term->target)) m.unit = *unit;
        m.stop = m.unit && m.terminalMode;
        m.explorer = true;
    } else if (shell.page() == SidebarPage::needsYou) {
        const auto n = ShellActions::acceptable(store).size();
        if (n >= 2) m.acceptAll = int(n);
    }
    return m;
}

bool sameToolbar(const ToolbarModel& shown, const ToolbarModel& next) {
    const auto sameUnit = [](const std::optional<Unit>& a, const std::optional<Unit>& b) {
        if (!a || !b) return a.has_value() == b.has_value();
        return displayName(*a) == displayName(*b);
    };
    return shown.draftSwitch == next.draftSwitch && shown.draftBusy == next.draftBusy && shown.term == next.term &&
           shown.unitSwitch == next.unitSwitch && shown.terminalMode == next.terminalMode &&
           sameUnit(shown.unit, next.unit) && shown.stop == next.stop && shown.acceptAll == next.acceptAll &&
           shown.newEnabled == next.newEnabled && shown.explorer == next.explorer && shown.zoom == next.zoom;
}

namespace {

// The scrim of an open sheet or palette, carried over the toolbar: it takes every click.
class ToolbarShield : public QWidget {
public:
    ToolbarShield(TolvaneStore& store, QWidget* parent) : QWidget(parent), store_(store) {
        setObjectName(QStringLiteral("toolbarShield"));
        setAttribute(Qt::WA_NoMousePropagation);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), P::color(P::TokenName::scrim)); }
    void mousePressEvent(QMouseEvent* event) override {
        event->accept();
        if (store_.paletteOpen()) store_.setPaletteOpen(false);
    }
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
    void mouseDoubleClickEvent(QMouseEvent* event) override { event->accept(); }

private:
    TolvaneStore& store_;
};

// The toolbar's Terminal segment starts the pending draft in Terminal mode.
QCoro::Task<void> startInTerminal(QPointer<TolvaneStore> store, std::shared_ptr<SessionLaunch> session) {
    if (!store || !session) co_return;
    co_await store->launchDraft(std::move(session), true);
}

// The switch's width, never so narrow that a label would be cut: the system font may set
// "Terminal" wider than the width was chosen for, most of all at small zooms.
int switchWidth(const TSegmented& control, double width) { return std::max(int(width), control.sizeHint().width()); }

std::vector<TSegment> chatTerminal() {
    return {{QStringLiteral("Chat"), QStringLiteral("Chat")}, {QStringLiteral("Terminal"), QStringLiteral("Terminal")}};
}

// The session kinds; the labels name the chords that run them where the keys are.
void kindMenu(TolvaneStore& store, QMenu& menu) {
    const std::tuple<const char*, const char*, ShortcutID> kinds[] = {
        {"Orchestrator", "orchestrator", ShortcutID::new_},
        {"Agent", "agent", ShortcutID::newAgent},
        {"Lane", "lane", ShortcutID::newLane}};
    for (const auto& [title, kind, id] : kinds) {
        const std::string k = kind;
        QString label = QString::fromUtf8(title);
        if (const auto key = KeysPlace::keys(id)) label += QStringLiteral("  ") + chordLabel(*key);
        menu.addAction(menuTitle(label), &menu, [&store, k] { store.beginNew(k, "", std::nullopt); });
    }
}

}  // namespace

ShellToolbar::ShellToolbar(TolvaneStore& store, ShellState& shell, QWidget* parent)
    : QToolBar(QStringLiteral("Toolbar"), parent), store_(store), shell_(shell) {
    setMovable(false);
    setFloatable(false);
    setObjectName(QStringLiteral("ShellToolbar"));
    // Many store fields change at once on every frame: rebuild once they settle.
    auto later = [this] {
        if (pending_) return;
        pending_ = true;
        QTimer::singleShot(0, this, [this] {
            pending_ = false;
            if (actions().isEmpty() || !sameToolbar(model_, toolbarModel(store_, shell_))) rebuild();
        });
    };
    connect(&store_, &TolvaneStore::changed, this, later);
    connect(&shell_, &ShellState::changed, this, later);
    connect(&ZoomState::shared(), &ZoomState::levelChanged, this, later);
    // The key caps and tooltips follow the keys in place: nothing is made anew.
    connect(&KeysPlace::shared(), &KeysPlace::moved, this, &ShellToolbar::showKeys);
    shield_ = new ToolbarShield(store_, this);
    connect(&store_, &TolvaneStore::changed, this, [this](TolvaneStore::Field f) {
        using F = TolvaneStore::Field;
        if (f == F::sheet || f == F::settingsOpen || f == F::paletteOpen) refreshShield();
    });
    rebuild();
    refreshShield();
}

void ShellToolbar::refreshShield() {
    const bool covered = RootModel::mainSheet(store_).has_value() || store_.paletteOpen();
    shield_->setGeometry(rect());
    shield_->setVisible(covered);
    if (covered) shield_->raise();
}

void ShellToolbar::resizeEvent(QResizeEvent* event) {
    QToolBar::resizeEvent(event);
    shield_->setGeometry(rect());
}

void ShellToolbar::hint(QWidget* widget, QString help, ShortcutID id, bool named) {
    QPointer<QWidget> w(widget);
    hints_.push_back([w, help = std::move(help), id, named] {
        if (!w) return;
        const QString text = KeyCap::help(help, KeysPlace::keys(id));
        if (w->toolTip() != plainToolTip(text)) w->setToolTip(plainToolTip(text));
        if (named && w->accessibleName() != text) w->setAccessibleName(text);
    });
}

void ShellToolbar::showKeys() {
    for (const auto& show : hints_) show();
}

void ShellToolbar::add(QWidget* widget) {
    widget->setParent(content_);
    content_->layout()->addWidget(widget);
}

void ShellToolbar::rebuild() {
    model_ = toolbarModel(store_, shell_);
    if (!content_) {
        content_ = new QWidget(this);
        content_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        auto* box = new QHBoxLayout(content_);
        box->setContentsMargins(8, 2, 8, 2);
        box->setSpacing(6);
        QToolBar::addWidget(content_);
    }
    auto* box = static_cast<QHBoxLayout*>(content_->layout());
    // A control that goes while it has the keyboard focus hands it to its successor of the
    // same name, or to nobody: hiding it must not pass the focus on along the window's chain
    // (into the sidebar's filter, say).
    // The name is the focused control's own: a group's (the New chooser) is an unnamed filler.
    QString refocus;
    if (QWidget* focused = QApplication::focusWidget(); focused && content_->isAncestorOf(focused)) {
        QWidget* control = focused;
        while (control->objectName().isEmpty() && control->parentWidget() != content_)
            control = control->parentWidget();
        refocus = control->objectName();
        focused->clearFocus();
    }
    while (QLayoutItem* item = box->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Out of the tree at once; deleted once the event that may be running in it returns.
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
    const double z = model_.zoom;
    hints_.clear();

    if (model_.draftSwitch) {
        auto* draft = new TSegmented(chatTerminal(), QStringLiteral("Chat"), TButtonSize::sm, content_);
        draft->setObjectName(QStringLiteral("draftSwitch"));
        draft->setAccessibleName(QStringLiteral("Start in Chat or Terminal"));
        draft->setFixedWidth(switchWidth(*draft, 172 * z));
        hint(draft, QStringLiteral("Start this session in Terminal"), ShortcutID::chatMode);
        draft->setEnabled(!model_.draftBusy);
        draft->setFocusPolicy(Qt::TabFocus);
        connect(draft, &TSegmented::selectionChanged, this, [this, draft](const QVariant& v) {
            draft->setSelection(QStringLiteral("Chat"));
            if (v.toString() == QLatin1String("Terminal") && store_.pendingSession()) {
                startInTerminal(QPointer<TolvaneStore>(&store_), store_.pendingSession());
            }
        });
        add(draft);
    }

    if (model_.term) {
        const TermTarget term = *model_.term;
        if (model_.unitSwitch) {
            auto* sw = new TSegmented(chatTerminal(),
                                      model_.terminalMode ? QStringLiteral("Terminal") : QStringLiteral("Chat"),
                                      TButtonSize::sm, content_);
            sw->setObjectName(QStringLiteral("unitSwitch"));
            sw->setFixedWidth(switchWidth(*sw, 148 * z));
            hint(sw, QStringLiteral("Switch Chat / Terminal"), ShortcutID::chatMode);
            sw->setFocusPolicy(Qt::TabFocus);
            connect(sw, &TSegmented::selectionChanged, this, [this, term](const QVariant& v) {
                // As with a row: a click hands the keyboard to the pane it shows (the
                // composer or the terminal); a key press keeps it on the switch.
                shell_.setTerminalAutofocus(!shell_.currentEventIsKeyDown());
                store_.setTerminalMode(term.id(), v.toString() == QLatin1String("Terminal"));
            });
            add(sw);
        }
        if (model_.unit) {
            const Unit unit = *model_.unit;
            auto* menu = new ChatUnitMenu(term, unit, store_, shell_, content_);
            menu->setObjectName(QStringLiteral("unitMenu"));
            GuidedTour::shared().setAnchor(TourTarget::details, menu);
            add(menu);
            if (model_.stop) {
                auto* stop = new TButton(
                    QStringLiteral("Stop"),
                    TButton::Options{.kind = TButtonKind::destructive,
                                     .size = TButtonSize::sm,
                                     .key = KeysPlace::keys(ShortcutID::stop),
                                     .prominentKey = true,
                                     .help = QStringLiteral("Stop; Restart resumes this unit")},
                    [this, term, unit] { UnitActions::stop(term.host, unit, store_); }, this);
                stop->setObjectName(QStringLiteral("stopButton"));
                // Pressed in the terminal, its chord would reach the program: no cap there.
                hints_.push_back([stop = QPointer<TButton>(stop)] {
                    if (stop) stop->setKey(KeysPlace::keys(ShortcutID::stop));
                });
                add(stop);
            }
        }
    } else if (model_.acceptAll) {
        auto* acceptAll = new TButton(
            QStringLiteral("Accept all (") + QString::number(*model_.acceptAll) + QStringLiteral(")"),
            TButton::Options{.kind = TButtonKind::secondary, .size = TButtonSize::sm},
            [this] { ShellActions::perform(ShortcutID::acceptAll, store_, shell_, 0); }, this);
        acceptAll->setObjectName(QStringLiteral("acceptAll"));
        hint(acceptAll, QStringLiteral("Accept every recommendation"), ShortcutID::acceptAll);
        add(acceptAll);
    }

    // The session controls start at the bar's leading edge and the rest keeps to its trailing
    // edge, so a control that comes or goes (Stop, "Accept all", the draft's switch giving way
    // to the unit's) moves nothing that stands before it: no control slides under the pointer.
    box->addStretch(1);

    auto* chooser = new QWidget(content_);
    auto* row = new QHBoxLayout(chooser);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    auto* newButton = new TButton(
        QStringLiteral("New"), TButton::Options{.kind = TButtonKind::secondary},
        [this] { ShellActions::perform(ShortcutID::new_, store_, shell_, 0); }, chooser);
    newButton->setObjectName(QStringLiteral("newButton"));
    hint(newButton, QStringLiteral("New orchestrator"), ShortcutID::new_);
    auto* kindButton = new TIconMenu(
        Glyph::chevronDown, 28, QStringLiteral("New session kind"),
        [&store = store_](QMenu& menu) { kindMenu(store, menu); }, chooser);
    kindButton->setObjectName(QStringLiteral("kindMenu"));
    row->addWidget(newButton);
    row->addWidget(kindButton);
    chooser->setEnabled(model_.newEnabled);
    chooser->setObjectName(QStringLiteral("newChooser"));
    GuidedTour::shared().setAnchor(TourTarget::new_, chooser);
    add(chooser);

    auto* search = new TIconButton(
        Glyph::search, TIconButton::Options{.size = TButtonSize::md}, QStringLiteral("Search and commands"),
        [this] { Palette::open(store_); }, content_);
    search->setObjectName(QStringLiteral("searchButton"));
    hint(search, QStringLiteral("Search and commands"), ShortcutID::palette, true);
    GuidedTour::shared().setAnchor(TourTarget::palette, search);
    add(search);

    if (model_.explorer) {
        auto* explorer = new ExplorerToggle(store_, this);
        hint(explorer, QStringLiteral("Explorer"), ShortcutID::toggleExplorer);
        add(explorer);
    }
    showKeys();

    if (!refocus.isEmpty()) {
        // Only a control that takes the keys now: a disabled one would leave them nowhere.
        auto* again = content_->findChild<QWidget*>(refocus);
        if (again && again->isEnabled() && again->focusPolicy() != Qt::NoFocus) again->setFocus(Qt::OtherFocusReason);
    }
    if (shield_ && shield_->isVisible()) shield_->raise();
}

}  // namespace tolvane

#include "moc_ShellToolbar.cpp"
