/*
 * Connects one terminal view to the rest of the app. The constructor fills the surface options
 * with either a fixture session or an attach command, builds the view from them, and places a
 * scrollbar beside it and the tmux question bar below. The end of an attach is learned by polling:
 * the attach line is given a sentinel path, and a timer looks for that file. The view reports back
 * through the delegate methods, which pass the news to the scrollbar, the bar or the option
 * callbacks. Its key events go through eventFilter first, so the app's own chords are taken before
 * the terminal sees them.
 */
#include "Tolvane/Terminal/TerminalHost.h"

#include <stdlib.h>

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QSignalBlocker>
#include <QUuid>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>
#include <limits>

#include "QuorrelTerminal/TerminalController.h"
#include "QuorrelTerminal/TerminalFileStaging.h"
#include "Tolvane/Bridge/Shell.h"
#include "Tolvane/DesignSystem/ThemeState.h"
#include "Tolvane/Keyboard/ShellNotifications.h"
#include "Tolvane/Sidebar/SidebarList.h"
#include "Tolvane/Terminal/TmuxQuestionBar.h"
#include "Tolvane/Terminal/TolvaneTerminal.h"

namespace tolvane {

namespace {

using quorrel::view::TerminalClipboardRequestKind;

// The sentinel lives in the app's private per-user folder; when that folder is refused (not
// ours, open to others), in a fresh private folder of its own, never in a shared one.
std::string sentinelPath(std::filesystem::path& madeFolder) {
    using quorrel::view::TerminalFileStaging;
    std::filesystem::path folder;
    if (const auto ready =
            TerminalFileStaging::ensurePrivate(quorrel::view::TerminalController::managedConfigDirectory()))
        folder = *ready;
    else {
        std::error_code ec;
        std::filesystem::path tmp = std::filesystem::temp_directory_path(ec);
        if (ec) tmp = "/tmp";
        // mkdtemp replaces the X characters in place and creates the folder, so the pattern has to
        // be a writable string and afterwards holds the real path.
        std::string pattern = (tmp / "tolvane-term-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) return {};  // no private folder: no sentinel
        folder = madeFolder = pattern;
    }
    // A fresh name for each host, so no terminal mistakes another's end for its own. Only the path
    // is made here; the file itself must not exist yet, because its mere presence means the attach
    // has ended.
    const std::string name =
        "tolvane-term-" + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
    return (folder / name).string();
}

// A carriage return counts as well as a line feed, since either one can submit a line.
bool hasLineBreak(const QString& text) { return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')); }

}  // namespace

// sentinelPath may write to sentinelFolder_ while sentinel_ is being initialised, so
// sentinelFolder_ must stay declared before sentinel_ in the class. The parameter is moved from
// here, so the body reads options_ and not options.
TerminalHost::TerminalHost(TerminalHostOptions options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), sentinel_(sentinelPath(sentinelFolder_)) {
    // Every terminal runs its own core app; the first one points the core at its resources.
    auto controller = TolvaneTerminal::controller(options_.fontSize);
    quorrel::view::TerminalSurfaceOptions surface;
    if (options_.mock) {
        // In fixture mode commandLine_ stays empty and the exit timer is never started, so nothing
        // here polls for an end.
        mockSession_ = std::make_shared<quorrel::view::InMemoryTerminalSession>(options_.fixtureInput, nullptr, false);
        surface.inMemorySession = mockSession_;
    } else {
        surface.workingDirectory = Shell::homeDirectory();
        surface.environment = {
            {"TERM", TolvaneTerminal::childTerm()}, {"COLORTERM", "truecolor"}, {"TOLVANE_CLIENT", "app"}};
        commandLine_ = TolvaneTerminal::attachLine(options_.term, options_.cli, sentinel_);
        surface.command = commandLine_;
        surface.waitAfterCommand = true;
        exitTimer_.setInterval(1000);
        connect(&exitTimer_, &QTimer::timeout, this, &TerminalHost::checkExit);
        exitTimer_.start();
    }
    // The controller was created with this size, so recording it makes a later setFontSize with
    // the same value do nothing.
    appliedFontSize_ = options_.fontSize;
    appliedThemeRevision_ = ThemeState::shared().revision();
    view_ = new TolvaneQuorrelView(std::move(surface), std::move(controller), this);
    view_->setDelegate(this);
    view_->onDropFiles = options_.onDrop;
    view_->onSubmit = options_.onSubmit;
    view_->installEventFilter(this);
    // Beside the view, never over it, so it hides no column; its place is kept while it is
    // hidden, so the grid keeps its width when scrollback first appears.
    scrollBar_ = new QScrollBar(Qt::Vertical, this);
    QSizePolicy keep = scrollBar_->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    scrollBar_->setSizePolicy(keep);
    scrollBar_->hide();
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(view_, 1);
    row->addWidget(scrollBar_);
    // Under the terminal, never over it: the rows above keep their place when it comes.
    tmuxBar_ = new TmuxQuestionBar(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(row, 1);
    layout->addWidget(tmuxBar_);
    // Public and looked up at the moment of the answer, so a caller can replace it after
    // construction and the bar will use the replacement.
    answerTmuxQuestion = [this](std::uint64_t id, bool follow) { view_->answerTmuxQuestion(id, follow); };
    tmuxBar_->onAnswer = [this](std::uint64_t id, bool follow) {
        if (answerTmuxQuestion) answerTmuxQuestion(id, follow);
    };
    tmuxBar_->onReturnKeys = [this] { view_->setFocus(Qt::OtherFocusReason); };
    connect(scrollBar_, &QScrollBar::valueChanged, this,
            [this](int row) { view_->scrollToRow(static_cast<unsigned>(std::max(row, 0))); });

    if (mockSession_) {
        // The texts are worked out now and held with the session by the lambda. With this as the
        // context object, the call is dropped if the host is destroyed before the delay is over.
        QTimer::singleShot(100, this,
                           [session = mockSession_, texts = TolvaneTerminal::fixtureText(
                                                        options_.term, options_.freshRuntime, options_.underway)] {
                               for (const auto& t : texts) session->receive(QByteArray::fromStdString(t));
                           });
    }
    if (options_.autofocus) {
        // The zero timer fires only once control is back in the event loop, so the caller has had
        // time to put the host into its window before window() is asked who holds the keys.
        QPointer<TolvaneQuorrelView> view(view_);
        // Only from nothing or the list that chose it: a terminal made anew by a frame takes no
        // keys from a field, a sheet or a popup.
        QTimer::singleShot(0, view_, [view, own = options_.ownWindow] {
            if (view && (own || keysFreeForChosenPane(view->window()))) view->acquireProgrammaticFocus();
        });
    }
    // Only terminals of a unit listen to the app-wide focus and paste requests; a plain shell must
    // not receive text meant for a unit.
    if (!options_.term.isShell) {
        auto& center = ShellNotifications::shared();
        connect(&center, &ShellNotifications::tolvaneFocusTerminal, this,
                [this] { view_->acquireProgrammaticFocus(); });
        connect(&center, &ShellNotifications::tolvanePasteTerminal, this, [this](const QString& text) {
            // Pasted text with a line break counts as a submit: "ls" is only pasted, while "ls"
            // followed by a newline calls onSubmit first and is then pasted.
            if (hasLineBreak(text) && view_->onSubmit) view_->onSubmit();
            view_->paste(text);
        });
    }
}

// The view is a child widget, so Qt deletes it in the base destructor, after the members of this
// class are gone. Its callbacks and delegate are therefore cleared here, or it could call into a
// half destroyed host. sentinelFolder_ is empty unless a folder was made for this host alone, so
// remove_all never reaches the app's shared per-user folder.
TerminalHost::~TerminalHost() {
    exitTimer_.stop();
    std::error_code ignored;
    if (!sentinel_.empty()) std::filesystem::remove(sentinel_, ignored);
    if (!sentinelFolder_.empty()) std::filesystem::remove_all(sentinelFolder_, ignored);
    view_->onDropFiles = nullptr;
    view_->onSubmit = nullptr;
    view_->setDelegate(nullptr);
    view_->setController(nullptr);
}

void TerminalHost::checkExit() {
    std::error_code ignored;
    // A failed lookup reads as "not there yet", so the next tick simply tries again.
    if (sentinel_.empty() || !std::filesystem::exists(sentinel_, ignored)) return;
    // Stopped before the callback, so later ticks do not report the same end again.
    exitTimer_.stop();
    if (options_.onEnded) options_.onEnded();
}

void TerminalHost::setFontSize(double points) {
    if (points == appliedFontSize_) return;
    appliedFontSize_ = points;
    if (auto* c = view_->controller())
        c->setTerminalConfiguration(quorrel::view::TerminalConfiguration().fontSize(static_cast<float>(points)));
}

void TerminalHost::setThemeRevision(int revision) {
    if (revision == appliedThemeRevision_) return;
    appliedThemeRevision_ = revision;
    if (auto* c = view_->controller()) c->setTheme(TolvaneTerminal::theme());
}

void TerminalHost::terminalDidRequestClipboardConfirmation(
    std::shared_ptr<quorrel::view::TerminalClipboardConfirmationRequest> request) {
    request->respond(request->kind == TerminalClipboardRequestKind::paste);
}

void TerminalHost::terminalPasteFailed(const QString& reason) {
    if (options_.onPasteFailed) options_.onPasteFailed(reason);
}

// The range covers the rows that do not fit in the viewport. With total 1000, len 40 and offset
// 960, hidden is 960, the range 0 to 960, the page 40 and the value 960, which is the bottom. With
// total 30 and len 40 nothing is hidden and the bar goes away.
void TerminalHost::terminalDidUpdateScrollbar(const quorrel::view::TerminalScrollbar& bar) {
    // The terminal counts in 64 bits and QScrollBar in int, so every value is capped before its
    // cast.
    constexpr std::uint64_t limit = std::numeric_limits<int>::max();
    const std::uint64_t len = std::min(bar.len, limit);
    // The comparison comes first because the counts are unsigned: 30 minus 40 would wrap to a huge
    // number instead of going below zero.
    const std::uint64_t hidden = bar.total > bar.len ? std::min(bar.total - bar.len, limit) : 0;
    const QSignalBlocker quiet(scrollBar_);  // only the user's moves scroll the terminal
    scrollBar_->setRange(0, static_cast<int>(hidden));
    scrollBar_->setPageStep(static_cast<int>(std::max<std::uint64_t>(len, 1)));
    scrollBar_->setValue(static_cast<int>(std::min(bar.offset, hidden)));
    scrollBar_->setVisible(hidden > 0);
}

void TerminalHost::terminalDidAskTmuxQuestion(const quorrel::view::TerminalTmuxQuestion& question) {
    using State = quorrel::view::TerminalTmuxQuestion::State;
    switch (question.state) {
    case State::open: tmuxBar_->ask(question.id, question.holder); return;
    case State::closed: tmuxBar_->close(question.id); return;
    case State::tooLarge: tmuxBar_->refuse(question.id); return;
    }
}

// Installed on the view alone. Qt sends a ShortcutOverride before the KeyPress; accepting it
// claims the key for this widget, so it arrives as a KeyPress instead of triggering an app
// shortcut. The action itself therefore runs only on the KeyPress.
bool TerminalHost::eventFilter(QObject* watched, QEvent* event) {
    // Ctrl+Shift+C and Ctrl+Shift+V copy and paste (the app's Command chords in a terminal).
    if (watched != view_ || (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride))
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    // The question's chord is the bar's while it shows, the program's otherwise.
    if (tmuxBar_->isVisible() && TmuxQuestionBar::isChord(*key)) {
        if (event->type() == QEvent::KeyPress) tmuxBar_->takeKeys();
        event->accept();
        return true;
    }
    // The keypad flag is ignored, but the rest must match exactly: Ctrl+Shift+C copies, while
    // Ctrl+C or Ctrl+Shift+Alt+C goes on to the terminal.
    const auto mods = key->modifiers() & ~Qt::KeypadModifier;
    if (mods != (Qt::ControlModifier | Qt::ShiftModifier) || (key->key() != Qt::Key_C && key->key() != Qt::Key_V))
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }
    if (key->key() == Qt::Key_C) view_->copy();
    else view_->paste();
    return true;
}

}  // namespace tolvane

#include "moc_TerminalHost.cpp"
