// How the app's terminal view presents itself to assistive technology: a terminal text area
// that accepts text, whose inserted text is pasted into the terminal.
#pragma once

#include <QAccessibleWidget>

namespace tolvane {

class TolvaneQuorrelView;

class TolvaneTerminalAccessible : public QAccessibleWidget,
                                  public QAccessibleTextInterface,
                                  public QAccessibleEditableTextInterface {
public:
    explicit TolvaneTerminalAccessible(TolvaneQuorrelView* view);

    // Makes every app terminal view answer with this interface; safe to call again.
    static void install();

    void* interface_cast(QAccessible::InterfaceType type) override;
    QAccessible::State state() const override;
    QString text(QAccessible::Text kind) const override;

    // The screen's text is not offered: the text interface is an empty line.
    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int, int) const override { return {}; }
    int characterCount() const override { return 0; }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* start, int* end) const override {
        *start = *end = 0;
        return {};
    }

    void deleteText(int, int) override {}
    // Typed-in text: a line break submits before the text is pasted.
    void insertText(int offset, const QString& text) override;
    // A new value: pasted, without submitting.
    void replaceText(int start, int end, const QString& text) override;

private:
    TolvaneQuorrelView* view() const;
};

}  // namespace tolvane
