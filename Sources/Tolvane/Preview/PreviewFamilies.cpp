/*
 * Prepares the chat-related preview screens by pushing fixture data into the store, the shell and
 * the mocked command line. chatFamilyStep turns a prefix and a member name into a Step: a setup
 * that runs once it is given a Context, and a function that then makes the root widget. The setups
 * keep no state of their own and reach everything through that Context. Order matters inside them:
 * a unit is opened before its chat session is fetched and edited, and mocked replies are put in
 * place before the call that should receive them.
 */
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QUuid>

#include "Tolvane/Chat/HistorySearchSheet.h"
#include "Tolvane/Conversation/ChatSession.h"
#include "Tolvane/Model/JSONValue.h"
#include "Tolvane/Preview/PreviewFixtureViews.h"
#include "Tolvane/Preview/PreviewFixtures.h"
#include "Tolvane/Preview/PreviewKit.h"
#include "Tolvane/Preview/PreviewSessions.h"
#include "Tolvane/Sidebar/UnitActions.h"
#include "Tolvane/Store/HistorySearch.h"
#include "Tolvane/Store/ShellState.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane::PreviewWindow {

using namespace PreviewFixtures;
using namespace PreviewKit;

namespace {

double storeNow(const TolvaneStore& store) { return store.clock().now(); }

// Builds a failed reply locally, without running a command. Warnings are set to an empty list
// rather than left unset, and the kind is "internal" for every caller.
Envelope failure(std::string code, std::string message, std::string hint) {
    Envelope e;
    e.schema = "tolvane/v1";
    e.ok = false;
    e.error =
        CLIError{.kind = "internal", .code = std::move(code), .message = std::move(message), .hint = std::move(hint)};
    e.warnings = std::vector<CLIWarning>{};
    return e;
}

// ---- Programmatic sessions ----

QCoro::Task<void> programmatic(std::string member, Context& c) {
    std::vector<std::string> words{"programmatic-tree"};
    const Envelope reply = co_await c.store.cli()->run(std::move(words));
    const std::string host = firstHost(c.store);
    // Stays unset when the reply has no data or no "units" entry; the edit below then clears the
    // host's units instead of keeping the old ones.
    std::optional<std::vector<Unit>> units;
    if (reply.data) {
        if (const auto* data = reply.data->asObject(); data && data->contains("units")) {
            units = data->at("units").decode<std::vector<Unit>>();
        }
    }
    editFrame(c.store, host, [&](HostStatus& frame) { frame.units = units; });
    c.shell.setExpandedParents(member == "tree" ? std::set<std::string>{host + ":coordinator", host + ":worker"}
                                                : std::set<std::string>{});
    // Members without a unit of their own, such as "unavailable" and "takeover", fall through to
    // "worker".
    const std::string name = member == "tree"       ? "coordinator"
                             : member == "command"  ? "command"
                             : member == "finished" ? "finished"
                                                    : "worker";
    // The mocked reply is a success with no events and a reason, not an error. It is installed
    // before the unit is activated below, so a transcript request started by the activation
    // already gets it.
    if (member == "unavailable") {
        mock(c.store, [](MockCLI::State& s) {
            Envelope e;
            e.schema = "tolvane/v1";
            e.ok = true;
            e.data = JSONValue::object(
                {{"events", JSONValue::array({})}, {"reason", JSONValue::string("transcript_missing")}});
            e.warnings = std::vector<CLIWarning>{};
            s.chatResponses["transcript"] = e;
        });
    }
    if (const auto pair = unit(c.store, name)) c.shell.activate(unitRowID(*pair), c.store, false);
    // The key is derived from the store's current terminal, so this has to follow the activation;
    // without a terminal nothing is marked.
    if (member == "takeover" && c.store.terminal()) c.store.insertTakenOver(c.store.takeoverKey(*c.store.terminal()));
}

// ---- Blocked dialogs ----

void blocked(const std::string& member, Context& c) {
    // The recovered login shares the plain login's data: both use "dialog-login" and the
    // fingerprint "synthetic-login".
    const std::string kind = member == "login-recovered" ? "login" : member;
    mock(c.store, [&](MockCLI::State& s) { s.dialogFixture = "dialog-" + kind; });
    editFrame(c.store, "box-a", [&](HostStatus& frame) {
        if (!frame.units) return;
        for (Unit& u : *frame.units) {
            if (u.name != "test-queue") continue;
            // The start is set relative to the store's clock, so the block is 85 old at setup
            // whatever that clock reads.
            u.blocked = Blocked{.kind = kind,
                                .text = "Not logged in · Run /login",
                                .fingerprint = "synthetic-" + kind,
                                .since = storeNow(c.store) - 85};
            u.activity = "needs_you";
            break;
        }
    });
    // Opened after the edit, so the unit is already blocked when it comes on screen.
    openUnit(c.store, c.shell, "test-queue");
}

// ---- Slash commands ----

std::string slashDraft(const std::string& member) {
    if (member == "filtered" || member == "hint") return "/rvch";
    if (member == "terminal") return "/model";
    return "/";
}

// The fresh planner session with its slash popup held open over the member's command state.
QCoro::Task<void> slashCommands(std::string member, Context& c) {
    // Awaited first because the draft below goes to the session that chat() finds afterwards. If
    // it finds none, only the draft is skipped.
    co_await PreviewSessions::freshSession(c.store, c.shell);
    transcriptFixture(c.store, "transcript-empty");
    c.store.setCommandPreview(member);
    if (ChatSession* session = chat(c.store)) session->setDraft(slashDraft(member));
}

// ---- Search across conversations ----

QCoro::Task<void> historySearch(std::string member, Context& c) {
    HistorySearch& search = c.store.historySearch();
    search.setQuery("retry");
    // This member returns without running the search, since no result may arrive to end the
    // loading state.
    if (member == "loading") {
        search.setLoading(true);
        co_return;
    }
    // "results" reads the fixture "search"; any other member adds its own name, so "empty" would
    // read "search-empty". It must be chosen before run is called.
    mock(c.store, [&](MockCLI::State& s) { s.searchFixture = member == "results" ? "search" : "search-" + member; });
    co_await search.run(&c.store, std::nullopt, false);
}

// ---- Drafts, interrupt and queue ----

const char* const queuedTexts[] = {"Run the retry tests and summarize any failures.",
                                   "Check the cancellation path before making more changes.",
                                   "Keep the public interface stable; update the documentation."};

// Opens the planner over a working transcript and then changes the session for the member. A
// member that matches no branch keeps that plain state.
void conversation(const std::string& member, Context& c) {
    openUnit(c.store, c.shell, "planner");
    transcriptFixture(c.store, "transcript-working");
    ChatSession* session = chat(c.store);
    if (!session) return;
    if (member.starts_with("draft")) {
        const std::string draft = "/review-changes docs/";
        session->setDraft(draft);
        session->composerCommands().setDismissed(draft);
        // The draft is saved before the switch to the other unit, because the same session object
        // receives a different draft right after it.
        session->persistDraft();
        openUnit(c.store, c.shell, "build-auth");
        session->setDraft("Check the retry tests before changing the implementation.");
        // "draft-a" ends on the planner again, where its own draft belongs; the other draft
        // members stay on build-auth.
        if (member == "draft-a") openUnit(c.store, c.shell, "planner");
    } else if (member.starts_with("queue")) {
        const int n = member == "queue-1" ? 1 : member == "queue-3" ? 3 : 20;
        MessageQueue queue{.revision = 4, .messages = std::vector<QueuedMessage>{}};
        for (int i = 1; i <= n; ++i) {
            queue.messages->push_back({.id = "queued-" + std::to_string(i),
                                       .text = queuedTexts[(i - 1) % 3],
                                       .status = "pending",
                                       .created = storeNow(c.store)});
        }
        session->setQueueOverride(queue);
        session->setDraft("Then review the remaining changes.");
    } else if (member == "interrupt-landed") {
        if (const auto& target = c.store.terminal()) {
            editFrame(c.store, target->host, [&](HostStatus& frame) {
                if (!frame.units) return;
                for (Unit& u : *frame.units) {
                    // The terminal's target is matched against the display name, not against the
                    // unit's name field.
                    if (displayName(u) != target->target) continue;
                    u.activity = "idle";
                    break;
                }
            });
        }
        session->setInterruptNotice("Turn interrupted");
    } else if (member == "interrupt-failed") {
        const Envelope e = failure("interrupt_timeout", "The unit is still working",
                                   "Open Terminal to check the current turn, then retry Interrupt.");
        session->setInterruptFailure(e);
        // The same failure is also the mocked answer, so an interrupt tried again from the preview
        // fails in the same way.
        mock(c.store, [&](MockCLI::State& s) { s.chatResponses["interrupt"] = e; });
    }
}

// ---- Attachments ----

// A 40 × 40 blue square with a white rounded rectangle, as PNG bytes.
Bytes thumbnail() {
    QImage image(40, 40, QImage::Format_ARGB32);
    image.fill(QColor(0, 122, 255));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::white);
    p.setPen(Qt::NoPen);
    // The rectangle is centred: 8 + 24 + 8 across and 9 + 22 + 9 down both make 40.
    p.drawRoundedRect(QRectF(8, 9, 24, 22), 3, 3);
    p.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // The painter has been ended by now, so the drawing is complete. The format is named because a
    // buffer has no file suffix to tell it from.
    image.save(&buffer, "PNG");
    return Bytes{std::vector<std::uint8_t>(png.begin(), png.end())};
}

