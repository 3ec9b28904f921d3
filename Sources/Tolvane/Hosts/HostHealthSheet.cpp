/*
 * Shows one machine's check results and lets the operator run the check again. The footer's button
 * and ⌘R both call startRecheck(), as does the first show; that detaches recheck(), which runs the
 * CLI command, stores the checks or the failure and calls refresh(). refresh() redraws from busy_,
 * checks_ and failure_, so those fields are set before it is called.
 */
#include "Tolvane/Hosts/HostHealthSheet.h"

#include <QBoxLayout>

#include "Tolvane/Bridge/CLICommands.h"
#include "Tolvane/Bridge/Shell.h"
#include "Tolvane/DesignSystem/Controls/TButton.h"
#include "Tolvane/DesignSystem/Controls/TText.h"
#include "Tolvane/DesignSystem/Surfaces/SheetChords.h"
#include "Tolvane/DesignSystem/Surfaces/StateBlock.h"
#include "Tolvane/Hosts/HostLayouts.h"
#include "Tolvane/Hosts/HostPanels.h"
#include "Tolvane/Platform/QtText.h"
#include "Tolvane/Setup/CheckList.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane {

namespace {

// Runs while the sheet's base class is still being built, so sheet is merely captured here and
// first used when a button or chord fires.
QWidget* healthFooter(HostHealthSheet* sheet, TolvaneStore& store) {
    auto* row = hostRow(8);
    auto* recheck = new TButton(QStringLiteral("Recheck"),
                                TButton::Options{.kind = TButtonKind::quiet, .key = QStringLiteral("⌘R")},
                                [sheet] { sheet->startRecheck(); });
    recheck->setObjectName(QStringLiteral("recheck"));
    auto* done = new TButton(QStringLiteral("Done"), TButton::Options{.kind = TButtonKind::primary},
                             [&store] { store.setSheet(std::nullopt); });
    done->setObjectName(QStringLiteral("done"));
    boxOf(row)->addWidget(recheck);
    boxOf(row)->addStretch(1);
    boxOf(row)->addWidget(done);
    ChordDispatcher::shared().claim(recheck, QStringLiteral("⌘R"), ChordPriority::sheet,
                                    [sheet] { sheet->startRecheck(); });
    ChordDispatcher::shared().claim(done, QStringLiteral("⌘⏎"), ChordPriority::sheet,
                                    [&store] { store.setSheet(std::nullopt); });
    return row;
}

// Owns the task in its own coroutine frame, so the check goes on after startRecheck() has
// returned.
QCoro::Task<void> runHealthCheck(QCoro::Task<void> task) { co_await std::move(task); }

}  // namespace

HostHealthSheet::HostHealthSheet(std::string host, TolvaneStore& store, QWidget* parent)
    : HostHealthSheet(std::move(host), store, hostColumn(12), nullptr, parent) {}

// The base is initialised before host_, so the title can still read host before it is moved from;
// the body below uses host_.
HostHealthSheet::HostHealthSheet(std::string host, TolvaneStore& store, QWidget* content, QWidget*, QWidget* parent)
    : TSheet(q("Machine health · " + host), TSheetOptions{.onCancel = [&store] { store.setSheet(std::nullopt); }},
             content, healthFooter(this, store), parent),
      host_(std::move(host)),
      store_(store),
      contentBox_(boxOf(content)) {
    recheck_ = findChild<TButton*>(QStringLiteral("recheck"));
    contentBox_->addWidget(new TText(QStringLiteral("Connected. Keep this machine ready for your agents."),
                                     TType::small, P::TokenName::text2));
    rows_ = hostColumn(6);
    contentBox_->addWidget(rows_);
    if (QWidget* signIns = HostPanels::signInsFor(store, host_)) contentBox_->addWidget(signIns);
    refresh();
}

void HostHealthSheet::showEvent(QShowEvent* event) {
    TSheet::showEvent(event);
    // A sheet can be shown again after being hidden; only the first show starts a check.
    if (started_) return;
    started_ = true;
    startRecheck();
}

std::string HostHealthSheet::failureMessage() const {
    const auto& e = failure_ ? failure_->error : std::nullopt;
    return e && e->message ? *e->message : "Could not check this machine";
}

std::string HostHealthSheet::failureHint() const {
    const auto& e = failure_ ? failure_->error : std::nullopt;
    return e && e->hint ? *e->hint : "Check that it is awake and connected, then recheck.";
}

std::string HostHealthSheet::failureCommand() const { return "tolvane host check " + Shell::join({host_}) + " --json"; }

void HostHealthSheet::startRecheck() { runHealthCheck(recheck()); }

QCoro::Task<void> HostHealthSheet::recheck() {
    // busy_ is set before the first suspension, so a second call during a run returns at once.
    if (busy_) co_return;
    busy_ = true;
    failure_.reset();
    refresh();
    // The sheet may be closed while the command runs: self tells whether it still exists, and
    // runner keeps the CLI runner alive meanwhile.
    QPointer<HostHealthSheet> self(this);
    const auto line = CLICommands::hostCheck(host_);
    std::shared_ptr<CLIRunner> runner = store_.cli();
    // A command line that could not be built carries its own error envelope, which is then shown
    // as the failure without running anything.
    Envelope reply = line ? Envelope{} : line.error();
    if (line) reply = co_await runner->run(*line, std::nullopt, 120.0);
    if (!self) co_return;
    const auto report = reply.data ? hostCheckReport(*reply.data, host_) : std::nullopt;
    // A failed reply can still carry a report, so rows and error may show together; without a
    // report the earlier checks stay.
    if (report) checks_ = report->checks.value_or(std::vector<Check>{});
    if (reply.ok != true) failure_ = reply;
    busy_ = false;
    refresh();
}

void HostHealthSheet::refresh() {
    setBusy(busy_);
    if (recheck_) recheck_->setEnabled(!busy_);
    QBoxLayout* rows = boxOf(rows_);
    while (QLayoutItem* item = rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (busy_ && checks_.empty()) rows->addWidget(new LoadingBlock({0.6, 0.4, 0.5}, 0.3, true));
    for (const Check& check : checks_) rows->addWidget(new CheckRow(check));
    // The QPointer clears itself on deletion, so a later refresh without a failure deletes null.
    delete error_.data();
    if (failure_) {
        error_ = new ErrorBlock(ErrorBlockContent{
            .message = q(failureMessage()), .hint = q(failureHint()), .command = q(failureCommand())});
        error_->setObjectName(QStringLiteral("error"));
        contentBox_->addWidget(error_);
    }
}

}  // namespace tolvane

#include "moc_HostHealthSheet.cpp"
