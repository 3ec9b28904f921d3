/*
 * Shows one session's launch settings as a line of chips and carries out the changes made to them.
 * The whole content is thrown away and built again from the shared SessionLaunch: signals from the
 * launch, the store and the zoom go through scheduleRebuild, which folds a burst of them into one
 * rebuild. A chip opens a chooser whose unfinished choices live on the bar, and a confirmed choice
 * goes through change, which edits a draft or replaces a session that has a target. The model of a
 * submitted session takes another way, a CLI command run from saveModel. Handlers that alter the
 * launch directly call touchLaunch afterwards, and the keyboard focus is handed back by
 * notification.
 */
#include "Tolvane/Launch/SessionBar.h"

#include <QApplication>
#include <QCoroSignal>
#include <QCoroTask>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "Tolvane/Bridge/CLIArgs.h"
#include "Tolvane/Bridge/CLICommands.h"
#include "Tolvane/Chat/SessionChip.h"
#include "Tolvane/DesignSystem/Controls/KeyCap.h"
#include "Tolvane/DesignSystem/Controls/TButton.h"
#include "Tolvane/DesignSystem/Controls/TField.h"
#include "Tolvane/DesignSystem/Controls/TIconButton.h"
#include "Tolvane/DesignSystem/Controls/TMenu.h"
#include "Tolvane/DesignSystem/Controls/TText.h"
#include "Tolvane/DesignSystem/Glyphs/TSpinner.h"
#include "Tolvane/DesignSystem/Painting.h"
#include "Tolvane/DesignSystem/Surfaces/Marks/PermissionMark.h"
#include "Tolvane/DesignSystem/Surfaces/OutlinedBox.h"
#include "Tolvane/DesignSystem/Surfaces/StateBlock.h"
#include "Tolvane/DesignSystem/ZoomState.h"
#include "Tolvane/Keyboard/ShellNotifications.h"
#include "Tolvane/Keyboard/Shortcuts.h"
#include "Tolvane/Launch/SessionBarModel.h"
#include "Tolvane/Models/ModelControls.h"
#include "Tolvane/Platform/Preferences.h"
#include "Tolvane/Platform/QtText.h"
#include "Tolvane/Store/FileEntry.h"
#include "Tolvane/Store/PanelSelection.h"
#include "Tolvane/Store/RecentFolders.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane {

namespace {

namespace M = SessionBarModel;

// Each pair is the value kept in the state and the title shown for it, in menu order.
const std::vector<std::pair<std::string, std::string>> kinds = {
    {"orchestrator", "Orchestrator"}, {"agent", "Agent"}, {"lane", "Lane"}};
const std::vector<std::pair<std::string, std::string>> runtimes = {{"claude", "Claude Code"}, {"codex", "Codex"}};
// The first of each pair is the word passed on to the CLI with the change, the second is what the
// button and its menu show.
const std::vector<std::pair<std::string, std::string>> applyTimings = {
    {"idle", "At next idle"}, {"next-restart", "At next restart"}, {"now", "Now"}};

// Both arguments are taken by value because the caller drops the task and returns while the
// replacement is still running.
QCoro::Task<void> replaceLater(QPointer<TolvaneStore> store, std::shared_ptr<SessionLaunch> session, CreateState next) {
    if (!store) co_return;
    co_await store->replaceSession(std::move(session), std::move(next));
}

// Runs the CLI command that changes a submitted session's model and writes the outcome into the
// launch. The launch is held by shared_ptr and the store watched by QPointer, so the bar that
// began this may go away meanwhile.
QCoro::Task<void> setModel(QPointer<TolvaneStore> store, std::shared_ptr<SessionLaunch> session,
                           std::vector<std::string> words, std::string host, ModelSelection model) {
    if (!store) co_return;
    // Set and announced before the wait, so the bar shows its spinner and cycle refuses to open a
    // chooser while the command runs.
    session->busy = true;
    store->touchLaunch(session);
    // A share of the runner held in the coroutine keeps it alive across the wait even if the store
    // lets go of it.
    std::shared_ptr<CLIRunner> runner = store->cli();
    Envelope reply = co_await runner->run(words, host);
    // The store may have been destroyed during the wait, so it is tested again before each later
    // use that follows a suspension.
    if (!store) co_return;
    if (store->feed()) store->feed()->refresh();
    session->busy = false;
    // Kept so that a failure block can show the command that was run.
    session->command = CLIArgs::full(words, host);
    // Anything but a clear true counts as a failure; a success clears the failure left by an
    // earlier try.
    session->failure = reply.ok == true ? std::nullopt : std::optional(reply);
    session->message = TolvaneStore::message(reply);
    // The model enters the state only after success, so after a failed change the state still
    // holds the earlier choice.
    if (reply.ok == true) session->state.model = model;
    store->touchLaunch(session);
    ShellNotifications::shared().postFocusTerminal();
}

QCoro::Task<void> startLane(QPointer<TolvaneStore> store, std::shared_ptr<SessionLaunch> session, CreateState next) {
    if (!store) co_return;
    // Lets a launch resolution that is still running finish first. The done test matters: finished
    // would not come again for one that has already ended, and the wait would not return. The
    // local copy keeps the resolution alive while it is awaited.
    if (auto pending = session->resolution; pending && !pending->done) {
        co_await qCoro(pending.get(), &LaunchResolution::finished);
        if (!store) co_return;
    }
    // The launch is passed as a copy, not moved, because its outcome is read below.
    co_await store->replaceSession(session, std::move(next));
    if (!store) co_return;
    // Only a lane that really started gives up its draft. After a failure, without a target or
    // with a mock store the text stays in the launch.
    if (session->target && !session->failure && !store->mock()) {
        store->sessionPreferences().remove("newDraft.v1");
        // The chat takes the typed text before it is cleared on the next line; the other order
        // would hand over an empty draft.
        store->chat()->keepFirstDraft(session->text, *session->target, *store);
        session->text.clear();
        store->touchLaunch(session);
    }
}

// Reads what the unit runs with now, as the store last knew it. Fields the unit does not report
// become empty strings, and a context limit of 200000 becomes "200000". Without a target, or when
// the store does not know the unit, there is no answer and the caller picks its own fallback.
std::optional<ModelSelection> runningModel(const TolvaneStore& store, const SessionLaunch& launch) {
    if (!launch.target) return std::nullopt;
    const Unit* unit = store.unit(launch.target->host, launch.target->target);
    if (!unit) return std::nullopt;
    return ModelSelection{unit->model.value_or(""), unit->effort.value_or(""),
                          unit->ctx_limit ? std::to_string(*unit->ctx_limit) : std::string(),
                          unit->provider.value_or("")};
}

// The chord for the previous chip is written into the text itself, while the one for the next chip
// is handed to KeyCap::help to place.
QString chipHelp(const std::string& id) {
    QString base = q(capitalized(id)) + QStringLiteral("; previous ");
    if (auto previous = Shortcuts::keyText(ShortcutID::sessionPrevious)) base += *previous;
    return KeyCap::help(base, Shortcuts::keyText(ShortcutID::sessionNext));
}

}  // namespace

