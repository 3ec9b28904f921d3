/*
 * Shows the self-test and runs it through the store's CLI runner. The fields running_, result_,
 * failure_ and hint_ hold the whole state, and rebuild() makes the contents anew from them. A run
 * therefore changes the fields first and rebuilds after, once when it starts and once when the
 * reply is in. The run is a coroutine that may outlast the view, so it reaches the view through a
 * QPointer.
 */
#include "Tolvane/Setup/SelfTest.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>

#include "Tolvane/Bridge/CLICommands.h"
#include "Tolvane/DesignSystem/Activity/Fmt.h"
#include "Tolvane/DesignSystem/Controls/TButton.h"
#include "Tolvane/DesignSystem/Controls/TText.h"
#include "Tolvane/DesignSystem/Surfaces/Marks/PermissionMark.h"
#include "Tolvane/DesignSystem/Surfaces/SheetChords.h"
#include "Tolvane/DesignSystem/Surfaces/StateBlock.h"
#include "Tolvane/Platform/ProcessEnvironment.h"
#include "Tolvane/Platform/QtText.h"
#include "Tolvane/Setup/CheckList.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane {

namespace {

// Canned steps for the preview screen: four that pass and a last one that fails, so both marks and
// both detail styles can be seen.
SelfTestResult previewResult() {
    return {{{"start orchestrator", true, 180, "self-test:planner"},
             {"start lane", true, 150, "self-test:worker"},
             {"ask decision", true, 42, "Question received"},
             {"answer decision", true, 80, "Answer preserved verbatim"},
             {"verify delivery", false, 1000, "Delivery timed out"}}};
}

}  // namespace

SelfTestView::SelfTestView(TolvaneStore& store, QWidget* parent) : QWidget(parent), store_(store) {
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    const Environment env = processEnvironment();
    // Fills the fields as a failed run would leave them. This has to come before rebuild(), which
    // reads them.
    if (auto it = env.find("TOLVANE_PREVIEW_SCREEN"); it != env.end() && it->second == "settings-self-test") {
        result_ = previewResult();
        failure_ = QStringLiteral("Delivery timed out");
        hint_ = QStringLiteral("Run Doctor, then try again.");
    }
    rebuild();
}

QString SelfTestView::headerState() const {
    if (running_) return QStringLiteral("Running…");
    // Failure is tested before the result because both can be set: a run with one failed step
    // keeps its steps and still reads "Failed".
    if (failure_) return QStringLiteral("Failed");
    if (result_) return QStringLiteral("Passed");
    return {};
}

QCoro::Task<void> SelfTestView::run() { return runTask(QPointer<SelfTestView>(this)); }

// Static, with the pointer passed by value, so the coroutine keeps a QPointer of its own and does
// not rely on "this" after the wait.
QCoro::Task<void> SelfTestView::runTask(QPointer<SelfTestView> self) {
    // A second call during a run returns without touching the state.
    if (!self || self->running_) co_return;
    self->running_ = true;
    // The old outcome goes before the rebuild, so the steps of the last run are not shown beneath
    // "Running…".
    self->result_.reset();
    self->failure_.reset();
    self->hint_.reset();
    self->rebuild();
    // The shared pointer keeps this runner alive through the wait, even if the store is given
    // another one meanwhile.
    const std::shared_ptr<CLIRunner> runner = self->store_.cli();
    const Envelope reply = co_await runner->run(CLICommands::tourSelfTest(), std::nullopt, 120.0);
    // The view may have been destroyed during the wait; no member may be used before this test.
    if (!self) co_return;
    // Decoded whatever the outcome, so a failed reply that carries steps shows them above the
    // error.
    self->result_ = reply.data ? SelfTestResult::decode(*reply.data) : std::nullopt;
    if (reply.ok == true) {
        // A successful reply whose data is absent or cannot be decoded is a failure, since there
        // is nothing to show that any step passed.
        if (!self->result_) {
            self->failure_ = QStringLiteral("No self-test results received");
            self->hint_ = QStringLiteral("Run the command in Terminal to inspect its output.");
        } else if (std::any_of(self->result_->steps.begin(), self->result_->steps.end(),
                               [](const SelfTestResult::Step& s) { return !s.ok; })) {
            // A failed step is a failed self-test, whatever the reply's own outcome says.
            self->failure_ = QStringLiteral("A self-test step failed");
            self->hint_ = QStringLiteral("Run tolvane doctor to check this machine.");
        }
    } else {
        self->failure_ =
            reply.error && reply.error->message ? q(*reply.error->message) : QStringLiteral("Self-test failed");
        self->hint_ = reply.error && reply.error->hint ? q(*reply.error->hint)
                                                       : QStringLiteral("Run tolvane doctor to check this machine.");
    }
    // Cleared before the rebuild, which takes the button's loading and enabled state from it.
    self->running_ = false;
    self->rebuild();
}

