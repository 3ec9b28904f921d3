/*
 * Shows the details of one lane: command line, elapsed time and log tail for a command lane, or a
 * height-limited result area above the chat for other lanes. start() raises generation_ and runs
 * task(), which clears old data and awaits load(); load() queries the command line tool and
 * rebuilds the content from the replies. After an await the generation is compared again, so a run
 * that has been replaced drops its answer. Store changes restart this only when the task key
 * differs, while unfinished command lanes are also polled.
 */
#include "Tolvane/Sidebar/LaneDetail.h"

#include <QDateTime>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "Tolvane/Bridge/CLI.h"
#include "Tolvane/DesignSystem/Controls/Links.h"
#include "Tolvane/DesignSystem/Controls/TButton.h"
#include "Tolvane/DesignSystem/Controls/TSettingsRow.h"
#include "Tolvane/DesignSystem/Controls/TText.h"
#include "Tolvane/DesignSystem/Painting.h"
#include "Tolvane/DesignSystem/Surfaces/StateBlock.h"
#include "Tolvane/DesignSystem/TType.h"
#include "Tolvane/DesignSystem/ZoomState.h"
#include "Tolvane/Sidebar/LaneDetailText.h"
#include "Tolvane/Sidebar/LaneResult.h"
#include "Tolvane/Sidebar/SheetParts.h"
#include "Tolvane/Store/TolvaneStore.h"
#include "Tolvane/Store/UnitRoles.h"

namespace tolvane {

namespace {

QString laneText(const std::string& text) { return QString::fromStdString(text); }

// Selectable text in a type style and colour token.
QLabel* laneLabel(const std::string& text, TType style, P::TokenName color, bool mono = false) {
    auto* label = new QLabel(laneText(text));
    label->setTextFormat(Qt::PlainText);  // the lane's own output and names, shown as written
    QFont f = font(style);
    if (mono) {
        f.setFamily(QStringLiteral("monospace"));
        f.setStyleHint(QFont::Monospace);
        f.setPointSizeF(12 * z());
    }
    label->setFont(f);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, tokenColor(color));
    label->setPalette(pal);
    // The scroll area around these labels has no horizontal bar, so long lines have to wrap to
    // stay readable.
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    return label;
}

// Spacing and padding are taken as given and cut to whole pixels, so zooming is left to the
// caller: 12 * z() at a zoom of 1.25 arrives as 15.
QVBoxLayout* laneColumn(QWidget* widget, double spacing, double padding) {
    auto* box = new QVBoxLayout(widget);
    const int pad = static_cast<int>(padding);
    box->setContentsMargins(pad, pad, pad, pad);
    box->setSpacing(static_cast<int>(spacing));
    box->setAlignment(Qt::AlignTop);
    return box;
}

// The result card's rounded surface with its strong outline.
class LaneCard : public QWidget {
public:
    LaneCard() { followLook(this); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect());
        // The fill comes first so that it does not cover the outline; both use radius 8 to share
        // the same corners.
        fillRounded(p, r, 8, tokenColor(P::TokenName::surface));
        paintStroked(p, r, 8, tokenColor(P::TokenName::borderStrong));
    }
};

// Seconds since the epoch with the milliseconds as a fraction, so 1500 ms is 1.5.
double wallClock() { return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0; }

}  // namespace