DraftAttachment attachment(std::string path, std::string name, std::int64_t size, std::string kind) {
    DraftAttachment a;
    // A new id on each call keeps attachments distinct even when path and name are equal; it also
    // differs from run to run, so nothing should compare it with a fixed value.
    a.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    a.path = std::move(path);
    a.name = std::move(name);
    a.size = size;
    a.kind = std::move(kind);
    return a;
}

void attachments(const std::string& member, Context& c) {
    openUnit(c.store, c.shell, "planner");
    transcriptFixture(c.store, "transcript-working");
    ChatSession* session = chat(c.store);
    // "empty" stops here with the unit open and no draft. Later members all start from the draft
    // and one file, and "sent" changes nothing further in this function.
    if (!session || member == "empty") return;
    const DraftAttachment a = attachment("/example/notes.md", "notes.md", 2418, "file");
    DraftAttachment b = attachment("/example/layout.png", "layout.png", 148320, "image");
    b.thumbnail = thumbnail();
    const DraftAttachment cFile = attachment("/example/retry-tests.py", "retry-tests.py", 6140, "file");
    session->setDraft("Compare these files and explain the layout issue.");
    session->setDraftAttachments({a});
    if (member == "many" || member == "unsupported" || member == "uploading" || member == "queued") {
        session->setDraftAttachments({a, cFile, b});
    }
    if (member == "range") {
        auto list = session->draftAttachments();
        list.front().lineStart = 12;
        session->setDraftAttachments(list);
        list.front().lineEnd = 28;
        session->setDraftAttachments(list);
    }
    if (member == "uploading") session->setSending(true);
    const auto& target = c.store.terminal();
    if (member == "failed" && target) {
        session->setSendFailure(failure("attachment_upload_failed", "Attachment upload failed",
                                        "Check the host connection and retry Send. Your message and files are kept."));
        // Repeats the send as a command, reading the text back from the session, so the draft must
        // have been set before this point.
        session->setFailedSendCommand(
            {"send", target->target, "--text", session->draft(), "--attach", "/example/notes.md", "--queue"});
    }
    if (member == "unsupported" && target) {
        bool found = false;
        editFrame(c.store, target->host, [&](HostStatus& frame) {
            if (!frame.units) return;
            for (Unit& u : *frame.units) {
                if (displayName(u) != target->target) continue;
                u.attachment_support = AttachmentSupport{.files = true, .images = false, .delivery = "host_reference"};
                found = true;
            }
        });
        // The failure is shown only if a unit was really marked as unable to take images, so the
        // message and the unit's declared support agree.
        if (found) {
            session->setAttachmentFailure(
                failure("attachment_images_unsupported", "This runtime cannot read image attachments",
                        "Remove the image or select a runtime with image-reference support."));
            session->setAttachmentCommand({"help", "send"});
        }
    }
    if (member == "queued") {
        // Takes its text from the draft, so it must be built before the draft is cleared below.
        // Clearing draft and files leaves the message in the queue only.
        QueuedMessage message{
            .id = "attachment-queue", .text = session->draft(), .status = "pending", .created = 10000.0};
        message.attachments = std::vector<ChatAttachment>{
            {.name = "notes.md", .host_path = "/example/notes.md", .size = 2418, .kind = "file"},
            {.name = "layout.png", .host_path = "/example/layout.png", .size = 148320, .kind = "image"}};
        session->setQueueOverride(MessageQueue{.revision = 2, .messages = std::vector<QueuedMessage>{message}});
        session->setDraftAttachments({});
        session->setDraft("");
    }
}

