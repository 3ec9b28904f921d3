/*
 * Turns the state of a running preview into one JSON object, so that a run can be compared as data
 * as well as by its picture. trace() reads the store, the shell, the theme, the conversation and
 * the keyboard focus, and takes its view list from walkViews(). The walk also has a side effect:
 * on one screen it reports layout measurements to LayoutAssert, whose violations are read after
 * the snapshot. Parts that are absent, such as a conversation or a terminal, give default values
 * instead of missing keys.
 */
#include "Tolvane/Preview/PreviewTrace.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>

#include "Tolvane/Bridge/MockCLI.h"
#include "Tolvane/Conversation/ChatSession.h"
#include "Tolvane/DesignSystem/Controls/LayoutAssert.h"
#include "Tolvane/DesignSystem/ThemeState.h"
#include "Tolvane/Platform/SystemAppearance.h"
#include "Tolvane/Store/ShellState.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane::PreviewWindow {

namespace {

using json = nlohmann::json;

std::string appearanceName(std::optional<PlatformAppearance> look) {
    // No explicit appearance means the system decides. The same word after the switch covers a
    // value outside the enumeration.
    if (!look) return "system";
    switch (*look) {
    case PlatformAppearance::aqua: return "NSAppearanceNameAqua";
    case PlatformAppearance::darkAqua: return "NSAppearanceNameDarkAqua";
    case PlatformAppearance::highContrastAqua: return "NSAppearanceNameAccessibilityHighContrastAqua";
    case PlatformAppearance::highContrastDarkAqua: return "NSAppearanceNameAccessibilityHighContrastDarkAqua";
    }
    return "system";
}

bool isSearchField(const QWidget* w) {
    const auto* edit = qobject_cast<const QLineEdit*>(w);
    if (!edit) return false;
    // A line edit qualifies by object name in any case, by "Search" with a capital in its class
    // name, or by a true "searchField" property. A new search field needs one of the three to
    // appear in the trace.
    return edit->objectName().contains(QLatin1String("search"), Qt::CaseInsensitive) ||
           QString::fromLatin1(w->metaObject()->className()).contains(QLatin1String("Search")) ||
           w->property("searchField").toBool();
}

// The view must be the root or lie below it, as mapTo requires. The position is converted to the
// root's coordinates, while the size is taken over as it is.
json frameOf(const QRect& rect, const QWidget* view, QWidget* root, const std::string& type) {
    const QPoint origin = view->mapTo(root, rect.topLeft());
    return {{"type", type}, {"x", origin.x()}, {"y", origin.y()}, {"width", rect.width()}, {"height", rect.height()}};
}

void sourceListChecks(const QAbstractItemView* list, int frameX) {
    const QScrollBar* bar = list->horizontalScrollBar();
    const double available = list->viewport()->width();
    // A scroll bar's maximum is the width that does not fit. With a viewport of 240 and a maximum
    // of 36 the content counts as 276 against 240; with a maximum of 0 both sides are equal.
    LayoutAssert::check(QStringLiteral("Source list width"), available + (bar ? bar->maximum() : 0), available);
    LayoutAssert::check(QStringLiteral("Source list horizontal offset"), std::abs(bar ? bar->value() : 0), 0);
    // Only an overhang to the left counts: an x of -8 is passed as 8, an x of 12 as 0.
    LayoutAssert::check(QStringLiteral("Source list leading edge"), frameX <= 0 ? -frameX : 0, 0);
}

void walk(QWidget* view, QWidget* root, json& views, const std::string& screen) {
    auto* list = qobject_cast<QAbstractItemView*>(view);
    if (list || isSearchField(view)) {
        json frame = frameOf(view->rect(), view, root, view->metaObject()->className());
        frame["scrollX"] = list && list->horizontalScrollBar() ? list->horizontalScrollBar()->value() : 0;
        // Read before the frame is moved into the array, since the moved-from object no longer has
        // it.
        const int x = frame["x"].get<int>();
        views.push_back(std::move(frame));
        if (list && screen == "sidebar-narrow") sourceListChecks(list, x);
        // Zero for a search field or a list without a model, so the loop below never uses a null
        // list.
        const int rows = list && list->model() ? list->model()->rowCount(list->rootIndex()) : 0;
        for (int row = 0; row < std::min(rows, 3); ++row) {
            const QRect cell = list->visualRect(list->model()->index(row, 0, list->rootIndex()));
            // Hidden rows have an empty rectangle and are left out, but they still use up one of
            // the three rows.
            if (cell.isEmpty()) continue;
            // Item rectangles are in viewport coordinates. Mapping them from the list itself would
            // shift them by its frame and headers.
            views.push_back(frameOf(cell, list->viewport(), root, "cell-" + std::to_string(row)));
        }
    }
    for (QObject* child : view->children()) {
        // Child windows such as dialogs and popups are skipped, because they are not part of the
        // root's picture. Lists are descended into as well, so widgets inside them are found.
        if (auto* w = qobject_cast<QWidget*>(child); w && !w->isWindow()) walk(w, root, views, screen);
    }
}

}  // namespace