// Takes over chat: it is either placed in the layout, which makes it a child, or deleted when this
// is a command lane.
LaneDetail::LaneDetail(TermTarget term, Unit unit, TolvaneStore& store, QWidget* chat, QWidget* parent)
    : QWidget(parent),
      term_(std::move(term)),
      unit_(std::move(unit)),
      store_(&store),
      command_(UnitRoles::isCommand(unit_)),
      now_(wallClock) {
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, tokenColor(P::TokenName::canvas));
    setPalette(pal);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    scroll_ = new QScrollArea;
    scroll_->setAccessibleName(QStringLiteral("Lane details"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A command lane has no chat below it and takes the full height; the others leave the
    // remaining space to the chat.
    if (!command_) scroll_->setMaximumHeight(260);
    box->addWidget(scroll_, command_ ? 1 : 0);
    if (chat && !command_) {
        auto* divider = new QFrame;
        divider->setFrameShape(QFrame::HLine);
        box->addWidget(divider);
        box->addWidget(chat, 1);
    } else {
        delete chat;
    }
    // Single shot, because the next poll is armed only after the previous load has ended. A slow
    // reply therefore delays polling instead of letting loads overlap.
    pollTimer_.setSingleShot(true);
    pollTimer_.setInterval(2000);
    connect(&pollTimer_, &QTimer::timeout, this, &LaneDetail::poll);
    elapsedTimer_.setInterval(1000);
    connect(&elapsedTimer_, &QTimer::timeout, this, &LaneDetail::refreshElapsed);
    if (command_) elapsedTimer_.start();
    connect(&store, &TolvaneStore::changed, this, &LaneDetail::follow);
    // task() returns before its own rebuild while the chat is not visible, so the first content
    // has to be made here.
    rebuild();
    key_ = taskKey();
    start();
}

// Marks runs that are still waiting as outdated. Their QPointer to the pane turns null with its
// destruction, which is why they test it before reading any member.
LaneDetail::~LaneDetail() { ++generation_; }

void LaneDetail::setClock(std::function<double()> now) {
    now_ = std::move(now);
    refreshElapsed();
}

std::string LaneDetail::taskKey() const {
    return LaneDetailText::taskKey(term_, unit_, store_ && store_->chatVisible(), retry_);
}

// Keeps the last known unit when the store no longer has it. With an unchanged key only unit_ is
// updated, and a command lane's elapsed line picks that up at its next tick.
void LaneDetail::follow() {
    if (!store_) return;
    if (const Unit* unit = store_->unit(term_.host, term_.target)) unit_ = *unit;
    const std::string key = taskKey();
    if (key == key_) return;
    key_ = key;
    start();
}

// The new key is stored before starting, otherwise the next store change would see a difference
// and start a second load.
void LaneDetail::retry() {
    ++retry_;
    key_ = taskKey();
    start();
}

// Stops a poll still pending from the previous run; the raised generation makes that run's
// outstanding replies count as outdated.
void LaneDetail::start() {
    pollTimer_.stop();
    task(++generation_);
}

// Beyond the generation, the store must still show this very terminal, so replies for a lane the
// user has left are dropped.
bool LaneDetail::current(int generation) const {
    return generation == generation_ && store_ && store_->terminal() && store_->terminal()->id() == term_.id();
}

// Clears the previous run's data and rebuilds at once, so old output is not shown while the new
// load is under way. With the chat hidden it stops before that and leaves the content as it was.
QCoro::Task<void> LaneDetail::task(int generation) {
    if (!store_ || !store_->chatVisible()) co_return;
    detail_.reset();
    lines_.clear();
    failure_.reset();
    rebuild();
    // Records the state at the start of this run, since follow() may replace unit_ while the load
    // is awaited.
    startedFinished_ = LaneDetailText::finished(unit_);
    QPointer<LaneDetail> self(this);
    co_await load();
    // self must be tested first: the pane may have been destroyed during the await, and
    // generation_ is a member.
    if (!self || generation != generation_ || !store_) co_return;
    if (startedFinished_ || store_->mock() || !command_) co_return;
    pollTimer_.start();
}

// If the pane is no longer current, the timer is not armed again and polling ends until the next
// start().
void LaneDetail::poll() {
    const int generation = generation_;
    if (!store_ || !store_->chatVisible() || !current(generation)) return;
    QPointer<LaneDetail> self(this);
    // The lambda captures nothing on purpose. It is a temporary that is gone once the coroutine
    // first suspends, and captures would go with it, while parameters are copied into the
    // coroutine's own frame.
    [](QPointer<LaneDetail> pane, int gen) -> QCoro::Task<void> {
        co_await pane->load();
        if (pane && pane->generation_ == gen && pane->store_ && !pane->store_->mock()) pane->pollTimer_.start();
    }(self, generation);
}

// Runs show and, for a command lane, peek, then rebuilds once with both outcomes. The target is
// copied to a local so that it can be used across the awaits.
QCoro::Task<void> LaneDetail::load() {
    QPointer<LaneDetail> self(this);
    const int generation = generation_;
    const TermTarget term = term_;
    // Lane names come from the backend: one that looks like an option is refused.
    const auto show = CommandLine{"show"}.name(term.target).words();
    if (!show) {
        failure_ = show.error();
        failedCommand_ = {"show", term.target};
        rebuild();
        co_return;
    }
    const auto runner = store_->cli();
    const Envelope shown = co_await runner->run(*show, term.host);
    if (!self || !current(generation)) co_return;
    if (shown.ok.value_or(false)) {
        detail_ = shown.data;
        failure_.reset();
    } else {
        // detail_ is left alone here, so after a failed poll the last good values stay visible
        // beside the error.
        failure_ = shown;
        failedCommand_ = *show;
    }
    if (command_) {
        // Runs even when show failed. If peek succeeds, the log is fresh and the error of show
        // remains; if it fails too, its error replaces the earlier one.
        const std::vector<std::string> peek{"peek", term.target, "--lines", "200"};
        const Envelope peeked = co_await runner->run(peek, term.host);
        if (!self || !current(generation)) co_return;
        if (peeked.ok.value_or(false)) {
            lines_ = LaneDetailText::peekLines(peeked);
        } else {
            failure_ = peeked;
            failedCommand_ = peek;
        }
    }
    rebuild();
}

QString LaneDetail::elapsedLine() const {
    return laneText("Elapsed: " + LaneDetailText::elapsed(unit_, detail_, now_()) +
                    " · Exit: " + LaneDetailText::exit(unit_, detail_));
}

void LaneDetail::refreshElapsed() {
    // commandInfo() makes this label, so other lanes have nothing to update here.
    if (elapsed_) elapsed_->setText(elapsedLine());
}

// Throws the whole content away and builds it anew from the current members, so any pointer into
// the old content is invalid afterwards. It runs before the first reply too, when detail_ and
// lines_ are still empty.
void LaneDetail::rebuild() {
    delete content_;
    content_ = new QWidget;
    contentBox_ = laneColumn(content_, 12, 20 * z());
    auto* header = new QWidget;
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new TText(command_ ? QStringLiteral("Command lane") : QStringLiteral("Lane result"), TType::title,
                             P::TokenName::text));
    row->addStretch(1);
    // The button's action copies a weak store pointer and the id, so it does not depend on the
    // pane.
    QPointer<TolvaneStore> store = store_;
    const std::string id = term_.id();
    row->addWidget(new TButton(QStringLiteral("Open Terminal"),
                               TButton::Options{.kind = TButtonKind::link, .size = TButtonSize::sm}, [store, id] {
                                   if (store) store->setTerminalMode(id, true);
                               }));
    contentBox_->addWidget(header);
    if (command_) contentBox_->addWidget(commandInfo());
    if (LaneDetailText::finished(unit_)) contentBox_->addWidget(resultCard());
    if (failure_) {
        contentBox_->addWidget(SheetParts::errorBlock(*failure_, "Could not load lane details", failedCommand_,
                                                      term_.host, [this] { retry(); }));
    }
    if (command_) {
        contentBox_->addWidget(new TText(QStringLiteral("Live log tail"), TType::caption, P::TokenName::text2));
        std::string log;
        // The newline goes in front of each further line, so "a" and "b" become "a\nb" without a
        // trailing break.
        for (const auto& line : lines_) log += (log.empty() ? "" : "\n") + line;
        auto* tail = laneLabel(lines_.empty() ? "No retained output" : log, TType::mono, P::TokenName::text, true);
        tail->setObjectName(QStringLiteral("log"));
        contentBox_->addWidget(tail);
    }
    // Set last, when the layout is filled; the scroll area takes ownership of the content.
    scroll_->setWidget(content_);
}

