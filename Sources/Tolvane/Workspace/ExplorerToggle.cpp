/*
 * Builds an icon button that shows whether the explorer is open. A click merely asks the store to
 * toggle; the store's change signal then runs sync, so the button is right whatever changed the
 * value.
 */
#include "Tolvane/Workspace/ExplorerToggle.h"

#include <QAccessible>

#include "Tolvane/DesignSystem/Controls/KeyCap.h"
#include "Tolvane/Keyboard/Shortcuts.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane {

// The click handler holds the store by reference, so the store must outlive the button.
ExplorerToggle::ExplorerToggle(TolvaneStore& store, QWidget* parent)
    : TIconButton(
          Glyph::sidebar, TIconButton::Options{.size = TButtonSize::md, .active = store.explorerOpen()},
          KeyCap::help(QStringLiteral("Explorer"), Shortcuts::keyText(ShortcutID::toggleExplorer)),
          [&store] { store.toggleExplorer(); }, parent),
      store_(store) {
    setObjectName(QStringLiteral("explorerToggle"));
    connect(&store_, &TolvaneStore::changed, this, [this](TolvaneStore::Field field) {
        if (field != TolvaneStore::Field::explorerOpen) return;
        sync();
        // Sent after sync, so an accessibility client that reacts to it also finds the new name.
        QAccessibleValueChangeEvent event(this, accessibleValue());
        QAccessible::updateAccessibility(&event);
    });
    sync();
}

QString ExplorerToggle::accessibleValue() const {
    return store_.explorerOpen() ? QStringLiteral("Expanded") : QStringLiteral("Collapsed");
}

// The toolbar is not rebuilt when only the explorer opens or closes: the button follows itself.
void ExplorerToggle::sync() {
    setActive(store_.explorerOpen());
    // The name tells what a click will do, while accessibleValue tells the present state.
    setAccessibleName(store_.explorerOpen() ? QStringLiteral("Hide Explorer") : QStringLiteral("Show Explorer"));
}

}  // namespace tolvane

#include "moc_ExplorerToggle.cpp"