SessionBar::SessionBar(TolvaneStore& store, std::shared_ptr<SessionLaunch> session, bool composer, QWidget* parent)
    : QWidget(parent), store_(store), session_(std::move(session)), composer_(composer) {
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    // The signals lead to scheduleRebuild and not to rebuild, because they can come from a button
    // inside the content that a rebuild removes.
    connect(session_.get(), &SessionLaunch::changed, this, &SessionBar::scheduleRebuild);
    connect(&store_, &TolvaneStore::changed, this, &SessionBar::scheduleRebuild);
    // Its lengths are zoomed; the hosts that keep it across refreshes do not remake it on zoom.
    connect(&ZoomState::shared(), &ZoomState::levelChanged, this, &SessionBar::scheduleRebuild);
    connect(&ShellNotifications::shared(), &ShellNotifications::tolvaneSessionChip, this, &SessionBar::cycle);
    // The first build is direct, so the bar has its content and a size hint as soon as it is made.
    rebuild();
}

// Gathers changes into one rebuild. If three signals arrive in one pass of the event loop, the
// first sets pending_ and starts the timer, the other two return, and the content is made once.
void SessionBar::scheduleRebuild() {
    if (pending_) return;
    pending_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the rebuild, so a change announced while it runs is scheduled and not
        // lost.
        pending_ = false;
        // A menu opened from the content stays open through a change (a status frame, say): the
        // content is made again once it closes.
        if (auto* open = qobject_cast<QMenu*>(openContentMenu())) {
            // Taken back so that further changes start no more timers while the menu is open;
            // resume releases it.
            pending_ = true;
            deferred_ = true;
            // Closed or gone, whichever comes first.
            const auto resume = [this] {
                // Both signals below can arrive for one menu. The first clears deferred_ and
                // schedules, the second finds it cleared and returns.
                if (!deferred_) return;
                deferred_ = false;
                pending_ = false;
                // Goes through the timer again because aboutToHide is sent while the menu is still
                // closing, before it is done with its own widgets.
                scheduleRebuild();
            };
            connect(open, &QMenu::aboutToHide, this, resume, Qt::SingleShotConnection);
            connect(open, &QObject::destroyed, this, resume, Qt::SingleShotConnection);
            return;
        }
        rebuild();
    });
}

// Climbs from the open popup through its parents and answers only if it meets content_. The lane
// role menu, a child of the lane inputs, is found this way. The choosers are children of the bar
// itself, so they do not hold a rebuild back and are not destroyed by one.
QWidget* SessionBar::openContentMenu() const {
    QWidget* popup = QApplication::activePopupWidget();
    for (QWidget* w = popup; w && content_; w = w->parentWidget()) {
        if (w == content_) return popup;
    }
    return nullptr;
}

std::vector<ModelEntry> SessionBar::models() const { return M::models(*session_); }

void SessionBar::paintEvent(QPaintEvent*) {
    // In the composer the card around the bar supplies the background; elsewhere the bar fills its
    // own and draws a one-pixel line along its bottom edge.
    if (composer_) return;
    QPainter p(this);
    p.fillRect(rect(), tokenColor(P::TokenName::canvas));
    p.fillRect(QRectF(0, height() - 1, width(), 1), tokenColor(P::TokenName::border));
}

