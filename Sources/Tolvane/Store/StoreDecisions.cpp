// Decisions, answers, machine approvals and blocking dialogs.
#include <QPointer>
#include <algorithm>

#include "Tolvane/Bridge/CLICommands.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane {

namespace {

// The answer's command line; a decision id the tool would read as an option is refused.
std::expected<std::vector<std::string>, Envelope> answerLine(const QueuedAnswer& answer) {
    // Accepting wins over text: when `accept` is set, a text in the record is not sent.
    return answer.accept ? CLICommands::answerAccept(answer.id)
                         : CLICommands::answerText(answer.id, answer.text.value_or(""));
}

// The refusals a queued answer expects while its unit is still moving.
bool refusedForMove(const Envelope& reply) {
    // A reply without an error code is compared as an empty string and so matches neither refusal.
    const std::string code = reply.error && reply.error->code ? *reply.error->code : "";
    return code == "decision_moving" || code == "unit_moving";
}

// In seconds. Repeated failures lengthen a wait of 5 to 10, 20 and 40; the next doubling, 80, is
// cut to 60.
constexpr double firstAnswerWait = 5;
constexpr double longestAnswerWait = 60;

}  // namespace

// Sums up what a retry depends on, to be compared as a whole: when the status, the destination or
// the asker's activity changes, the mark differs and `resendQueuedAnswers` stops holding the
// answer back. The separator keeps neighbouring fields from running together.
std::string TolvaneStore::moveMark(const std::string& host, const Decision& decision) const {
    std::string mark = host + '\x1f' + decision.status.value_or("") + '\x1f' + decision.moving_to.value_or("");
    if (decision.asker && decision.asker->unit)
        if (const Unit* asker = unit(host, *decision.asker->unit)) mark += '\x1f' + asker->activity.value_or("");
    return mark;
}

std::vector<std::pair<std::string, Decision>> TolvaneStore::decisions() const {
    std::vector<std::pair<std::string, Decision>> out;
    for (const auto& host : hosts()) {
        const auto frame = frames_.find(host);
        if (frame == frames_.end() || !frame->second.decisions) continue;
        for (const auto& decision : *frame->second.decisions) {
            const auto& status = decision.status;
            // A decision without a status counts as waiting. One with unknown delivery stays
            // listed although `answer` refuses it.
            if (!status || status == "open" || status == "moving" || status == "delivery_unknown") {
                out.emplace_back(host, decision);
            }
        }
    }
    // Stable, so decisions created at the same time keep the order of hosts and frames; one
    // without a time sorts as 0.
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
        return a.second.created.value_or(0) < b.second.created.value_or(0);
    });
    return out;
}

void TolvaneStore::revealDecision(const std::string& id) {
    setFocusedDecision(id);
    if (!mock_) platform_.activate();
}

// True means the answer needs nothing more from the user: it was delivered, queued, or found to be
// answered already. The arguments are taken by value because the coroutine uses them after it has
// been suspended, and `self` is tested after each wait because the store may be gone by then.
QCoro::Task<bool> TolvaneStore::answer(Decision decision, std::string host, std::optional<std::string> text,
                                       bool accept) {
    QPointer<TolvaneStore> self(this);
    if (!decision.id || isDeliveryUnknown(decision)) co_return false;

    // A machine-setup proposal is approved only on an explicit accept or on the exact
    // (non-empty) recommendation; an empty reply never sets up a machine.
    const bool proposal = decision.action && decision.action->kind == hostAddAction;
    const bool recommended = text && decision.recommendation && !text->empty() && *text == *decision.recommendation;
    // Any other text on a proposal falls through and is sent as an ordinary answer.
    if (proposal && (accept || recommended)) {
        Envelope approval = co_await approveMachine(decision);
        if (!self) co_return false;
        // `ok` is optional, so a reply that leaves it out counts as a failure. `approveMachine`
        // records a failure but does not show it, hence the call here.
        if (approval.ok != true) {
            show(approval, {"host", "approve", *decision.id, "--operator"}, std::nullopt);
        }
        co_return approval.ok == true;
    }

    // One answer per decision at a time: a second one could contradict the first.
    if (answerInFlight(*decision.id)) co_return false;
    const QueuedAnswer record{*decision.id, host, text, accept};
    if (decision.status == "moving") {
        queueAnswer(record);
        co_return true;
    }
    auto line = answerLine(record);
    if (!line) {
        show(line.error(), record.argv(), host);
        co_return false;
    }
    // Entered before the wait: from here `answerInFlight` turns a second answer away, and
    // `keepUnconfirmedAnswers` can find this one while its reply is outstanding.
    sending_.insert_or_assign(record.id, record);
    touched(Field::sending);
    // Silent: a plain success is told below, by the decision it answered.
    Envelope reply = co_await action(*line, host, true);
    if (!self) co_return false;
    toldAnswered(reply, decision);
    sending_.erase(record.id);
    touched(Field::sending);
    const std::string code = reply.error && reply.error->code ? *reply.error->code : "";
    // The decision began to move after the caller's copy was taken, so the answer joins the queue
    // as if it had been "moving" from the start.
    if (code == "decision_moving") {
        queueAnswer(record);
        // The retry waits for the move, not for the next frame this command brings.
        answerHolds_[record.id] = AnswerHold{now() + firstAnswerWait, firstAnswerWait, moveMark(host, decision)};
        co_return true;
    }
    if (reply.ok == true || code == "decision_delivery_unknown" || code == "already_answered") {
        // `keepUnconfirmedAnswers` may have queued this record while the command ran; left there,
        // it would be sent again.
        answers_->remove(record.id, record);
        co_return true;
    }
    co_return false;
}

