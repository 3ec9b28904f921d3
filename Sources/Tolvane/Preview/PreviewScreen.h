#pragma once

// One named screen of the preview harness: how it is shown, what it puts into the store and
// the view it builds.

#include <QCoroTask>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Tolvane/DesignSystem/Surfaces/Sheet.h"
#include "Tolvane/Platform/ProcessEnvironment.h"

class QWidget;

namespace tolvane {

class ShellState;
class TolvaneStore;

namespace PreviewWindow {

// What a screen's steps work on: the application's one store and window state, and the
// environment of the run.
struct Context {
    TolvaneStore& store;
    ShellState& shell;
    Environment env;
};

// How rendering presents a screen: a sheet of a width, main-window content, settings-window
// content, or a page that takes its ideal height.
struct Kind {
    enum class Case { sheet, window, settings, page };
    Case kind = Case::window;
    TSheetWidth width = TSheetWidth::form;

    static Kind sheet(TSheetWidth w) { return {Case::sheet, w}; }
    static Kind window() { return {Case::window}; }
    static Kind settings() { return {Case::settings}; }
    static Kind page() { return {Case::page}; }
    bool is(Case c) const { return kind == c; }
    // "sheet" for either width, else "window", "settings" or "page".
    std::string_view label() const;
    bool operator==(const Kind&) const = default;
};

using Prepare = std::function<QCoro::Task<void>(Context&)>;
using Make = std::function<QWidget*(Context&)>;

struct Screen {
    std::string name;
    Kind kind;
    std::string note;
    double settle = 2.0;
    Prepare prepare;  // none: the screen changes nothing
    std::optional<std::string> keys;
    Make make;  // none: the screen's views are not in the application yet

    bool available() const { return static_cast<bool>(make); }
};

// Every screen, in list order; built once.
const std::vector<Screen>& screens();
// The first screen of the list with exactly this name.
const Screen* screen(std::string_view name);

}  // namespace PreviewWindow
}  // namespace tolvane