// ---- Find ----

void find(const std::string& member, Context& c) {
    openUnit(c.store, c.shell, "build-auth");
    c.store.setFindPreview(member);
    // Members other than "zero" reset the anchor, so one left by an earlier screen does not carry
    // over.
    c.store.setChatPreviewAnchor(member == "zero" ? std::optional<std::string>("event-111") : std::nullopt);
}

// ---- Stop and close ----

QCoro::Task<void> stopOrClose(std::string member, Context& c) {
    openUnit(c.store, c.shell, "planner");
    const auto pair = unit(c.store, "planner");
    if (!pair) co_return;
    const bool closing = member == "close-toast";
    co_await UnitActions::run(pair->first, pair->second, c.store, closing);
    // The unit list is changed by hand once the action has finished: closing removes the unit,
    // stopping keeps it with the activity "stopped".
    editFrame(c.store, pair->first, [&](HostStatus& frame) {
        if (!frame.units) return;
        auto& units = *frame.units;
        if (closing) {
            std::erase_if(units, [&](const Unit& u) { return u.name == pair->second.name; });
            return;
        }
        for (Unit& u : units) {
            if (u.name != pair->second.name) continue;
            u.activity = "stopped";
            break;
        }
    });
}

// The member is passed by value into the coroutine, so it stays valid across each co_await. The
// Context is only referenced and must outlive the returned task.
Step task(QCoro::Task<void> (*run)(std::string, Context&), std::string member) {
    return {[run, member](Context& c) { return run(member, c); }, makeRoot};
}

}  // namespace