bool TolvaneStore::answerInFlight(const std::string& id) const {
    return sending_.contains(id) || retrying_.contains(id) || machineApprovals_.contains(id);
}

// Copies answers whose reply is still outstanding into the queue, so that they are not lost if the
// reply never comes. `answer` takes them out again once the outcome is settled.
void TolvaneStore::keepUnconfirmedAnswers() {
    for (const auto& [id, record] : sending_) answers_->put(record);
}

// Uses the first line of the question, trimmed: "  Deploy now? \nDetails" gives "Answered: Deploy
// now?". If that line is blank, the decision's id is named instead.
std::string TolvaneStore::answeredMessage(const Decision& decision) {
    std::string question = decision.question.value_or("");
    question = question.substr(0, question.find('\n'));
    const auto first = question.find_first_not_of(" \t\r");
    question = first == std::string::npos ? std::string() : question.substr(first);
    // On an empty string the search gives `npos`, and adding 1 wraps it to 0, so the erase does
    // nothing.
    question.erase(question.find_last_not_of(" \t\r") + 1);
    if (!question.empty()) return "Answered: " + question;
    return "Answered decision " + decision.id.value_or("");
}

// True means the success has been dealt with, even when an open sheet kept the toast back. False
// leaves the telling to the caller: the reply failed or brings a message of its own.
bool TolvaneStore::toldAnswered(const Envelope& reply, const Decision& decision) {
    if (reply.ok != true || !message(reply).empty()) return false;
    // Under an open sheet a success is not told, as `tell` does.
    if (!sheet_) {
        Toast toast;
        toast.message = answeredMessage(decision);
        setToast(std::move(toast), 6);
    }
    return true;
}

void TolvaneStore::queueAnswer(const QueuedAnswer& answer) {
    Toast toast;
    if (answers_->put(answer)) {
        toast.message = "Queued; sent after the move";
    } else {
        toast.message = "Answer queued in memory; could not save it for after a quit";
        toast.hint = "Keep the app open and check Application Support/Tolvane permissions.";
        toast.error = true;
    }
    setToast(std::move(toast), 6);
}

