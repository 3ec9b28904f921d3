/*
 * Shows the active framework in a popup, one editor row per framework setting, and a button that
 * runs the framework's checks. Edits and choices become command lines that go to the store; when
 * the store reports a framework change, showActive() replaces the popup row and syncRows() matches
 * the setting rows to the new list. Rows are reused by identity so that focus and unsaved text
 * survive a reload. Handlers may run inside widgets that are being replaced, so old widgets are
 * removed with deleteLater().
 */
#include "Tolvane/Settings/FrameworkSettings.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <map>

#include "Tolvane/Bridge/CLICommands.h"
#include "Tolvane/DesignSystem/Activity/Fmt.h"
#include "Tolvane/DesignSystem/Controls/TButton.h"
#include "Tolvane/DesignSystem/Controls/TField.h"
#include "Tolvane/DesignSystem/Controls/TPopup.h"
#include "Tolvane/DesignSystem/Controls/TSettingsRow.h"
#include "Tolvane/DesignSystem/Controls/TSwitch.h"
#include "Tolvane/DesignSystem/Controls/TText.h"
#include "Tolvane/DesignSystem/Surfaces/SheetHairline.h"
#include "Tolvane/DesignSystem/Surfaces/StateBlock.h"
#include "Tolvane/DesignSystem/ZoomState.h"
#include "Tolvane/Platform/QtText.h"
#include "Tolvane/Setup/CheckList.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane {

namespace {

// A row's identity: its key, and which of the settings with that key it is, so settings that
// share a key (or have none) still get one row each.
std::vector<std::string> frameworkRowIds(const std::vector<FrameworkSetting>& settings) {
    // Two settings with key "a" and one without a key give "ka#0", "ka#1" and "-#0". The "k"
    // prefix keeps a key that is literally "-" apart from a missing key.
    std::map<std::optional<std::string>, int> seen;
    std::vector<std::string> ids;
    for (const FrameworkSetting& s : settings) {
        const int n = seen[s.key]++;
        ids.push_back((s.key ? "k" + *s.key : std::string("-")) + "#" + std::to_string(n));
    }
    return ids;
}

}  // namespace

// The type is tested before the list of options, so a boolean that also carries options still gets
// a switch.
FrameworkSettingRow::Kind FrameworkSettingRow::kind(const FrameworkSetting& item) {
    if (item.type == "bool" || item.type == "boolean") return Kind::toggle;
    if (item.enum_) return Kind::choice;
    return Kind::text;
}

// The stored value comes first, then the default, then an empty string. Booleans are spelled
// "true" and "false" because build() compares the text with "true" to set the switch.
std::string FrameworkSettingRow::seed(const FrameworkSetting& item) {
    const auto& stored = item.value ? item.value : item.default_;
    if (!stored) return {};
    if (const bool* b = stored->asBool()) return *b ? "true" : "false";
    return stored->display();
}

FrameworkSettingRow::FrameworkSettingRow(TolvaneStore& store, FrameworkSetting item, QWidget* parent)
    : QWidget(parent), store_(store), item_(std::move(item)), value_(seed(item_)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    build();
}

void FrameworkSettingRow::setValue(std::string value) {
    if (value == value_) return;
    value_ = std::move(value);
    // A switch or popup shows the value it was built with, so it has to be rebuilt. A text field
    // already holds what was typed, and rebuilding it would take away the focus.
    if (kind(item_) != Kind::text) build();
}

// The old item is given the new stored value before the comparison, so only a difference in
// something else, such as the description or the options, causes a rebuild. value_ is left alone:
// text typed but not saved stays, even through a rebuild.
void FrameworkSettingRow::setItem(FrameworkSetting item) {
    FrameworkSetting shown = item_;
    shown.value = item.value;
    item_ = std::move(item);
    // The stored value is only ever a seed; rebuilding for it alone would take the focus away.
    if (!(shown == item_)) build();
}

// Sends value_, so handlers must update it first. A setting without a key can't be addressed and
// is skipped; if no command line can be made from the value, the error is shown under the matching
// command instead.
void FrameworkSettingRow::save() {
    if (!item_.key) return;
    const auto line = CLICommands::frameworkSettings(*item_.key, value_);
    if (line) store_.perform(*line, std::nullopt);
    else store_.show(line.error(), {"framework", "settings", *item_.key}, std::nullopt);
}