// Prefixes are compared whole, so the caller decides where the name is cut. "chat-find-zero" must
// arrive as "chat-find-" and "zero"; cut after "chat-", it would reach conversation, which has no
// such member. An unknown prefix gives nullopt, while an unknown member is not rejected here.
std::optional<Step> chatFamilyStep(std::string_view prefix, std::string_view member) {
    // An owned copy, because the steps keep the member and may run after the caller's view has
    // expired.
    const std::string m(member);
    if (prefix == "programmatic-") return task(programmatic, m);
    if (prefix == "toast:") return task(stopOrClose, m);
    if (prefix == "chat-block-") return root([m](Context& c) { blocked(m, c); });
    if (prefix == "chat-slash-") return task(slashCommands, m);
    if (prefix == "chat-") return root([m](Context& c) { conversation(m, c); });
    if (prefix == "chat-find-") return root([m](Context& c) { find(m, c); });
    if (prefix == "chat-attach-") {
        return Step{now([m](Context& c) { attachments(m, c); }), [sent = m == "sent"](Context& c) -> QWidget* {
                        return new AttachmentPreviewRoot(c.store, c.shell, sent);
                    }};
    }
    if (prefix == "history-search-") {
        return Step{[m](Context& c) { return historySearch(m, c); },
                    [](Context& c) -> QWidget* { return new HistorySearchSheet(c.store); }};
    }
    return std::nullopt;
}

}  // namespace tolvane::PreviewWindow