QWidget* LaneDetail::commandInfo() {
    auto* info = new QWidget;
    auto* box = laneColumn(info, 8, 0);
    auto* command = laneLabel(LaneDetailText::commandLine(detail_), TType::mono, P::TokenName::text);
    command->setObjectName(QStringLiteral("command"));
    box->addWidget(command);
    // Without a store the host's id stands in for its label.
    const std::string label = store_ ? store_->label(term_.host) : term_.host;
    box->addWidget(laneLabel(LaneDetailText::folderText(unit_, label), TType::small, P::TokenName::text2));
    elapsed_ = new TText(elapsedLine(), TType::small, P::TokenName::text2);
    elapsed_->setObjectName(QStringLiteral("elapsed"));
    box->addWidget(elapsed_);
    return info;
}

// Needs only a finished unit, so it can appear before show has answered; the loaded parts are
// filled in by the rebuild that follows.
QWidget* LaneDetail::resultCard() {
    auto* card = new LaneCard;
    card->setObjectName(QStringLiteral("result"));
    auto* box = laneColumn(card, 8, 12 * z());
    const auto result = LaneDetailText::result(unit_, detail_);
    box->addWidget(new TText(laneText(LaneDetailText::status(unit_, result)), TType::body, P::TokenName::text));
    box->addWidget(laneLabel(LaneDetailText::summary(result), TType::body, P::TokenName::text));
    if (const auto commits = LaneResult::commitText(result))
        box->addWidget(laneLabel("Commits: " + *commits, TType::small, P::TokenName::text));
    for (const auto& line : LaneResult::noteLines(result, LaneDetailText::exec(detail_)))
        box->addWidget(laneLabel(line, TType::small, P::TokenName::text));
    for (const auto& link : LaneResult::links(result)) {
        // The click comes long after the loop has ended, so the action needs its own copy of the
        // address.
        const QUrl url = link.url;
        box->addWidget(new TButton(laneText(link.label),
                                   TButton::Options{.kind = TButtonKind::link, .size = TButtonSize::sm},
                                   [url] { openLink(url); }));
    }
    // One group per response, titled with its key: the key "a" gives "Final response · a".
    for (const auto& [key, message] : LaneDetailText::finalResponses(detail_)) {
        auto* group = new TDisclosure(laneText("Final response · " + key), std::nullopt, false,
                                      laneLabel(message, TType::small, P::TokenName::text));
        box->addWidget(group);
    }
    return card;
}

}  // namespace tolvane

#include "moc_LaneDetail.cpp"