// Replaces the content in a fixed order: note where the focus is, take the old content out, build
// the new one, then give the focus back. It does not go through the timer, so callers must not be
// inside a handler of the content.
void SessionBar::rebuild() {
    // A control that goes with the keyboard focus hands it to its successor of the same name,
    // or to the pane shown: hiding it must not pass the focus along the window's chain (into
    // the sidebar's filter, say).
    std::optional<QString> refocus;
    // While another window (Settings) has the keys, the control this window gives them back to.
    QWidget* focused = QApplication::focusWidget();
    // If the application's focus is in another window or nowhere, the window's own remembered
    // focus widget is used.
    if (!focused || focused->window() != window()) focused = window()->focusWidget();
    if (focused && content_ && content_->isAncestorOf(focused)) {
        // An empty name means the focus was in the content but under no named control; no value at
        // all means it was elsewhere and must be left alone.
        refocus = QString();
        // Finds the nearest named control from the focused one upwards. For the editor inside the
        // lane's reference field that can be "laneRef", and a focused model chip gives
        // "chip.model".
        for (QWidget* w = focused; w != content_; w = w->parentWidget()) {
            if (!w->objectName().isEmpty()) {
                refocus = w->objectName();
                break;
            }
        }
        // Dropped before the content is hidden, since Qt passes the focus of a hidden widget on to
        // the next one in the chain.
        focused->clearFocus();
    }
    if (content_) {
        // Out of the tree at once; deleted later, since a button inside may be what asked.
        content_->hide();
        content_->setParent(nullptr);
        content_->deleteLater();
    }
    const double z = tolvane::z();
    const SessionLaunch& s = *session_;
    // A single line is shown only outside the composer, once the session is submitted, and until
    // the user expands it.
    const bool folded = !composer_ && s.submitted && !s.expanded;
    content_ = new QWidget(this);
    auto* rows = new QVBoxLayout(content_);
    const int pad = folded ? 0 : int(6 * z);
    rows->setContentsMargins(0, pad, 0, pad);
    rows->setSpacing(int(6 * z));
    rows->addWidget(folded ? foldedLine() : chipRow());
    if (!folded && !s.busy) {
        // The line is left out when the host's mode is "ask". A host whose permissions are known
        // but name no mode does get one, with the label made for a missing mode.
        if (const auto permissions = store_.permissions(s.state.host); permissions && permissions->mode != "ask") {
            const std::optional<std::string_view> mode =
                permissions->mode ? std::optional<std::string_view>(*permissions->mode) : std::nullopt;
            auto* line =
                new TText(PermissionMark::label(mode), TType::caption,
                          permissions->mode == "unattended" ? P::TokenName::warnFg : P::TokenName::text3, 1, content_);
            line->setContentsMargins(int(20 * z), 0, int(20 * z), 0);
            rows->addWidget(line);
        }
    }
    // status gives null when there is nothing to tell, and then no row is added.
    if (QWidget* line = status()) rows->addWidget(line);
    if (s.laneOpen) rows->addWidget(laneInputs());
    column_->addWidget(content_);
    // The overlay is not part of the content, so it survives the swap and is brought in line with
    // the launch here.
    showPreview();
    if (refocus) {
        // The new widgets carry the same object names as the old, so the name finds the successor.
        // A control that no longer exists gives null.
        QWidget* again = refocus->isEmpty() ? nullptr : content_->findChild<QWidget*>(*refocus);
        // The named control, or the first thing in it that takes the keyboard (a field's editor).
        if (again && again->focusPolicy() == Qt::NoFocus) {
            QWidget* inner = nullptr;
            for (QWidget* child : again->findChildren<QWidget*>()) {
                // Takes the first child that Tab can reach, as the named container refuses the
                // focus itself.
                if (child->focusPolicy() & Qt::TabFocus) {
                    inner = child;
                    break;
                }
            }
            again = inner;
        }
        // A control that is missing or now disabled, such as a chip that may no longer be edited,
        // cannot take the keys; the notification then offers them to the pane shown.
        if (again && again->isEnabled()) again->setFocus(Qt::OtherFocusReason);
        else ShellNotifications::shared().postFocusTerminal();
    }
}

QWidget* SessionBar::foldedLine() {
    const double z = tolvane::z();
    auto* line = new QWidget(content_);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(int(12 * z), 0, int(12 * z), 0);
    row->setSpacing(int(8 * z));
    row->addWidget(new TText(q(M::foldedSummary(*session_)), TType::caption, P::TokenName::text3, 1, line));
    row->addStretch(1);
    row->addWidget(new TButton(
        QStringLiteral("Session"),
        TButton::Options{.kind = TButtonKind::quiet,
                         .size = TButtonSize::sm,
                         .help = QStringLiteral("Show session details and model controls")},
        [this] {
            // The handler does not rebuild by itself; the redraw comes through the changed signals
            // connected in the constructor, after this click has ended.
            session_->expanded = true;
            store_.touchLaunch(session_);
        },
        line));
    return line;
}

namespace {

// The chips' line asks for the width of all its chips: a scroll area's own hint is capped, and
// the composer that places the bar would then squeeze the chips to fit other buttons.
class ChipStrip : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    QSize sizeHint() const override {
        const QSize line = widget() ? widget()->sizeHint() : QSize();
        return {line.width() + 2 * frameWidth(), line.height() + 2 * frameWidth()};
    }
};

}  // namespace

