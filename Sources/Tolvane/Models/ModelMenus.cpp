/*
 * Turns a roster and the current choice into what the model popup and effort control show, and
 * parses the window size a user types. The functions keep no state, so a caller passes the full
 * input each time. Menu rows and lookups are tied together by ids of the form "provider:model":
 * items() writes them, selectedID() names the current one and entryFor() finds the entry again by
 * building the same string.
 */
#include "Tolvane/Models/ModelMenus.h"

#include <algorithm>
#include <charconv>

#include "Tolvane/DesignSystem/Activity/Fmt.h"
#include "Tolvane/Platform/QtText.h"

namespace tolvane {

namespace {

// Makes an absent provider and an empty one equal in ids and lookups.
std::string providerOf(const ModelEntry& e) { return e.provider.value_or(""); }

}  // namespace

namespace ModelMenus {

std::vector<ModelEntry> sorted(const ModelPopupInput& in) {
    std::vector<ModelEntry> kept;
    for (const ModelEntry& e : in.models) {
        if (!e.id) continue;
        // Without a provider in the input, entries that name one are left out; with one, even an
        // empty string, entries of different providers are listed together.
        if (!in.provider && e.provider) continue;
        // A hidden entry stays listed while it is the current model, so the choice does not vanish
        // from its own menu.
        if (!in.showHidden && e.hidden.value_or(false) && *e.id != in.model) continue;
        kept.push_back(e);
    }
    std::stable_sort(kept.begin(), kept.end(), [](const ModelEntry& a, const ModelEntry& b) {
        // Entries without an id were dropped above, so *a.id holds a value. A missing priority
        // counts as 100: within one provider name, priority 5 comes before an entry without one,
        // and 101 after it. Equal keys keep roster order.
        const auto ka = std::tuple(a.provider_name.value_or(""), a.priority.value_or(100), *a.id);
        const auto kb = std::tuple(b.provider_name.value_or(""), b.priority.value_or(100), *b.id);
        return ka < kb;
    });
    return kept;
}

ModelDisplay display(const ModelPopupInput& in) {
    return ModelDisplay::make(in.model, in.provider.value_or(""), in.runtime, in.models);
}

QString value(const ModelPopupInput& in) {
    if (!in.model.empty()) return display(in).name;
    if (in.defaultDetail) return in.defaultLabel + QStringLiteral(" \u00B7 ") + *in.defaultDetail;
    return in.defaultLabel;
}

// Model "m" of provider "p" gives "p:m", and without a provider ":m". The format must match the
// one in items() and entryFor().
QString selectedID(const ModelPopupInput& in) { return q(in.provider.value_or("")) + QLatin1Char(':') + q(in.model); }

std::vector<TMenuItem> items(const ModelPopupInput& in) {
    std::vector<TMenuItem> out;
    TMenuItem def;
    def.title = in.defaultLabel;
    def.subtitle = in.defaultDetail;
    out.push_back(def);
    std::optional<QString> lastProvider;
    for (const ModelEntry& e : sorted(in)) {
        const ModelDisplay d = ModelDisplay::make(*e.id, providerOf(e), in.runtime, in.models);
        TMenuItem item;
        item.id = q(providerOf(e)) + QLatin1Char(':') + q(*e.id);
        item.title = d.name;
        item.modelDisplay = d;
        // The title goes on the first row of each run of equal provider names. The optional tells
        // "no row yet" from an empty name, so a first group with an empty name still sets its
        // title.
        if (!lastProvider || *lastProvider != d.providerName) item.sectionTitle = d.providerName;
        lastProvider = d.providerName;
        out.push_back(item);
    }
    // A typed id that the roster lacks gets a row of its own, so the current choice can still be
    // found in the menu.
    if (!in.model.empty() && !entry(in.models, in.model, in.provider.value_or(""))) {
        TMenuItem typed;
        typed.id = selectedID(in);
        typed.modelDisplay = display(in);
        typed.title = typed.modelDisplay->name;
        out.push_back(typed);
    }
    if (in.runtime == "codex") {
        TMenuItem hidden;
        hidden.id = hiddenID;
        hidden.title = in.showHidden ? QStringLiteral("Hide hidden models") : QStringLiteral("Show hidden models");
        hidden.separatorBefore = true;
        out.push_back(hidden);
    }
    TMenuItem custom;
    custom.id = customID;
    custom.title = QStringLiteral("Add model id\u2026");
    custom.separatorBefore = true;
    out.push_back(custom);
    return out;
}

// Roster ids contain a colon, so "hidden" and "custom" match nothing here. The search runs over
// the sorted list, so an entry filtered out of the menu is not found either.
std::optional<ModelEntry> entryFor(const ModelPopupInput& in, const QString& id) {
    for (const ModelEntry& e : sorted(in))
        if (q(providerOf(e)) + QLatin1Char(':') + q(*e.id) == id) return e;
    return std::nullopt;
}

// The pointer refers into `models` and is valid only while that vector is unchanged.
const ModelEntry* entry(const std::vector<ModelEntry>& models, const std::string& model, const std::string& provider) {
    for (const ModelEntry& e : models)
        if (e.id && *e.id == model && providerOf(e) == provider) return &e;
    return nullptr;
}

std::vector<TSegment> effortSegments(const std::vector<std::string>& efforts, const std::string& effort,
                                     const QString& defaultLabel) {
    std::vector<std::string> values = efforts;
    // With efforts "low" and "high" and a chosen "max", the segments are the default, Low, High
    // and Max. The default carries an empty value, the same as no effort chosen.
    if (!effort.empty() && std::find(values.begin(), values.end(), effort) == values.end()) values.push_back(effort);
    std::vector<TSegment> out{{QString(), defaultLabel}};
    for (const std::string& v : values) out.push_back({q(v), capitalized(q(v))});
    return out;
}

// Default plus three efforts makes four segments and stays segmented; a fourth effort makes five
// and switches to the popup.
bool effortAsPopup(const std::vector<TSegment>& segments, bool compact) { return compact || segments.size() > 4; }

bool assumedWindow(const ModelEntry& model) { return model.window_source == "assumed"; }

std::optional<QString> windowCaption(const std::optional<ModelEntry>& model, bool onlyAssumed) {
    if (!model || !model->window) return std::nullopt;
    const bool assumed = assumedWindow(*model);
    if (onlyAssumed && !assumed) return std::nullopt;
    QString text = QStringLiteral("Window ") + q(Fmt::tokens(*model->window));
    if (assumed) text += QStringLiteral(" \u00B7 assumed");
    return text;
}

std::optional<std::int64_t> wholeNumber(const QString& text) {
    const std::string s = text.toStdString();
    size_t start = 0;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) start = 1;
    // Covers both empty text and a lone sign, which also makes reading s[0] below valid.
    if (start == s.size()) return std::nullopt;
    for (size_t i = start; i < s.size(); ++i)
        if (s[i] < '0' || s[i] > '9') return std::nullopt;
    std::int64_t value = 0;
    // from_chars takes "-" but not "+".
    const char* first = s.data() + (s[0] == '+' ? 1 : 0);
    const auto [end, ec] = std::from_chars(first, s.data() + s.size(), value);
    // The text is known to be digits by now, so what can still fail is the range: a number beyond
    // 64 bits gives nothing. "+200000" yields 200000, while "200K" was already refused at the K.
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return value;
}

QString capitalized(const QString& text) {
    QString out = text.toLower();
    bool start = true;
    for (qsizetype i = 0; i < out.size(); ++i) {
        // Only white space starts a new word: "extra HIGH" becomes "Extra High", but "x-high"
        // becomes "X-high".
        if (out.at(i).isSpace()) {
            start = true;
        } else if (start) {
            out[i] = out.at(i).toUpper();
            start = false;
        }
    }
    return out;
}

QString runtimeName(const QString& runtime) {
    if (runtime == QLatin1String("claude")) return QStringLiteral("Claude Code");
    if (runtime == QLatin1String("codex")) return QStringLiteral("Codex");
    return capitalized(runtime);
}

}  // namespace ModelMenus

}  // namespace tolvane