QCoro::Task<void> TolvaneStore::resendQueuedAnswers() {
    QPointer<TolvaneStore> self(this);
    // A copy, because the queue can change during the waits below.
    const std::vector<QueuedAnswer> snapshot = answers_->items();
    // Drops the holds of answers that have left the queue, so a later answer to the same decision
    // does not inherit an old wait.
    std::erase_if(answerHolds_, [&](const auto& hold) {
        return std::none_of(snapshot.begin(), snapshot.end(),
                            [&](const QueuedAnswer& q) { return q.id == hold.first; });
    });
    for (const QueuedAnswer& queued : snapshot) {
        if (!self) co_return;
        // Also keeps overlapping calls of this method from sending the same answer twice.
        if (retrying_.contains(queued.id) || sending_.contains(queued.id)) continue;
        // Listed afresh for each answer, since frames may have changed during the previous wait.
        // It is a local copy, so `current` stays valid across the wait for the reply.
        const auto listed = decisions();
        const bool unknown = std::any_of(listed.begin(), listed.end(), [&](const auto& pair) {
            return pair.second.id == queued.id && isDeliveryUnknown(pair.second);
        });
        if (unknown) {
            answers_->remove(queued.id, queued);
            continue;
        }
        // The snapshot may be out of date: an answer removed or replaced in the meantime must not
        // be sent.
        const auto& items = answers_->items();
        if (std::find(items.begin(), items.end(), queued) == items.end()) continue;
        const auto current = std::find_if(listed.begin(), listed.end(), [&](const auto& pair) {
            return pair.second.id == queued.id && pair.second.status != "moving";
        });
        // Still moving or not listed at the moment; the answer stays queued for a later call.
        if (current == listed.end()) continue;
        auto line = answerLine(queued);
        if (!line) {
            // The command cannot be built from this id, and trying again would not change that.
            answers_->remove(queued.id, queued);
            continue;
        }
        // Taken from the current listing, not from the queued record, because the decision may
        // have changed hosts since it was answered.
        const std::string host = current->first;
        const std::string mark = moveMark(host, current->second);
        // Holds back while the mark is unchanged and the time has not come. With a hold until 105,
        // a call at 102 skips the answer, unless the move has progressed and changed the mark.
        if (const auto hold = answerHolds_.find(queued.id);
            hold != answerHolds_.end() && hold->second.mark == mark && now() < hold->second.until)
            continue;
        retrying_.insert(queued.id);
        touched(Field::retrying);
        // Run without the store's failure toast: the card already says the answer waits.
        std::shared_ptr<CLIRunner> runner = cli_;
        Envelope reply = co_await runner->run(*line, host);
        if (!self) co_return;
        const std::string code = reply.error && reply.error->code ? *reply.error->code : "";
        if (reply.ok == true || code == "decision_delivery_unknown" || code == "already_answered") {
            answers_->remove(queued.id, queued);
            answerHolds_.erase(queued.id);
            refreshFeed();
            // The send that ends the wait is told once, as an answer sent at once is.
            if (!toldAnswered(reply, current->second)) tell(reply, *line, host, false);
        } else {
            AnswerHold& hold = answerHolds_[queued.id];
            hold.wait = std::clamp(hold.wait * 2, firstAnswerWait, longestAnswerWait);
            hold.until = now() + hold.wait;
            // The mark from before the send, so a change that happened while the command ran ends
            // the hold at the next call.
            hold.mark = mark;
            // Any other failure is told, once per wait.
            if (!refusedForMove(reply)) show(reply, *line, host);
        }
        retrying_.erase(queued.id);
        touched(Field::retrying);
    }
}

// Runs one approval per decision and returns its reply; a failure of the command is also kept by
// id in `machineApprovalFailures_`. In mock mode it returns a made-up success without running a
// command.
QCoro::Task<Envelope> TolvaneStore::approveMachine(Decision decision) {
    QPointer<TolvaneStore> self(this);
    // The refusals ran no command, so they name none.
    if (!decision.id) co_return Envelopes::failure(std::nullopt, "decision_not_found", "Proposal has no id");
    const std::string id = *decision.id;
    if (machineApprovals_.contains(id)) {
        co_return Envelopes::failure(std::nullopt, "not_ready", "Machine setup is already running");
    }
    if (mock_) {
        const std::string host =
            decision.action && decision.action->host_id ? *decision.action->host_id : std::string("box-b");
        setSheet(AppSheet::hostHealth(host));
        Envelope done;
        done.schema = std::string(protocolSchema);
        done.ok = true;
        done.command = "host approve";
        done.data = JSONValue::object({});
        done.warnings = std::vector<CLIWarning>{};
        co_return done;
    }
    auto line = CLICommands::hostApprove(id);
    if (!line) co_return line.error();
    // Stays entered until the inventory has been reloaded, so `answerInFlight` also blocks answers
    // during that reload.
    machineApprovals_.insert(id);
    touched(Field::machineApprovals);
    // The failure of an earlier try is cleared before the new one starts, so it does not stand
    // beside a running approval.
    machineApprovalFailures_.erase(id);
    touched(Field::machineApprovalFailures);
    std::shared_ptr<CLIRunner> runner = cli_;
    Envelope reply = co_await runner->run(*line, std::nullopt, 600.0);
    if (!self) co_return reply;
    if (reply.ok == true) {
        machineApprovalFailures_.erase(id);
    } else {
        machineApprovalFailures_[id] = reply;
    }
    touched(Field::machineApprovalFailures);
    refreshFeed();
    // Awaited before the sheet opens, so the reload has finished when the new machine's health is
    // shown.
    co_await reloadInventory();
    if (!self) co_return reply;
    // The new machine's health sheet follows a real approval.
    const JSONValue* added = reply.ok == true && reply.data ? reply.data->member("host_id") : nullptr;
    if (added && added->asString()) setSheet(AppSheet::hostHealth(*added->asString()));
    machineApprovals_.erase(id);
    touched(Field::machineApprovals);
    co_return reply;
}