QWidget* SessionBar::chipRow() {
    const double z = tolvane::z();
    auto* strip = new ChipStrip(content_);
    // No stop of its own (it has no bar to scroll by keys): Tab goes to its chips, and the strip
    // scrolls to the one reached. A reader still hears what the strip holds.
    strip->setFocusPolicy(Qt::NoFocus);
    strip->setAccessibleName(QStringLiteral("Session options"));
    strip->setFrameShape(QFrame::NoFrame);
    strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setWidgetResizable(true);
    strip->viewport()->setAutoFillBackground(false);
    auto* line = new QWidget(strip);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(int(12 * z), 0, int(12 * z), 0);
    row->setSpacing(int(4 * z));
    // Chips that may not be edited are still shown with their value, only disabled.
    const auto editable = M::editableChips(*session_);
    for (const auto& id : M::chipIDs) {
        const bool canEdit = std::find(editable.begin(), editable.end(), id) != editable.end();
        // The model chip alone gets a structured display besides its name; the others show a plain
        // value.
        const auto display = id == "model" ? std::optional(M::modelDisplay(*session_)) : std::nullopt;
        auto* chip = new SessionChip(
            display ? display->name : q(M::chipValue(*session_, id, store_)), canEdit, chipHelp(id), display,
            [this, id] { openChooser(id); }, line);
        // The name is relied on twice: openChooser places its menu under the chip it finds by it,
        // and rebuild returns the focus by it.
        chip->setObjectName(q("chip." + id));
        chip->setEnabled(canEdit);
        // Long folder and model names would push the other chips out of sight, so these two are
        // capped, in zoomed pixels: 116 at a zoom of 1.25 is 145.
        if (id == "folder") chip->setMaximumWidth(int(116 * z));
        if (id == "model") chip->setMaximumWidth(int(160 * z));
        row->addWidget(chip);
    }
    // The button that folds the bar appears under the same conditions in which rebuild can fold
    // it, so it is absent where it would do nothing.
    if (!composer_ && session_->submitted) {
        row->addWidget(new TIconButton(
            Glyph::chevronDown, TIconButton::Options{.size = TButtonSize::sm},
            QStringLiteral("Collapse session details"),
            [this] {
                session_->expanded = false;
                store_.touchLaunch(session_);
            },
            line));
    }
    row->addStretch(1);
    strip->setWidget(line);
    // Has to follow setWidget, which switches the automatic background on.
    line->setAutoFillBackground(false);
    // With the vertical scroll bar off, a strip lower than its chips would cut them, so it takes
    // the line's height exactly.
    strip->setFixedHeight(line->sizeHint().height());
    return strip;
}

// At most one state is shown, in this order: busy, then failure, then message. While a retry runs,
// the failure of the try before it is thus hidden behind the spinner.
QWidget* SessionBar::status() {
    const double z = tolvane::z();
    const SessionLaunch& s = *session_;
    if (s.busy) {
        auto* line = new QWidget(content_);
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(int(20 * z), 0, int(20 * z), 0);
        row->setSpacing(int(6 * z));
        row->addWidget(new TSpinner(10, P::TokenName::text3, false, line));
        row->addWidget(new TText(q(s.message), TType::caption, P::TokenName::text3, 1, line), 1);
        return line;
    }
    if (s.failure) return failureBlock(*s.failure);
    if (!s.message.empty()) {
        auto* text = new TText(q(s.message), TType::caption, P::TokenName::text2, 0, content_);
        text->setContentsMargins(int(20 * z), 0, int(20 * z), 0);
        return text;
    }
    return nullptr;
}

QWidget* SessionBar::failureBlock(const Envelope& failure) {
    const double z = tolvane::z();
    auto* block = new QWidget(content_);
    block->setObjectName(QStringLiteral("failure"));
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(int(20 * z), 0, int(20 * z), int(8 * z));
    column->setSpacing(int(8 * z));
    ErrorBlockContent content;
    // A reply without an error, or an error without a message, still needs a text.
    content.message = q(failure.error && failure.error->message ? *failure.error->message : "Could not start");
    if (auto hint = M::failureHint(failure)) content.hint = q(*hint);
    content.command = q("tolvane " + Shell::join(CLIArgs::full(session_->command, std::nullopt)));
    column->addWidget(new ErrorBlock(content, block));

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(int(8 * z));
    // Captures by reference because it is called only while this function runs; the actions handed
    // to it outlive the function and capture by value.
    auto button = [&](QString label, TButtonKind kind, QString help, std::function<void()> action) {
        auto* b = new TButton(label, TButton::Options{.kind = kind, .size = TButtonSize::sm, .help = help},
                              std::move(action), block);
        buttons->addWidget(b);
    };
    // Raising the limit is offered for this one error code, where the host had no room for another
    // session.
    if (failure.error && failure.error->code == "no_capacity") {
        button(QStringLiteral("Raise Limit\u2026"), TButtonKind::secondary,
               QStringLiteral("Open Settings \u203A Hosts to change how many sessions this host runs at once"), [this] {
                   store_.setSettingsTab("Hosts");
                   // The tab is chosen before the window opens, so Settings comes up on the right
                   // page.
                   store_.setSettingsOpen(true);
               });
    }
    // These buttons start the launch anew, so a session that was already submitted does not get
    // them. A failed model change on such a session shows just the error.
    if (!session_->submitted) {
        button(QStringLiteral("Retry"), TButtonKind::secondary, QStringLiteral("Retry this session"),
               [this] { store_.retrySession(session_, std::nullopt, std::nullopt); });
        // Offered only if the model helper finds another host to try.
        if (const auto host = M::retryHost(*session_, store_)) {
            button(QStringLiteral("Try ") + q(store_.label(*host)), TButtonKind::quiet,
                   QStringLiteral("Retry on another host"),
                   [this, host = *host] { store_.retrySession(session_, host, std::nullopt); });
        }
        // Unlike the other host, the other runtime is offered without a condition.
        const std::string runtime = M::retryRuntime(*session_);
        button(QStringLiteral("Try ") + q(runtimeDisplayName(runtime)), TButtonKind::quiet,
               QStringLiteral("Retry with another runtime"),
               [this, runtime] { store_.retrySession(session_, std::nullopt, runtime); });
    }
    buttons->addStretch(1);
    column->addLayout(buttons);
    return block;
}

