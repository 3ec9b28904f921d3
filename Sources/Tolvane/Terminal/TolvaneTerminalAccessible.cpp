/*
 * Connects the terminal view to Qt's accessibility: a factory wraps each such view in an interface
 * that reports an editable, multi-line terminal and turns inserted text into a paste. The view
 * installs the factory from its constructor, before a reader can ask about it.
 */
#include "Tolvane/Terminal/TolvaneTerminalAccessible.h"

#include "Tolvane/Terminal/TolvaneQuorrelView.h"

namespace tolvane {

namespace {

// Returning null for other objects lets Qt go on to its other factories.
QAccessibleInterface* terminalAccessibleFactory(const QString&, QObject* object) {
    if (auto* view = qobject_cast<TolvaneQuorrelView*>(object)) return new TolvaneTerminalAccessible(view);
    return nullptr;
}

}  // namespace

TolvaneTerminalAccessible::TolvaneTerminalAccessible(TolvaneQuorrelView* view)
    : QAccessibleWidget(view, QAccessible::Terminal) {}

void TolvaneTerminalAccessible::install() {
    // The static's initialiser runs once per process, so the factory is not registered again for
    // each new view.
    static const bool installed = [] {
        QAccessible::installFactory(terminalAccessibleFactory);
        return true;
    }();
    (void)installed;
}

// The cast holds because the constructor accepts no other widget type.
TolvaneQuorrelView* TolvaneTerminalAccessible::view() const { return static_cast<TolvaneQuorrelView*>(widget()); }

// With several bases each interface sits at its own address in the object, and void* loses the
// type, so the cast must pick the base first.
void* TolvaneTerminalAccessible::interface_cast(QAccessible::InterfaceType type) {
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    if (type == QAccessible::EditableTextInterface) return static_cast<QAccessibleEditableTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QAccessible::State TolvaneTerminalAccessible::state() const {
    QAccessible::State s = QAccessibleWidget::state();
    s.disabled = false;
    s.focusable = true;
    s.editable = true;
    s.multiLine = true;
    // Focused while it is its window's focus widget, whether or not that window is in front.
    s.focused = view()->window()->focusWidget() == view();
    return s;
}

QString TolvaneTerminalAccessible::text(QAccessible::Text kind) const {
    switch (kind) {
    case QAccessible::Help: return QStringLiteral("Tolvane terminal");
    // A focus stop is named: the view's own name when it has one, else what it is.
    case QAccessible::Name: {
        const QString name = view()->accessibleName();
        return name.isEmpty() ? QStringLiteral("Terminal") : name;
    }
    case QAccessible::Value: return QString();
    default: return QAccessibleWidget::text(kind);
    }
}

void TolvaneTerminalAccessible::insertText(int, const QString& text) {
    if (text.isEmpty()) return;
    // Reported before the paste, in the order keyPressEvent uses, and once however many breaks the
    // text has.
    if (view()->onSubmit && (text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')))) view()->onSubmit();
    view()->paste(text);
}

void TolvaneTerminalAccessible::replaceText(int, int, const QString& text) {
    if (!text.isEmpty()) view()->paste(text);
}

}  // namespace tolvane
