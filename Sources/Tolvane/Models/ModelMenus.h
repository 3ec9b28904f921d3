#pragma once

// What the model popup and the effort control offer: roster order, menu items, segments and
// the window caption's texts, apart from the widgets that show them.

#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Tolvane/DesignSystem/Controls/ModelDisplay.h"
#include "Tolvane/DesignSystem/Controls/TMenu.h"
#include "Tolvane/DesignSystem/Controls/TSegmented.h"
#include "Tolvane/Model/Models.h"

namespace tolvane {

// The inputs of a model popup; `provider` is absent when the popup edits the runtime's own
// models only.
struct ModelPopupInput {
    std::string model;
    std::optional<std::string> provider;
    std::vector<ModelEntry> models;
    std::string runtime;
    QString defaultLabel;
    std::optional<QString> defaultDetail;
    bool showHidden = false;
    // What a reader hears the popup named; "Model" when empty.
    QString name;
};

namespace ModelMenus {

// Item ids of the popup besides the roster's "provider:model" ids.
inline const QString hiddenID = QStringLiteral("hidden");
inline const QString customID = QStringLiteral("custom");

// The roster entries listed, in menu order (provider name, priority, id).
std::vector<ModelEntry> sorted(const ModelPopupInput& in);
ModelDisplay display(const ModelPopupInput& in);
// The text on the popup button.
QString value(const ModelPopupInput& in);
// "provider:model" of the current choice.
QString selectedID(const ModelPopupInput& in);
// Default entry, roster entries, the typed id, the hidden switch (codex) and "Add model id…".
// Actions are left empty: the popup acts on the item's id.
std::vector<TMenuItem> items(const ModelPopupInput& in);
// The roster entry an item id names, when it names one.
std::optional<ModelEntry> entryFor(const ModelPopupInput& in, const QString& id);

// The first roster entry with this id and provider (absent provider counts as empty).
const ModelEntry* entry(const std::vector<ModelEntry>& models, const std::string& model, const std::string& provider);

// The default segment, then one per effort; a chosen effort outside the list comes last.
std::vector<TSegment> effortSegments(const std::vector<std::string>& efforts, const std::string& effort,
                                     const QString& defaultLabel);
// More than four segments, or compact: a popup instead of segments.
bool effortAsPopup(const std::vector<TSegment>& segments, bool compact);

// "Window 200K", with " · assumed" for an assumed window; none without a window, or when only
// assumed windows are told and this one is not.
std::optional<QString> windowCaption(const std::optional<ModelEntry>& model, bool onlyAssumed);
bool assumedWindow(const ModelEntry& model);
// A decimal whole number: an optional sign and digits only, within 64 bits.
std::optional<std::int64_t> wholeNumber(const QString& text);

// "Claude Code", "Codex", else each word capitalised.
QString runtimeName(const QString& runtime);
// First letter of each word upper-case, the rest lower-case.
QString capitalized(const QString& text);

}  // namespace ModelMenus

}  // namespace tolvane
