#pragma once

#include <QColor>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "Tolvane/DesignSystem/Controls/TControl.h"

class QShortcut;

namespace tolvane {

// A key chord shown as a small rounded, outlined cap with the keys' names (Ctrl+K, Esc, a digit).
class KeyCap : public TControl {
    Q_OBJECT
public:
    explicit KeyCap(QString keys, bool dim = false, std::optional<QColor> onFill = std::nullopt, bool compact = false,
                    QWidget* parent = nullptr);

    // Every chord in the text by its keys' names ("⇧⌘K" reads "Ctrl+Shift+K", "⎋" "Esc").
    static QString display(const QString& text);
    // The tooltip of anything with a shortcut: the text, two spaces and the key.
    static QString help(const QString& text, const std::optional<QString>& key);
    // The keys as words for accessibility ("control shift K"), joined by spaces; a text that
    // is no chord is read one character at a time.
    static QString spoken(const QString& keys);

    // Cap geometry and drawing, shared with controls that draw caps inside themselves.
    static QSizeF sizeFor(const QString& keys, bool compact, double z);
    static void paint(QPainter& p, const QRectF& rect, const QString& keys, bool dim, std::optional<QColor> onFill,
                      bool compact, double z, std::optional<QColor> textColor = std::nullopt);

    const QString& keys() const { return keys_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    QAccessible::Role accessibleRole() const override { return QAccessible::StaticText; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString keys_;
    bool dim_;
    std::optional<QColor> onFill_;
    bool compact_;
};

// A row of caps, 4 x z apart.
class KeyCaps : public QWidget {
    Q_OBJECT
public:
    explicit KeyCaps(const QStringList& keys, QWidget* parent = nullptr);

private:
    void relayout();
};

// An invisible chord binding: the chord performs the action while its window is active.
class ShortcutKey : public QWidget {
    Q_OBJECT
public:
    ShortcutKey(Qt::Key key, Qt::KeyboardModifiers modifiers, std::function<void()> action, QWidget* parent = nullptr);
    QShortcut* shortcut() const { return shortcut_; }

private:
    QShortcut* shortcut_;
};

}  // namespace tolvane
