// The palette's application commands: shell actions, terminal, settings, appearance, themes,
// icons, filter, undo, tour and the evacuation snooze.

#include "Tolvane/Actions/PaletteSections.h"
#include "Tolvane/Actions/ShellActions.h"
#include "Tolvane/Bridge/StatusFeed.h"
#include "Tolvane/DesignSystem/AppTheme.h"
#include "Tolvane/DesignSystem/Brand/AppIcons.h"
#include "Tolvane/DesignSystem/ThemeState.h"
#include "Tolvane/Platform/Preferences.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane::PaletteSections {

namespace {

// Fills in what the application entries share: the "Tolvane" group and, unless told otherwise, the
// info mark. It has no parameter for a subtitle, so callers that need one, or another group, set
// it on the returned entry before pushing it.
PaletteCommand app(QString id, QString title, QString keywords, bool searchOnly, std::optional<QString> key,
                   std::function<void()> run, PaletteMark::Kind mark = PaletteMark::Kind::info) {
    PaletteCommand c;
    c.id = std::move(id);
    c.group = QStringLiteral("Tolvane");
    c.title = std::move(title);
    c.keywords = std::move(keywords);
    c.searchOnly = searchOnly;
    c.key = std::move(key);
    c.mark = PaletteMark::of(mark);
    c.run = std::move(run);
    return c;
}

// Offers shortcut actions as entries that only a search brings up, or the recents once they have
// been run. All of them carry the same keywords, so a word like "chat" finds the whole set, and
// equal scores then leave them in the order of the list below.
void shellActions(TolvaneStore& store, List& out) {
    using I = ShortcutID;
    for (I id : {I::chatMode, I::focusComposer, I::nextUnit, I::previousUnit, I::focusList, I::focusTerminal,
                 I::toggleExplorer, I::interruptTurn, I::chatSend, I::chatLatest, I::chatEarlier, I::toolToggle,
                 I::copyLastReply, I::sessionNext, I::sessionPrevious}) {
        // Asked while the list is built, so an action that is disabled now gets no entry at all.
        // The list is rebuilt for each result request, which is how it comes back once enabled.
        if (!ShellActions::enabled(id, store)) continue;
        const Shortcut& row = Shortcuts::find(id);
        auto c = app(
            QStringLiteral("action-") + rawValue(id), row.title,
            QStringLiteral("chat conversation composer tool reply session chip navigation"), true, keysOf(id),
            [&store, id] { ShellActions::perform(id, store, 0); }, PaletteMark::Kind::none);
        // Chat-scoped shortcuts join the "Conversation" group, which the draft options use too, so
        // a search shows both under one header.
        c.group = row.scope == ShortcutScope::chat ? QStringLiteral("Conversation") : QStringLiteral("Tolvane");
        out.push_back(std::move(c));
    }
}

}  // namespace