std::string attachmentLines(std::optional<std::int64_t> start, std::optional<std::int64_t> end) {
    if (!start) return "";
    return std::to_string(*start) + ":" + std::to_string(end.value_or(*start));
}

json walkViews(QWidget* root, const std::string& screen) {
    json views = json::array();
    // A null root gives an empty array, and no layout checks are run.
    if (root) walk(root, root, views, screen);
    return views;
}

json trace(const TraceInput& in) {
    // The store is required. The environment, the shell, the root and the tour function may be
    // missing.
    TolvaneStore& store = *in.store;
    const ThemeState& theme = ThemeState::shared();
    json t;
    t["screen"] = in.screen;
    const bool high = in.env && equals(*in.env, "TOLVANE_PREVIEW_CONTRAST", "high");
    const auto native = theme.nsAppearance();
    const auto shown = high ? std::optional(highContrastVariant(native)) : native;
    // This is the look actually drawn, so it falls back to the drawing appearance when the theme
    // sets none. The next key has no such fallback and reads "system" in that case.
    t["appearance"] = appearanceName(shown ? shown : std::optional(drawingAppearance()));
    t["nativeAppearance"] = appearanceName(shown);
    t["appAppearance"] = appearanceName(theme.appAppearance());
    t["highContrast"] = high;
    t["accessibilityContrast"] = high || SystemAppearance::shared().increaseContrast();
    // -1 stands both for no tour function and for a tour that is not running; real steps start at
    // 0.
    t["tourStep"] = in.tourStep ? in.tourStep().value_or(-1) : -1;
    t["paletteOpen"] = store.paletteOpen();
    t["settingsTab"] = store.settingsTab();
    t["terminal"] = store.terminal() ? store.terminal()->target : "";
    // The layout checks run inside this call, so a caller that asks for a trace must not walk the
    // views again.
    t["views"] = walkViews(in.root, in.screen);
    t["historySearchOpen"] = store.sheet() && store.sheet()->kind() == AppSheet::Kind::historySearch;
    t["filterText"] = in.shell ? in.shell->filterText() : "";
    t["explorerOpen"] = store.explorerOpen();
    // With no terminal the end iterator stands in for "not found", so the test below covers both a
    // missing terminal and a terminal without an entry; both give false.
    const auto terminalMode =
        store.terminal() ? store.terminalModes().find(store.terminal()->id()) : store.terminalModes().end();
    t["terminalMode"] = terminalMode != store.terminalModes().end() && terminalMode->second;

    json attachments = json::array();
    // Null when there is no conversation or when it is of another type. The keys below then get
    // their empty values.
    auto* chat = dynamic_cast<ChatSession*>(store.chat().get());
    if (chat) {
        for (const DraftAttachment& a : chat->draftAttachments()) {
            attachments.push_back({{"id", a.id},
                                   {"path", a.path},
                                   {"name", a.name},
                                   {"kind", a.kind},
                                   {"size", std::to_string(a.size)},
                                   {"lines", attachmentLines(a.lineStart, a.lineEnd)}});
        }
    }
    t["chatAttachments"] = attachments;
    t["findOpen"] = chat && chat->find().open();
    t["findQuery"] = chat ? chat->find().query() : "";
    t["findCount"] = chat ? chat->find().matches().size() : 0;
    t["findSelected"] = chat ? chat->find().selected() : 0;
    t["chatDraft"] = chat ? chat->draft() : "";
    // The same text under a second key; both have to stay in step.
    t["draft"] = t["chatDraft"];
    t["chatBrowsing"] = chat && chat->history().browsing();
    t["slashSelected"] = chat ? chat->composerCommands().selected() : 0;
    t["slashDismissed"] = chat ? chat->composerCommands().dismissed().value_or("") : "";
    t["selectedTool"] = chat ? chat->selectedToolID().value_or("") : "";

    const QWidget* focus = QApplication::focusWidget();
    t["responder"] = focus ? focus->metaObject()->className() : "none";
    // Compared by name, including the namespace, so renaming or moving that class would silently
    // turn this into false.
    t["composerFocused"] = focus && focus->inherits("tolvane::PromptTextView");
    json calls = json::array();
    // Calls are recorded by the mock alone; with any other CLI the list is empty.
    if (auto* mock = dynamic_cast<MockCLI*>(store.cli().get())) {
        for (const auto& call : mock->calls()) calls.push_back(call);
    }
    t["mockCalls"] = calls;
    return t;
}

}  // namespace tolvane::PreviewWindow