void SelfTestView::rebuild() {
    // Deleted later, not at once: a click on the run button gets here while that button, a child
    // of the old body, is still handling the click.
    if (body_) body_->deleteLater();
    body_ = new QWidget(this);
    column_->addWidget(body_);
    auto* column = new QVBoxLayout(body_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto* header = new QHBoxLayout;
    header->addWidget(new TText(QStringLiteral("Self-test"), TType::heading, P::TokenName::text, 1, body_));
    const QString state = headerState();
    if (!state.isEmpty()) {
        // Follows the same precedence as headerState(), so that word and colour agree.
        const P::TokenName color = running_ ? P::TokenName::text2 : failure_ ? P::TokenName::badFg : P::TokenName::okFg;
        auto* label = new TText(state, TType::caption, color, 1, body_);
        label->setObjectName(QStringLiteral("selfTestState"));
        header->addWidget(label);
    }
    header->addStretch(1);
    button_ = new TButton(
        QStringLiteral("Run self-test"),
        {.kind = TButtonKind::secondary,
         .size = TButtonSize::sm,
         .loading = running_,
         .help = QStringLiteral("Starts and removes two temporary units; needs two free slots")},
        [this] { run(); }, body_);
    button_->setEnabled(!running_);
    header->addWidget(button_);
    column->addLayout(header);
    column->addWidget(new TText(QStringLiteral("Uses two free slots for temporary units."), TType::caption,
                                P::TokenName::text3, 1, body_));

    if (result_) {
        for (const auto& step : result_->steps) {
            auto* block = new QVBoxLayout;
            block->setSpacing(4);
            auto* line = new QHBoxLayout;
            line->setSpacing(8);
            line->addWidget(new CheckMark(step.ok ? QStringLiteral("pass") : QStringLiteral("fail"), body_));
            line->addWidget(new TText(q(Fmt::humanize(step.name)), TType::small, P::TokenName::text, 1, body_));
            line->addStretch(1);
            // A step without a printable duration gets no label at all.
            if (auto ms = SelfTestResult::duration(step.ms))
                line->addWidget(new TText(q(*ms), TType::monoCaption, P::TokenName::text3, 1, body_));
            block->addLayout(line);
            if (step.detail) {
                // A colon marks the detail as an identifier: "self-test:planner" is set in
                // monospace, "Question received" in the plain caption style.
                const bool mono = step.detail->find(':') != std::string::npos;
                auto* detail = new TText(q(*step.detail), mono ? TType::monoCaption : TType::caption,
                                         P::TokenName::text2, 0, body_);
                auto* indented = new QHBoxLayout;
                indented->addSpacing(22);
                indented->addWidget(detail, 1);
                block->addLayout(indented);
            }
            column->addLayout(block);
        }
    }
    // Either branch offers the command: after a failure inside the error block, otherwise as a
    // line with its own copy button.
    if (failure_) {
        column->addWidget(new ErrorBlock({*failure_, hint_, QString::fromLatin1(command), {}}, body_));
    } else {
        auto* line = new QHBoxLayout;
        line->setSpacing(8);
        line->addWidget(new TText(QString::fromLatin1(command), TType::monoCaption, P::TokenName::text3, 1, body_));
        line->addStretch(1);
        line->addWidget(new TButton(
            QStringLiteral("Copy"), {.kind = TButtonKind::quiet, .size = TButtonSize::sm},
            [] { copyPlainText(QString::fromLatin1(command)); }, body_));
        column->addLayout(line);
    }
}

}  // namespace tolvane

#include "moc_SelfTest.cpp"
