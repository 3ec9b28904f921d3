#pragma once

// Choosing the preview screen from the environment, the screen list, and the window sizes of
// each kind of screen.

#include <QSizeF>
#include <optional>
#include <string>
#include <string_view>

#include "Tolvane/Platform/ProcessEnvironment.h"
#include "Tolvane/Preview/PreviewScreen.h"

namespace tolvane::PreviewWindow {

// The screen to show: TOLVANE_PREVIEW_SCREEN when not empty, else the first legacy switch
// that is on, else "main".
std::string requestedScreen(const Environment& env);

// One line per screen that can be shown: name, tab, kind label, tab, note.
std::string screenList();

// The size class of TOLVANE_SIZE; anything else is `standard`.
enum class Size { small, standard, large };
Size sizeClass(const Environment& env);

// A value that counts as a number: the whole text parses as a floating-point number.
std::optional<double> number(const Environment& env, std::string_view name);

// The window's content size in points, or none when the window takes its content's size.
std::optional<QSizeF> windowSize(Kind kind, Size size, const Environment& env);

// A sheet is shown over a disabled main view when the size class is not the standard one or
// TOLVANE_WIDTH or TOLVANE_HEIGHT is present.
bool sheetBackdrop(Size size, const Environment& env);

// The trace's path: the snapshot path with its last extension replaced by "json".
std::string tracePath(const std::string& snapshot);

}  // namespace tolvane::PreviewWindow