// Appends the application's entries in a fixed order, some of them only when the store's present
// state gives them a meaning. Many actions hold the store by reference and run later, so the store
// must outlive the entries.
void application(TolvaneStore& store, List& out) {
    using I = ShortcutID;
    shellActions(store, out);
    // An open terminal can be reconnected or closed; without one, showing it is offered only if
    // there are units, and with neither no terminal entry appears.
    if (store.terminal()) {
        out.push_back(app(QStringLiteral("reconnect"), QStringLiteral("Reconnect terminal"), {}, false,
                          keysOf(I::reconnect), [&store] { store.reconnectTerminal(); }));
        auto close = app(QStringLiteral("close-terminal"), QStringLiteral("Close terminal"), {}, false,
                         keysOf(I::close), [&store] { store.closeTerminal(); });
        close.subtitle = QStringLiteral("the session keeps running");
        out.push_back(std::move(close));
    } else if (store.hasUnits()) {
        out.push_back(app(QStringLiteral("show-terminal"), QStringLiteral("Show terminal"),
                          QStringLiteral("pane attach"), true, keysOf(I::toggleTerminal),
                          [&store] { ShellActions::perform(I::toggleTerminal, store, 0); }));
    }
    // Shows the same key cap as "Reconnect terminal". The feed is looked up when the entry runs,
    // not when it is built, so a missing feed makes it do nothing.
    out.push_back(app(QStringLiteral("refresh-status"), QStringLiteral("Refresh status"), QStringLiteral("feed reload"),
                      true, keysOf(I::reconnect), [&store] {
                          if (store.feed()) store.feed()->refresh();
                      }));
    out.push_back(app(QStringLiteral("settings"), QStringLiteral("Settings"), QStringLiteral("preferences"), false,
                      keysOf(I::settings), [&store] { ShellActions::perform(I::settings, store, 0); }));
    // The pane name serves as id suffix, title and tab value alike, with its capital kept: "Hosts"
    // gives the id "settings-Hosts" and the tab "Hosts". Renaming one here therefore changes the
    // tab requested and orphans a stored recent.
    for (const char* pane : {"General", "Appearance", "Defaults", "Hosts", "Providers", "About"}) {
        const QString name = QString::fromLatin1(pane);
        out.push_back(app(QStringLiteral("settings-") + name, QStringLiteral("Settings: ") + name,
                          QStringLiteral("preferences"), true, std::nullopt, [&store, pane = std::string(pane)] {
                              // The tab is chosen before the settings open, so they open on the
                              // requested pane.
                              store.setSettingsTab(pane);
                              store.setSettingsOpen(true);
                          }));
    }
    out.push_back(app(QStringLiteral("shortcuts"), QStringLiteral("Keyboard shortcuts"),
                      QStringLiteral("keys help reference"), false, keysOf(I::shortcuts),
                      [&store] { store.setSheet(AppSheet::shortcuts()); }));
    // Must stay in the order of allAppearances, since both are read with the same index. For p = 2
    // the name is "Light", the id "appearance-light", the key cap that of number 2 and the value
    // allAppearances[1].
    const char* shown[] = {"System", "Light", "Dark"};
    for (int p = 1; p <= 3; ++p) {
        const QString name = QString::fromLatin1(shown[p - 1]);
        const std::optional<QString> key = keysOf(I::appearance, p);
        const Appearance appearance = allAppearances[p - 1];
        out.push_back(app(QStringLiteral("appearance-") + name.toLower(), QStringLiteral("Appearance: ") + name,
                          QStringLiteral("theme light dark system"), true, key,
                          [appearance] { setCurrentAppearance(appearance, ThemeState::shared()); }));
    }
    // Picks the sync choice through the same call that picks a theme, so choosing either replaces
    // the other.
    out.push_back(app(QStringLiteral("theme-sync"), QStringLiteral("Theme: Sync with OS"),
                      QStringLiteral("theme appearance automatic"), true, std::nullopt,
                      [] { ThemeState::shared().choose(ThemeState::sync); }));
    for (const AppTheme& theme : AppThemes::all()) {
        auto c = app(QStringLiteral("theme-") + QString::fromStdString(theme.id),
                     QStringLiteral("Theme: ") + QString::fromStdString(theme.name),
                     QStringLiteral("theme appearance colors"), true, std::nullopt,
                     [id = theme.id] { ThemeState::shared().choose(id); });
        // The subtitle is part of the searched text, so typing a family name finds its themes.
        c.subtitle = QString::fromStdString(theme.family);
        out.push_back(std::move(c));
    }
    // The chosen icon goes to the standard preferences, even when the recents have been redirected
    // elsewhere.
    for (const AppIcon& icon : AppIconManager::all()) {
        out.push_back(app(QStringLiteral("icon-") + QString::fromStdString(icon.id),
                          QStringLiteral("App icon: ") + QString::fromStdString(icon.name), QStringLiteral("dock icon"),
                          true, std::nullopt, [id = icon.id] { AppIconManager::select(id, Preferences::standard()); }));
    }
    out.push_back(app(QStringLiteral("filter"), QStringLiteral("Filter list"), QStringLiteral("search find narrow"),
                      true, keysOf(I::filter), [&store] { ShellActions::perform(I::filter, store, 0); }));
    // Needs a toast that carries an undo. Its own label becomes the title, while the id stays
    // fixed, so the wording can vary from toast to toast and the recents still recognise the
    // entry.
    if (store.toast() && store.toast()->undo) {
        out.push_back(app(QStringLiteral("undo-action"), QString::fromStdString(store.toast()->undoLabel),
                          QStringLiteral("undo permissions stop close"), false, keysOf(I::undoAction),
                          [&store] { ShellActions::perform(I::undoAction, store, 0); }));
    }
    out.push_back(app(
        QStringLiteral("tour"), QStringLiteral("Take the Tour"), QStringLiteral("demo walkthrough help"), false,
        keysOf(I::tour),
        [&store] {
            // The hook is tested at run time, so the entry is listed whether or not a tour has
            // been hooked up.
            if (ShellActions::hooks().startTour) ShellActions::hooks().startTour(store, 0);
        },
        PaletteMark::Kind::none));
    // Exists only while there is an offer to snooze, and then shows without a search.
    if (store.evacuateOffer()) {
        auto snooze = app(QStringLiteral("snooze-evacuate"), QStringLiteral("Snooze evacuate offer"),
                          QStringLiteral("evacuate banner dismiss later"), false, keysOf(I::snoozeEvacuate),
                          [&store] { ShellActions::perform(I::snoozeEvacuate, store, 0); });
        snooze.subtitle = QStringLiteral("30 minutes");
        out.push_back(std::move(snooze));
    }
}

}  // namespace tolvane::PaletteSections