QWidget* SessionBar::laneInputs() {
    const double z = tolvane::z();
    auto* box = new QWidget(content_);
    box->setObjectName(QStringLiteral("laneInputs"));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(int(20 * z), 0, int(20 * z), int(8 * z));
    row->setSpacing(int(8 * z));
    const auto roles = laneRoles(store_.framework());
    // Closes the inputs and keeps the role and reference in the state, so opening them again
    // brings back what was chosen. Done and Cancel share it.
    auto done = [this] {
        session_->laneOpen = false;
        store_.touchLaunch(session_);
        ShellNotifications::shared().postFocusTerminal();
    };
    // Without roles there is nothing to choose, so the row holds a note and a way back.
    if (roles.empty()) {
        row->addWidget(
            new TText(QStringLiteral("This framework has no lane roles."), TType::small, P::TokenName::text2, 1, box));
        row->addStretch(1);
        row->addWidget(new TButton(
            QStringLiteral("Done"),
            TButton::Options{
                .kind = TButtonKind::quiet, .size = TButtonSize::sm, .help = QStringLiteral("Return to the session")},
            done, box));
        return box;
    }
    const std::string role = session_->state.role;
    // Being a child of the box makes it part of the content, so openContentMenu finds it and a
    // rebuild waits until it closes.
    auto* roleMenu = new QMenu(box);
    auto* roleButton = new TButton(
        role.empty() ? QStringLiteral("Role") : q(role),
        TButton::Options{.kind = TButtonKind::secondary, .size = TButtonSize::sm},
        [roleMenu, box] {
            // The button is looked up by name at the click because it does not exist yet when this
            // handler is written.
            auto* b = box->findChild<QWidget*>(QStringLiteral("laneRole"));
            if (b) roleMenu->popup(b->mapToGlobal(QPoint(0, b->height())));
        },
        box);
    roleButton->setObjectName(QStringLiteral("laneRole"));
    std::vector<TMenuItem> items;
    for (const auto& r : roles) {
        // A role without a name is listed under the title "Role" and stores an empty string when
        // chosen.
        const std::string name = r.name.value_or("");
        items.push_back(TMenuItem{.id = q(name),
                                  .title = r.name ? q(name) : QStringLiteral("Role"),
                                  .subtitle = r.summary ? std::optional(q(*r.summary)) : std::nullopt,
                                  .checked = name == role,
                                  .action = [this, name] {
                                      session_->state.role = name;
                                      // The rebuild that follows puts the new role on the button
                                      // and its help text in the reference field.
                                      store_.touchLaunch(session_);
                                  }});
    }
    PanelMenuItems::fill(roleMenu, items);
    row->addWidget(roleButton);
    QString placeholder = QStringLiteral("Reference");
    // The field's hint comes from the chosen role if that role describes its reference; otherwise
    // the plain word stays.
    for (const auto& r : roles) {
        if (r.name == role && r.ref && r.ref->help) placeholder = q(*r.ref->help);
    }
    auto* ref = new TField(TField::Options{.placeholder = placeholder, .mono = true}, box);
    ref->setObjectName(QStringLiteral("laneRef"));
    // Filled before textChanged is connected, so showing the stored reference does not count as
    // typing.
    ref->setText(q(session_->state.ref));
    // Stores the keystroke without touchLaunch on purpose of order: no rebuild is asked for, so
    // the field keeps its caret while the user types.
    connect(ref, &TField::textChanged, this, [this](const QString& text) { session_->state.ref = text.toStdString(); });
    row->addWidget(ref, 1);
    auto* start = new TButton(
        QStringLiteral("Start lane"),
        TButton::Options{
            .kind = TButtonKind::primary, .size = TButtonSize::sm, .help = QStringLiteral("Start this framework lane")},
        [this] {
            // The lane's state is worked out first, from the launch as the user sees it, before
            // the flags below change.
            const CreateState next = M::laneState(*session_, store_.framework());
            session_->laneOpen = false;
            session_->frameworkDispatch = true;
            store_.touchLaunch(session_);
            // Passes copies of all it needs, because the rebuild asked for above removes this
            // button while the lane is still starting.
            startLane(QPointer<TolvaneStore>(&store_), session_, next);
        },
        box);
    start->setEnabled(M::validLane(*session_, store_.framework()) && !session_->busy);
    // Typing causes no rebuild, so the button is checked again at each keystroke. The connection
    // that stores the reference was made earlier, and Qt runs slots in the order they were
    // connected, so validLane sees the new text.
    connect(ref, &TField::textChanged, start,
            [this, start] { start->setEnabled(M::validLane(*session_, store_.framework()) && !session_->busy); });
    row->addWidget(start);
    row->addWidget(new TButton(
        QStringLiteral("Cancel"),
        TButton::Options{
            .kind = TButtonKind::quiet, .size = TButtonSize::sm, .help = QStringLiteral("Cancel lane choices")},
        done, box));
    return box;
}

// ---- Choosers ----

void SessionBar::openChooser(const std::string& chip) {
    // The choosers edit these copies, not the launch. A chooser closed without confirming changes
    // nothing, and the next one starts from the launch's values again.
    folder_ = session_->state.cwd;
    model_ = session_->state.model;
    // For a submitted session the controls start from what the unit runs now, if the store knows
    // it, and otherwise from the launch's own model.
    if (session_->submitted && session_->target) {
        if (auto running = runningModel(store_, *session_)) model_ = *running;
    }
    chooser_ = chip;
    // Outlasts the chooser, so the chords for the next and previous chip go on from the one last
    // opened.
    lastChooser_ = chip;
    if (PanelSelection::keysDebuggedNow()) log_("Tolvane keys: session chip " + chip);
    if (menu_) menu_->close();
    QMenu* menu = chooserContent(chip);
    menu_ = menu;
    connect(menu, &QMenu::aboutToHide, this, [this, menu] {
        if (menu_ == menu) closed();
        // Deleted later because the menu is still at work when it sends this signal, and the
        // action of the chosen item may run after it.
        menu->deleteLater();
    });
    // A folded bar has no chips. When cycle has just expanded it, the rebuild still waits for the
    // event loop, so no anchor is found and the menu opens at the bar's lower left corner.
    QWidget* anchor = findChild<QWidget*>(q("chip." + chip));
    const QPoint at = anchor ? anchor->mapToGlobal(QPoint(0, anchor->height())) : mapToGlobal(QPoint(0, height()));
    menu->popup(at);
}