void FrameworkSettingRow::build() {
    // setValue() can get here from the old editor's own signal or action, so that editor must
    // outlive the call.
    if (editor_) editor_->deleteLater();
    QWidget* content = nullptr;
    switch (kind(item_)) {
    case Kind::toggle: {
        auto* toggle = new TSwitch(value_ == "true" ? QStringLiteral("On") : QStringLiteral("Off"), value_ == "true");
        connect(toggle, &TSwitch::isOnChanged, this, [this](bool on) {
            setValue(on ? "true" : "false");
            save();
        });
        content = toggle;
        break;
    }
    case Kind::choice: {
        TPopup::Options options;
        // An empty value shows "Choose" as a prompt, while selected below stays empty.
        options.value = value_.empty() ? QStringLiteral("Choose") : q(value_);
        for (const std::string& option : *item_.enum_) {
            options.items.push_back({.id = q(option), .title = q(option), .action = [this, option] {
                                         setValue(option);
                                         save();
                                     }});
        }
        options.selected = q(value_);
        options.size = TButtonSize::sm;
        options.stacked = true;
        content = new TPopup(options);
        break;
    }
    case Kind::text: {
        auto* box = new QWidget;
        auto* line = new QHBoxLayout(box);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(int(8 * z()));
        TField::Options options;
        // The field is seeded with the default when nothing is stored, so this placeholder mostly
        // matters once the user clears the field.
        options.placeholder = item_.default_ ? q(item_.default_->display()) : QString();
        options.mono = item_.type == "number";
        options.onSubmit = [this] { save(); };
        auto* field = new TField(options, box);
        field->setText(q(value_));
        field->setMaximumWidth(240);
        // Connected after setText(), so filling in the seed doesn't count as an edit. From then on
        // value_ follows each keystroke, and both the Save button and Return send the current
        // text.
        connect(field, &TField::textChanged, this, [this](const QString& text) { value_ = text.toStdString(); });
        line->addWidget(field);
        line->addWidget(new TButton(
            QStringLiteral("Save"), {.kind = TButtonKind::quiet, .size = TButtonSize::sm, .key = QStringLiteral("⏎")},
            [this] { save(); }, box));
        line->addStretch(1);
        content = box;
        break;
    }
    }
    editor_ = new TSettingsRow(q(Fmt::humanize(item_.key.value_or("Setting"))),
                               {.info = q(item_.description.value_or("Framework setting")),
                                .code = item_.key ? std::optional(q(*item_.key)) : std::nullopt,
                                .centred = true},
                               content, this);
    layout()->addWidget(editor_);
}

// Loading is decided once, by the constructor argument. The early return also skips the store
// connection, so syncRows() can't run before build() has made the column and the "None" row it
// relies on.
FrameworkSettings::FrameworkSettings(TolvaneStore& store, FrameworkList frameworks, bool loaded, QWidget* parent)
    : QWidget(parent), store_(store), frameworks_(std::move(frameworks)), loaded_(loaded) {
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(int(16 * z()));
    if (!loaded_) {
        column_->addWidget(new LoadingBlock({0.6, 0.4, 0.5}, 0.3, false, timerScheduler(), this));
        return;
    }
    build();
    connect(&store_, &TolvaneStore::changed, this, [this](TolvaneStore::Field f) {
        if (f != TolvaneStore::Field::framework) return;
        showActive();
        syncRows();
    });
}

// Without a usable list the active framework becomes the only entry, so the popup still has
// something to show.
std::vector<FrameworkEntry> FrameworkSettings::entries(const FrameworkList& frameworks,
                                                       const FrameworkDescribe& active) {
    if (frameworks.frameworks && !frameworks.frameworks->empty()) return *frameworks.frameworks;
    return {FrameworkEntry{name(active), std::nullopt, std::nullopt, std::nullopt}};
}

QString FrameworkSettings::subtitle(const FrameworkEntry& entry) {
    QStringList parts;
    if (entry.version) parts << q(*entry.version);
    if (entry.source) parts << q(*entry.source);
    return parts.join(QStringLiteral(" · "));
}

// A missing name is passed on as an empty string; if the command can't be built from it, the error
// is shown and nothing is performed.
void FrameworkSettings::use(const FrameworkEntry& entry) {
    const auto line = CLICommands::frameworkUse(entry.name.value_or(""));
    if (line) store_.perform(*line, std::nullopt);
    else store_.show(line.error(), {"framework", "use"}, std::nullopt);
}

QCoro::Task<void> FrameworkSettings::validate() { return validateTask(this, store_); }

// The section may be destroyed while the action runs, so the coroutine works through a QPointer
// and checks it again after the wait. The store comes as its own parameter so that it isn't
// reached through the section. The Validate button must exist, which means build() has run.
QCoro::Task<void> FrameworkSettings::validateTask(QPointer<FrameworkSettings> self, TolvaneStore& store) {
    if (!self) co_return;
    self->validating_ = true;
    self->validateButton_->setLoading(true);
    const Envelope reply = co_await store.action(CLICommands::frameworkValidate(), std::nullopt, false);
    if (!self) co_return;
    self->validating_ = false;
    self->validateButton_->setLoading(false);
    // A reply without data, or with data that doesn't decode, leaves an empty list, so results
    // from an earlier run don't stay on show.
    const auto report = reply.data ? reply.data->decode<CheckReport>() : std::nullopt;
    self->checks_ = report && report->checks ? *report->checks : std::vector<Check>{};
    self->showChecks();
}

