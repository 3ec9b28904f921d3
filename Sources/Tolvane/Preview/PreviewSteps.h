#pragma once

// What each preview screen puts into the store and the view it builds, by screen name.

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "Tolvane/Preview/PreviewScreen.h"

namespace tolvane::PreviewWindow {

struct Step {
    Prepare prepare;
    Make make;
};

// A prepare step that runs at once.
Prepare now(std::function<void(Context&)> change);

// The shared makes: the main window's content, the settings content.
QWidget* makeRoot(Context& context);
QWidget* makeSettings(Context& context);

// The steps of the constant rows whose views the application has; a row without an entry
// is listed as not yet available.
const std::map<std::string, Step, std::less<>>& constantSteps();

// The steps of a generated family's member, when its views exist.
std::optional<Step> familyStep(std::string_view prefix, std::string_view member);

// The steps of the conversation families (programmatic sessions, blocked dialogs, drafts,
// attachments, find, slash commands, cross-conversation search).
std::optional<Step> chatFamilyStep(std::string_view prefix, std::string_view member);

// The pages shown on their own: the gallery, the state blocks, the icon picker.
QWidget* makeStatesPage();
QWidget* makeIconPickerPage();
QWidget* makeGalleryPage();
QWidget* makeControlStatesPage();

}  // namespace tolvane::PreviewWindow