// Acts once per chooser. Picking the item that is already checked gets here twice, from the menu's
// hiding and from the item's action; the second call finds chooser_ empty and does not move the
// focus again.
void SessionBar::closed() {
    if (!chooser_) return;
    chooser_.reset();
    session_->previewPopover = false;
    ShellNotifications::shared().postFocusTerminal();
}

void SessionBar::cycle(int step) {
    // Every bar hears the notification, so hidden ones must ignore it, as must a bar that is busy
    // or has nothing to edit.
    if (session_->busy || M::editableChips(*session_).empty() || !isVisible()) return;
    session_->expanded = true;
    // Counts from the open chooser if there is one and otherwise from the last one opened.
    const auto next = M::cycled(*session_, chooser_ ? chooser_ : lastChooser_, step);
    store_.touchLaunch(session_);
    if (next) openChooser(*next);
}

// Makes a new menu for one chip. Kind, runtime and host are plain lists that apply at a click; the
// folder and the model need input, so they get a panel with a button to confirm.
QMenu* SessionBar::chooserContent(const std::string& chip) {
    auto* menu = new QMenu(this);
    const CreateState& s = session_->state;
    if (chip == "kind") {
        PanelMenuItems::fill(menu, choices(kinds, s.kind,
                                           [](CreateState& n, const std::string& v) {
                                               // Role, reference, runtime and model were chosen for
                                               // the old kind, so they are cleared with it; host
                                               // and folder stay.
                                               n.kind = v;
                                               n.role.clear();
                                               n.ref.clear();
                                               n.runtime.clear();
                                               n.model = {};
                                           },
                                           {}));
    } else if (chip == "runtime") {
        PanelMenuItems::fill(menu, runtimeItems());
    } else if (chip == "host") {
        std::vector<std::pair<std::string, std::string>> hosts;
        for (const auto& id : store_.hosts()) hosts.emplace_back(id, store_.label(id));
        PanelMenuItems::fill(menu, choices(hosts, s.host,
                                           [](CreateState& n, const std::string& v) {
                                               // Runtimes and models can differ between hosts, so
                                               // both fall back to empty.
                                               n.host = v;
                                               n.runtime.clear();
                                               n.model = {};
                                           },
                                           {}));
    } else {
        // Any chip not named above comes here, and all but the folder get the model controls.
        auto* body = new QWidget(menu);
        auto* column = new QVBoxLayout(body);
        column->setContentsMargins(12, 12, 12, 12);
        if (chip == "folder") {
            body->setFixedWidth(300);
            auto* field = new TField(
                TField::Options{.label = QStringLiteral("Folder"), .placeholder = QStringLiteral("~"), .mono = true},
                body);
            field->setText(q(folder_));
            // What is typed is kept on the bar, where useFolder reads it whichever way it is
            // confirmed.
            connect(field, &TField::textChanged, this, [this](const QString& t) { folder_ = t.toStdString(); });
            // Return in the field and the button share this. The state is copied and completed
            // first, then the menu closes, then change decides what the new folder means for the
            // session.
            auto useFolder = [this] {
                CreateState next = session_->state;
                next.cwd = folder_;
                if (menu_) menu_->close();
                change(std::move(next));
            };
            connect(field->lineEdit(), &QLineEdit::returnPressed, this, useFolder);
            column->addWidget(field);
            for (const auto& recent : RecentFolders::list(s.host, store_.sessionPreferences())) {
                // A remembered folder that the store does not allow on this host is left out of
                // the list.
                if (!store_.folderAllowed(recent, s.host)) continue;
                auto* b = new TButton(
                    q(FileEntry::abbreviated(recent)),
                    TButton::Options{.kind = TButtonKind::quiet, .size = TButtonSize::sm, .help = q(recent)},
                    [this, recent] {
                        // Uses the clicked folder and ignores what was typed in the field.
                        CreateState next = session_->state;
                        next.cwd = recent;
                        if (menu_) menu_->close();
                        change(std::move(next));
                    },
                    body);
                column->addWidget(b, 0, Qt::AlignLeft);
            }
            column->addWidget(
                new TButton(QStringLiteral("Use folder"),
                            TButton::Options{.kind = TButtonKind::primary,
                                             .size = TButtonSize::sm,
                                             .help = QStringLiteral("Replace the fresh session in this folder")},
                            useFolder, body),
                0, Qt::AlignLeft);
        } else {
            body->setFixedWidth(320);
            const bool submitted = session_->submitted;
            // An empty choice means different things: a running session keeps what it has, a draft
            // takes the default.
            const QString keep = submitted ? QStringLiteral("Keep current") : QStringLiteral("Default");
            auto* controls = new ModelControls(
                model_,
                ModelControls::Options{.models = models(), .runtime = session_->state.runtime, .defaultLabel = keep},
                body);
            controls->setObjectName(QStringLiteral("modelControls"));
            // Every edit is copied to the bar at once, so saveModel can close the menu before it
            // reads the choice.
            connect(controls, &ModelControls::edited, this, [this, controls] { model_ = controls->selection(); });
            column->addWidget(controls);
            // When to apply a change is a question only for a session that already runs, so a
            // draft gets no timing menu.
            if (submitted) {
                std::vector<TMenuItem> items;
                for (const auto& [value, title] : applyTimings) {
                    items.push_back(TMenuItem{
                        .id = q(value), .title = q(title), .checked = value == apply_, .action = [this, value] {
                            // Kept on the bar, so the timing chosen is checked again the next time
                            // the model chooser is opened.
                            apply_ = value;
                        }});
                }
                auto* timing = new QMenu(body);
                PanelMenuItems::fill(timing, items);
                // Starts with the raw value, which stays as the text if no entry of the table
                // matches.
                QString shown = q(apply_);
                for (const auto& [value, title] : applyTimings) {
                    if (value == apply_) shown = q(title);
                }
                auto* popup = new TButton(
                    shown, TButton::Options{.kind = TButtonKind::secondary, .size = TButtonSize::md},
                    [timing, body] {
                        // Found by name because the button is being made as this handler is passed
                        // to it.
                        auto* b = body->findChild<QWidget*>(QStringLiteral("applyTiming"));
                        if (b) timing->popup(b->mapToGlobal(QPoint(0, b->height())));
                    },
                    body);
                popup->setObjectName(QStringLiteral("applyTiming"));
                popup->setMaximumWidth(240);
                column->addWidget(popup, 0, Qt::AlignLeft);
                column->addWidget(new TText(QStringLiteral("Model and effort restart the same conversation. Context "
                                                           "applies as reported by the CLI."),
                                            TType::caption, P::TokenName::text3, 0, body));
            }
            column->addWidget(new TButton(
                                  QStringLiteral("Apply"),
                                  TButton::Options{.kind = TButtonKind::primary,
                                                   .size = TButtonSize::sm,
                                                   .help = QStringLiteral("Apply model, effort and context")},
                                  [this] { saveModel(); }, body),
                              0, Qt::AlignLeft);
        }
        PanelMenuItems::addPanel(menu, body);
    }
    return menu;
}