// Answers a blocking dialog, first adopting the target when asked, then clears the dialog locally
// without waiting for the next frame. The fingerprint ties the choice to the dialog that was
// shown; without one nothing is sent.
QCoro::Task<void> TolvaneStore::chooseDialog(std::string host, std::string target, Blocked blocked, int choice,
                                             bool adoptFirst) {
    QPointer<TolvaneStore> self(this);
    if (!blocked.fingerprint) co_return;
    if (blocked.kind == "login" || blocked.kind == "trust" || blocked.kind == "picker") co_return;
    const HostName key{host, target};
    // The insertion doubles as the test: a second choice for the same host and target ends here
    // while the first is running.
    if (!answeringDialogs_.insert(key).second) co_return;
    touched(Field::answeringDialogs);
    const std::string fingerprint = *blocked.fingerprint;
    // Built from the original target. Adoption may change `name`, but the open terminal is still
    // known by the old one.
    const std::string shownKey = TermTarget{host, target, "", false}.id();

    std::string name = target;
    bool answered = true;
    if (adoptFirst) {
        auto adopt = CLICommands::adoptInPlace(target);
        if (!adopt) {
            show(adopt.error(), {"adopt", target, "--in-place"}, host);
            answered = false;
        } else {
            Envelope adopted = co_await action(*adopt, host, true);
            if (!self) co_return;
            if (adopted.ok != true) {
                answered = false;
            } else if (adopted.data) {
                // The dialog command needs the adopted unit's name, or its id if the reply has no
                // name; with neither, the original target is kept.
                const JSONValue* unit = adopted.data->member("unit");
                const JSONValue* unitName = unit ? unit->member("name") : nullptr;
                const JSONValue* unitID = unit ? unit->member("id") : nullptr;
                if (unitName && unitName->asString()) {
                    name = *unitName->asString();
                } else if (unitID && unitID->asString()) {
                    name = *unitID->asString();
                }
            }
        }
    }

    if (answered) {
        auto line = CLICommands::dialogChoose(name, choice, fingerprint);
        Envelope reply;
        if (line) {
            std::shared_ptr<CLIRunner> runner = cli_;
            reply = co_await runner->run(*line, host);
            if (!self) co_return;
        } else {
            reply = line.error();
        }
        const std::string code = reply.error && reply.error->code ? *reply.error->code : "";
        // A dialog that has already closed is cleared like an answered one, yet the reply is still
        // shown below because it is not a success.
        if (reply.ok == true || code == "dialog_closed") {
            clearedDialogs_[{host, name}] = fingerprint;
            touched(Field::clearedDialogs);
            if (auto frame = frames_.find(host); frame != frames_.end() && frame->second.units) {
                for (auto& unit : *frame->second.units) {
                    if (displayName(unit) != name) continue;
                    // A newer dialog on the same unit has another fingerprint and must stay. The
                    // activity is reset only from "needs_you"; "unknown" stands until a frame
                    // brings the real one.
                    if (unit.blocked && unit.blocked->fingerprint == fingerprint) {
                        unit.blocked.reset();
                        if (unit.activity == "needs_you") unit.activity = "unknown";
                        touchedFrame(host);
                    }
                    break;
                }
            }
            if (terminal_ && terminal_->id() == shownKey && chat_->dialog &&
                chat_->dialog->fingerprint == fingerprint) {
                clearChatDialog();
            }
        }
        if (reply.ok != true) {
            // When the command could not be built, its words are put together here so that the
            // failure can still name it.
            const Words words = line ? *line : Words{"dialog",        name,        "--choose",  std::to_string(choice),
                                                     "--fingerprint", fingerprint, "--operator"};
            show(reply, words, host);
        }
        refreshFeed();
        updateHealth(now());
        if ((code == "dialog_changed" || code == "dialog_unconfirmed") && terminal_ && terminal_->id() == shownKey) {
            // Copies, because the store may switch to another chat or terminal while the dialog is
            // being read.
            std::shared_ptr<ChatSessionBase> chat = chat_;
            const TermTarget shown = *terminal_;
            co_await chat->readDialog(shown, blocked, this);
            if (!self) co_return;
        }
    }
    // Reached after failures too; otherwise the dialog would refuse further choices for as long as
    // the store lives.
    answeringDialogs_.erase(key);
    touched(Field::answeringDialogs);
}

}  // namespace tolvane
