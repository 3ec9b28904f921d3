/*
 * Shows and edits the context limit at which a runtime's conversations are refreshed. The defaults
 * seed the text field, typing updates `field_`, and submitting turns that text into a command line
 * which a coroutine sends through the store. The reply comes back as a note under the field or a
 * "Saved" mark that goes away after a delay. The functions in DefaultContextSelection do the text
 * work without touching the widgets, and `refresh` brings the widgets in line with the row's
 * state.
 */
#include "Tolvane/Models/ContextDefaultRow.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <charconv>

#include "Tolvane/Bridge/CLICommands.h"
#include "Tolvane/Bridge/FeedClock.h"
#include "Tolvane/DesignSystem/Activity/Fmt.h"
#include "Tolvane/DesignSystem/Controls/Info.h"
#include "Tolvane/DesignSystem/Controls/TField.h"
#include "Tolvane/DesignSystem/Controls/TText.h"
#include "Tolvane/DesignSystem/ZoomState.h"
#include "Tolvane/Keyboard/ChordText.h"
#include "Tolvane/Models/DefaultModelCell.h"
#include "Tolvane/Models/ModelMenus.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane {

namespace DefaultContextSelection {

// Trims spaces and tabs at the ends, drops percent signs and lowers the case, so " 70% " becomes
// "70" and "AUTO" becomes "auto". Blank text gives an empty string.
std::string normalized(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    std::string out;
    for (char c : text.substr(first, text.find_last_not_of(" \t") - first + 1)) {
        if (c == '%') continue;
        out += char(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

// Accepts an optional sign followed by digits only; an empty text, a lone sign or a value too
// large for `long long` gives nothing.
std::optional<long long> number(const std::string& n) {
    size_t start = !n.empty() && (n[0] == '+' || n[0] == '-') ? 1 : 0;
    if (start == n.size()) return std::nullopt;
    for (size_t i = start; i < n.size(); ++i)
        if (n[i] < '0' || n[i] > '9') return std::nullopt;
    long long value = 0;
    // `from_chars` takes a minus sign but not a plus, so a leading plus is stepped over.
    const char* first = n.data() + (n[0] == '+' ? 1 : 0);
    const auto [end, ec] = std::from_chars(first, n.data() + n.size(), value);
    if (ec != std::errc() || end != n.data() + n.size()) return std::nullopt;
    return value;
}

// The source recorded for `ctx_limit` decides which half is filled: a configured limit comes back
// as a token count, a derived one as a share of the window. The caller shows the count when there
// is one, else the share.
Initial initial(const std::string& runtime, const std::optional<DefaultRow>& defaults) {
    if (defaults && defaults->sources && !defaults->sources->empty()) {
        const auto it = defaults->sources->find("ctx_limit");
        const std::string source = it == defaults->sources->end() ? "" : it->second;
        if (source.starts_with("config:") && defaults->ctx_limit) return {std::to_string(*defaults->ctx_limit), "auto"};
        if (source.starts_with("derived:") && defaults->ctx_limit && defaults->ctx_window &&
            *defaults->ctx_window >= 1) {
            // A limit of 140000 in a window of 200000 gives "70". The check above keeps the
            // divisor at 1 or more.
            const double share = double(*defaults->ctx_limit) / double(*defaults->ctx_window) * 100;
            return {"", QString::number(share, 'f', 0).toStdString()};
        }
    }
    // Also the answer when the source is known but the numbers it needs are missing.
    return {"", runtime == "codex" ? "auto" : "70"};
}

namespace {

// A token count wins over a share. "auto" stays bare and other text gets a percent sign, so "70"
// becomes "70%".
std::string value(const std::string& context, const std::string& percent) {
    return !context.empty() ? context : percent == "auto" ? "auto" : percent + "%";
}

}  // namespace

CLICommands::Line argv(const std::string& runtime, const std::string& context, const std::string& percent) {
    return CLICommands::modelsCtx(runtime, value(context, percent), std::nullopt);
}

std::string value(const std::string& field) {
    const std::string n = normalized(field);
    if (n.empty()) return value("", "auto");
    const auto count = number(n);
    // 100 is the border between the two meanings: "100" is sent as "100%", while "200000" is sent
    // as a token count without a sign.
    if (count && *count > 100) return value(std::to_string(*count), "");
    // A share, "auto", or any other text: the backend judges it.
    return value("", n);
}

CLICommands::Line argv(const std::string& runtime, const std::string& field) {
    return CLICommands::modelsCtx(runtime, value(field), std::nullopt);
}

}  // namespace DefaultContextSelection

namespace DCS = DefaultContextSelection;

ContextDefaultRow::ContextDefaultRow(TolvaneStore& store, std::string runtime, std::optional<std::string> host,
                                     std::optional<DefaultRow> defaults, QWidget* parent)
    : QWidget(parent), store_(store), runtime_(std::move(runtime)), host_(std::move(host)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(int(6 * z()));
    auto* row = new QHBoxLayout;
    row->setSpacing(int(8 * z()));
    const QString name = ModelMenus::runtimeName(QString::fromStdString(runtime_));
    TLabelOptions label;
    label.info = QStringLiteral(
                     "Refreshes a conversation when its context reaches this share of the model's window. A number "
                     "above 100 is an absolute token count; \u201Cauto\u201D lets ") +
                 name + QStringLiteral(" compact on its own. ") + chordLabel(QStringLiteral("\u23CE")) +
                 QStringLiteral(" saves.");
    row->addWidget(new TLabel(QStringLiteral("Refresh at"), label, this));
    TFieldOptions fo;
    fo.placeholder = runtime_ == "codex" ? QStringLiteral("auto") : QStringLiteral("70");
    fo.mono = true;
    fo.onSubmit = [this] { save(); };
    editor_ = new TField(fo, this);
    editor_->setFixedWidth(128);
    connect(editor_, &TField::textChanged, this, [this](const QString& t) {
        field_ = t.toStdString();
        refresh();
    });
    row->addWidget(editor_);
    savedMark_ = new TText(QStringLiteral("Saved"), TType::caption, P::TokenName::okFg, 1, this);
    row->addWidget(savedMark_);
    row->addStretch(1);
    column->addLayout(row);
    note_ = new TText(QString(), TType::caption, P::TokenName::warnFg, 0, this);
    column->addWidget(note_);
    // Must come last: it ends in `refresh`, which uses the editor, the mark and the note created
    // above.
    setDefaults(std::move(defaults));
}

void ContextDefaultRow::setDefaults(std::optional<DefaultRow> defaults) {
    // Equal defaults arriving again must not overwrite what the user is typing. `seeded_` lets the
    // first call through even when both sides are empty.
    if (seeded_ && defaults == defaults_) return;
    seeded_ = true;
    defaults_ = std::move(defaults);
    const auto init = DCS::initial(runtime_, defaults_);
    setField(!init.context.empty() ? init.context : init.percent);
}

void ContextDefaultRow::setField(const std::string& text) {
    field_ = text;
    if (editor_->text().toStdString() != text) editor_->setText(QString::fromStdString(text));
    // Needed even when the editor's text is unchanged, because the trailing text also depends on
    // `defaults_`.
    refresh();
}

std::string ContextDefaultRow::trailing() const {
    const std::string n = DCS::normalized(field_);
    const auto value = DCS::number(n);
    std::vector<std::string> parts;
    // The sign appears for numbers that will be sent as a share, not for "auto" or a token count.
    // A blank field gets it where the placeholder is "70".
    if ((n.empty() && runtime_ != "codex") || (value && *value <= 100)) parts.push_back("%");
    if (defaults_ && defaults_->ctx_limit) parts.push_back("= " + Fmt::tokens(*defaults_->ctx_limit));
    std::string out;
    for (const auto& p : parts) out += (out.empty() ? "" : "  ") + p;
    return out;
}

void ContextDefaultRow::save() {
    auto line = DCS::argv(runtime_, field_);
    if (!line) {
        // A value that would read as an option is refused before it is sent, as a failed reply.
        message_ = replyMessage(line.error());
        store_.show(line.error(), CLICommands::shown(line), host_);
        refresh();
        return;
    }
    // The coroutine gets its own copies and a guarded pointer, because the row may be deleted
    // before the reply arrives.
    write(QPointer<ContextDefaultRow>(this), &store_, std::move(*line), host_);
}

QCoro::Task<void> ContextDefaultRow::write(QPointer<ContextDefaultRow> self, TolvaneStore* store,
                                           std::vector<std::string> words, std::optional<std::string> host) {
    Envelope reply = co_await store->action(std::move(words), std::move(host), false);
    // After the wait the row may be gone, and then none of its members may be touched. The command
    // itself has been sent regardless.
    if (!self) co_return;
    self->message_ = replyMessage(reply);
    if (reply.ok == true) {
        // Saving again restarts the mark's time: the first timer holds 1 while the row is at 2, so
        // it does nothing and the second timer hides the mark.
        const int generation = ++self->generation_;
        self->saved_ = true;
        QPointer<ContextDefaultRow> row = self;
        store->clock().after(self, 2, [row, generation] {
            if (!row || row->generation_ != generation) return;
            row->saved_ = false;
            row->refresh();
        });
    }
    // Runs for failures too, so that the reply's message appears in the note.
    self->refresh();
}

// Copies the row's state into the widgets. Code that changes `field_`, `defaults_`, `saved_` or
// `message_` has to call this afterwards, or the display stays stale.
void ContextDefaultRow::refresh() {
    editor_->setTrailing(QString::fromStdString(trailing()));
    savedMark_->setVisible(saved_);
    note_->setText(QString::fromStdString(message_));
    note_->setVisible(!message_.empty());
}

}  // namespace tolvane

#include "moc_ContextDefaultRow.cpp"