// Turns value and title pairs into menu items that each change one setting. With host "a" and
// runtime "codex" in the state, choosing "b" copies the state, lets mutate set the host and clear
// the runtime and model, and passes the copy to change. The launch itself is not written here.
std::vector<TMenuItem> SessionBar::choices(const std::vector<std::pair<std::string, std::string>>& entries,
                                           const std::string& selected,
                                           std::function<void(CreateState&, const std::string&)> mutate,
                                           std::function<std::optional<QString>(const std::string&)> subtitle) {
    std::vector<TMenuItem> items;
    for (const auto& [value, title] : entries) {
        TMenuItem item{.id = q(value), .title = q(title), .checked = value == selected};
        // Callers without subtitles pass an empty function, which must not be called.
        if (subtitle) item.subtitle = subtitle(value);
        item.action = [this, value, selected, mutate] {
            // Choosing the checked value only closes the chooser, so it cannot replace a running
            // session with an equal one.
            if (value == selected) return closed();
            // Copied at the click and not when the menu was made, so settings changed in between
            // are kept.
            CreateState next = session_->state;
            mutate(next, value);
            change(std::move(next));
        };
        items.push_back(std::move(item));
    }
    return items;
}

std::vector<TMenuItem> SessionBar::runtimeItems() {
    auto notInstalled = [this](const std::string& runtime) -> std::optional<QString> {
        // The roster may lack its hosts altogether; an empty list then stands in and no runtime
        // gets a note.
        for (const auto& entry : session_->roster.hosts.value_or(std::vector<HostRoster>{})) {
            if (entry.id != session_->state.host || !entry.runtimes) continue;
            const auto it = entry.runtimes->find(runtime);
            // The note needs an explicit false. A runtime the roster does not list, or lists
            // without saying, is shown without one, and a noted runtime can still be chosen.
            if (it != entry.runtimes->end() && it->second.installed == false) {
                return QStringLiteral("Not installed on this host");
            }
        }
        return std::nullopt;
    };
    return choices(
        runtimes, session_->state.runtime,
        [](CreateState& n, const std::string& v) {
            n.runtime = v;
            // A model belongs to its runtime, so the old one is not carried over.
            n.model = {};
        },
        notInstalled);
}

// ---- Runtime menu as an overlay ----

SessionBar::~SessionBar() { delete overlay_.data(); }

// The overlay is not a child of the bar: it reaches below the bar's bottom edge, so it lives
// on the window and follows the bar's position there.
void SessionBar::showPreview() {
    // Brings the overlay in line with the launch's flag: removed when it is off, moved when it is
    // on and the overlay exists, otherwise built. The deletion is put off because one of the
    // overlay's own rows may be what cleared the flag.
    if (!session_->previewPopover) {
        if (overlay_) overlay_->deleteLater();
        overlay_.clear();
        return;
    }
    if (overlay_) return placePreview();
    const double z = tolvane::z();
    auto* card = new OutlinedBox(8, P::TokenName::raised, P::TokenName::borderStrong, window());
    card->setObjectName(QStringLiteral("runtimePreview"));
    auto* rows = new QVBoxLayout(card);
    const int pad = int(std::lround(6 * z));
    rows->setContentsMargins(pad, pad, pad, pad);
    rows->setSpacing(0);
    const QString selected = q(session_->state.runtime);
    for (TMenuItem& item : runtimeItems()) {
        const bool isSelected = item.id == selected;
        // Copied out before the item is moved into the row, which would leave nothing to call.
        auto action = item.action;
        // The action can change the session so that this bar is removed, so the pointer is tested
        // before the bar is used again.
        QPointer<SessionBar> self(this);
        rows->addWidget(new TMenuRow(std::move(item), isSelected, [action, self] {
            if (action) action();
            if (self) self->previewClosed();
        }));
    }
    // The size is settled before the card is placed, since placePreview calculates with it.
    card->setFixedWidth(210);
    card->setFixedHeight(card->sizeHint().height());
    // Stored first, because placePreview does nothing without it.
    overlay_ = card;
    placePreview();
    card->show();
}