// The parts that never change while the section lives: the slots for the popup and the rows,
// the hairline and the Validate button.
void FrameworkSettings::build() {
    showActive();
    auto* rows = new QWidget(this);
    rowColumn_ = new QVBoxLayout(rows);
    rowColumn_->setContentsMargins(0, 0, 0, 0);
    rowColumn_->setSpacing(int(16 * z()));
    // Has to exist before syncRows(), which takes the parent of new rows from it and counts row
    // positions from it.
    none_ =
        new TSettingsRow(QStringLiteral("Settings"), {},
                         new TText(QStringLiteral("None for this framework"), TType::small, P::TokenName::text3), rows);
    rowColumn_->addWidget(none_);
    column_->addWidget(rows);
    syncRows();
    column_->addWidget(new SheetHairline(Qt::Horizontal, P::TokenName::border, this));
    // The click handler drops the returned task. A QCoro task starts at once and keeps running
    // without its owner, so the checks still finish.
    validateButton_ = new TButton(QStringLiteral("Validate"),
                                  {.kind = TButtonKind::secondary,
                                   .size = TButtonSize::sm,
                                   .loading = validating_,
                                   .help = QStringLiteral("Run the framework checks")},
                                  [this] { this->validate(); });
    validateButton_->setObjectName(QStringLiteral("validate"));
    column_->addWidget(
        new TSettingsRow(QStringLiteral("Checks"),
                         {.info = QStringLiteral("Runs the framework's own checks on this computer."), .centred = true},
                         validateButton_, this));
}

void FrameworkSettings::showActive() {
    const FrameworkDescribe& active = store_.framework();
    const QString activeName = q(name(active));
    TPopup::Options options;
    options.value = activeName;
    for (const FrameworkEntry& entry : entries(frameworks_, active)) {
        // Each action copies its entry, since the list being looped over is a temporary. An entry
        // without a name is titled "unknown" but keeps an empty id.
        options.items.push_back({.id = q(entry.name.value_or("")),
                                 .title = q(entry.name.value_or("unknown")),
                                 .subtitle = subtitle(entry),
                                 .action = [this, entry] { use(entry); }});
    }
    options.selected = activeName;
    options.stacked = true;
    auto* popup = new TPopup(options);
    popup->setObjectName(QStringLiteral("frameworkPopup"));
    auto* row = new TSettingsRow(
        QStringLiteral("Active"),
        {.info = QStringLiteral("A framework adds lane roles, tiers and review rules. “none” runs core only."),
         .centred = true},
        popup, this);
    // Choosing in the popup may reload the framework before its action returns: the old row
    // goes later.
    if (active_) {
        // replaceWidget() hands back the old layout item, which the caller owns; deleting it
        // leaves the widget itself alive. The widget is then hidden so that it doesn't linger on
        // screen until its deferred deletion.
        delete column_->replaceWidget(active_, row);
        active_->hide();
        active_->deleteLater();
    } else {
        // The first call comes from build() while the column is empty; index 0 keeps this row
        // above everything added later.
        column_->insertWidget(0, row);
    }
    active_ = row;
}

// Matches rows to settings by id. With rows a, b, c and new settings c, a, d, the rows for c and a
// are reused, d gets a new row and b is removed. Rows are taken out of rows_ as they match, so
// what remains there after the loop is exactly what has to go.
void FrameworkSettings::syncRows() {
    const auto settings = store_.framework().settings.value_or(std::vector<FrameworkSetting>{});
    const auto ids = frameworkRowIds(settings);
    std::vector<KeyedRow> kept;
    for (size_t i = 0; i < settings.size(); ++i) {
        auto old = std::ranges::find(rows_, ids[i], &KeyedRow::id);
        if (old == rows_.end()) {
            kept.push_back({ids[i], new FrameworkSettingRow(store_, settings[i], none_->parentWidget())});
            continue;
        }
        old->row->setItem(settings[i]);
        // Copied before the erase below, which invalidates the iterator.
        kept.push_back(*old);
        rows_.erase(old);
    }
    // A toggle's own save may reload the framework before its handler returns: rows go later.
    for (const KeyedRow& gone : rows_) {
        rowColumn_->removeWidget(gone.row);
        gone.row->hide();
        gone.row->deleteLater();
    }
    rows_ = std::move(kept);
    for (size_t i = 0; i < rows_.size(); ++i) {
        const int at = int(i) + 1;  // after the "None" row
        // Rows before this position are already final, so only misplaced ones move. Continuing the
        // example, the layout holds "None", a, c: c moves from 2 to 1, a is then already at 2, and
        // d, not yet in the layout, goes in at 3. Leaving well-placed rows alone avoids needless
        // layout work.
        if (rowColumn_->indexOf(rows_[i].row) == at) continue;
        rowColumn_->removeWidget(rows_[i].row);
        rowColumn_->insertWidget(at, rows_[i].row);
    }
    // The "None" row is hidden rather than removed, so it keeps index 0 and the offset above stays
    // right.
    none_->setVisible(rows_.empty());
}

// Reads checks_ without testing it, so it must be set first, as validateTask() does. The first
// result goes to the end of the column, below the Validate row; later ones take the same place.
void FrameworkSettings::showChecks() {
    auto* row = new TSettingsRow(QString(), {}, new CheckList(*checks_), this);
    if (checksRow_) {
        delete column_->replaceWidget(checksRow_, row);
        checksRow_->deleteLater();
    } else {
        column_->addWidget(row);
    }
    checksRow_ = row;
}

}  // namespace tolvane

#include "moc_FrameworkSettings.cpp"