void SessionBar::placePreview() {
    if (!overlay_) return;
    QWidget* host = overlay_->parentWidget();
    // The overlay's parent must contain the bar, or the bar's position cannot be mapped into it.
    if (host != this && !(host && host->isAncestorOf(this))) {
        host = window();  // the bar moved to another window
        overlay_->setParent(host);
        // setParent hides a widget, so it has to be shown again.
        overlay_->show();
    }
    // Take a window 800 by 600 with the bar at 300, 540 and a card 210 by 120. The corner maps to
    // 430, 576; the card would end at 696, below the window, so it goes above the bar at 540 - 120
    // - 4 = 416.
    QPoint corner = host != this ? mapTo(host, QPoint(130, 36)) : QPoint(130, 36);
    // A bar near the window's bottom (the composer's) opens the menu upwards, above the bar,
    // rather than cutting it at the edge.
    if (host != this && corner.y() + overlay_->height() > host->height())
        corner.setY(std::max(0, mapTo(host, QPoint(0, 0)).y() - overlay_->height() - 4));
    // Keeps the card within the window's sides. The inner max holds the upper bound at 0 or more,
    // as std::clamp requires: in a window 180 wide the 210 card gives -30, taken as 0, and stands
    // at the left edge.
    corner.setX(std::clamp(corner.x(), 0, std::max(0, host->width() - overlay_->width())));
    overlay_->move(corner);
    // Widgets added to the window since would otherwise cover it.
    overlay_->raise();
}

// Runs after a row's action. If the action led to change, the flag is already off and only the
// focus is handed back; if the flag is still on, it is cleared and announced here so that the
// overlay goes.
void SessionBar::previewClosed() {
    chooser_.reset();
    if (session_->previewPopover) {
        session_->previewPopover = false;
        store_.touchLaunch(session_);
    }
    ShellNotifications::shared().postFocusTerminal();
}

void SessionBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The overlay hangs on the window, so no layout moves it along with the bar; this and
    // moveEvent do.
    placePreview();
}

void SessionBar::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    placePreview();
}

void SessionBar::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A bar can be built before it is put into its window; by the time it is shown, window() gives
    // the one the overlay belongs on.
    showPreview();
}

// Takes the complete wanted state and decides what it means: nothing, an edit of the draft, or a
// replacement of the session. The choosers for every chip end here, apart from the model of a
// submitted session.
void SessionBar::change(CreateState next) {
    chooser_.reset();
    session_->previewPopover = false;
    const CreateState& old = session_->state;
    // The runtime is marked to be remembered only when it was changed by itself. Going from
    // "claude" to "codex" sets the mark; a new host or kind, which also empties the runtime,
    // clears it; a new folder leaves it as it was.
    if (next.host != old.host || next.kind != old.kind) {
        session_->rememberRuntime = false;
    } else if (next.runtime != old.runtime) {
        session_->rememberRuntime = true;
    }
    // Confirming the values already set must not replace a session, so only the focus goes back.
    if (next.kind == old.kind && next.host == old.host && next.runtime == old.runtime && next.cwd == old.cwd &&
        next.model == old.model) {
        ShellNotifications::shared().postFocusTerminal();
        return;
    }
    // A session that has a target exists already and cannot be edited like a draft, so it is
    // replaced in the background and this returns at once.
    if (session_->target) {
        replaceLater(QPointer<TolvaneStore>(&store_), session_, std::move(next));
        return;
    }
    store_.editDraft(session_, std::move(next));
    ShellNotifications::shared().postFocusTerminal();
}

// Closing the menu first is possible because the choice is held in model_ and apply_ on the bar,
// not in the menu's widgets.
void SessionBar::saveModel() {
    if (menu_) menu_->close();
    chooser_.reset();
    // A draft has nothing running to alter, so its model is just another change of state and the
    // timing plays no part.
    if (!session_->submitted) {
        CreateState next = session_->state;
        next.model = model_;
        change(std::move(next));
        return;
    }
    // Submitted but without a target there is no unit to send the command to.
    if (!session_->target) return;
    // The difference is taken against what the unit really runs and not against the launch's
    // state, which may be older. An unknown unit is compared as an empty selection.
    const ModelSelection previous = runningModel(store_, *session_).value_or(ModelSelection{});
    const auto flags = model_.changedFlags(previous);
    // Nothing differs, so no command is run and the conversation is not restarted.
    if (flags.empty()) {
        ShellNotifications::shared().postFocusTerminal();
        return;
    }
    std::vector<std::pair<std::string, std::string>> pairs;
    // The flags come as one flat list of names and values: a, 1, b, 2 becomes (a, 1) and (b, 2).
    // Testing i + 1 leaves out a last name without a value and avoids reading past the end.
    for (size_t i = 0; i + 1 < flags.size(); i += 2) pairs.emplace_back(flags[i], flags[i + 1]);
    auto line = CLICommands::set(session_->target->target, pairs, apply_);
    // A command that could not be put together is shown like a failed run, though nothing was sent
    // to the host.
    if (!line) {
        session_->failure = line.error();
        store_.touchLaunch(session_);
        return;
    }
    // The launch's state is not touched yet; setModel stores the new model once the reply says it
    // worked.
    setModel(QPointer<TolvaneStore>(&store_), session_, *line, session_->target->host, model_);
}

}  // namespace tolvane

#include "moc_SessionBar.cpp"
