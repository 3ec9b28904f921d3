#pragma once

#include <QTimer>
#include <QUrl>
#include <map>
#include <optional>
#include <vector>

#include "Tolvane/DesignSystem/ColorLookup.h"
#include "Tolvane/DesignSystem/Controls/TControl.h"

namespace tolvane {

// A compact, toned label with an optional spinner and an optional link.
class TChip : public TControl {
    Q_OBJECT
public:
    struct Options {
        Tone tone = Tone::neutral;
        std::optional<QString> hint;
        std::optional<QUrl> url;
        bool loading = false;
        bool flexible = false;
    };
    TChip(QString text, Options options, QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    const Options& options() const { return options_; }
    void update(QString text, Options options);
    QColor fillColor() const;
    // The text as drawn in the chip's current width.
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    QAccessible::Role accessibleRole() const override {
        return options_.url ? QAccessible::Link : QAccessible::StaticText;
    }
    double ringRadius() const override { return 3; }
    void accessiblePress() override { open(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Opens the link, when it is one the desktop may open.
    bool open();
    void apply();
    double contentWidth() const;
    QString text_;
    Options options_;
    QTimer spin_;
};

// A line of chips showing at most `limit` of them; the rest fold into one neutral "+N" chip
// whose tooltip lists them.
class TChipRow : public QWidget {
    Q_OBJECT
public:
    struct Item {
        QString id;
        QString text;
        Tone tone = Tone::neutral;
        std::optional<QString> hint;
        std::optional<QUrl> url;
    };
    TChipRow(std::vector<Item> items, int limit, bool compact, QWidget* parent = nullptr);
    // Chips keep their state across updates while their id stays.
    void setItems(std::vector<Item> items);
    // The chips in order, the overflow chip last.
    std::vector<TChip*> chips() const;
    TChip* overflowChip() const { return overflow_; }

private:
    void rebuild();
    std::vector<Item> items_;
    int limit_;
    bool compact_;
    std::map<QString, TChip*> byId_;
    TChip* overflow_ = nullptr;
};

// The round count of things that need the operator; nothing below 1, "99+" from 100.
class Badge : public TControl {
    Q_OBJECT
public:
    explicit Badge(int count, QWidget* parent = nullptr);
    void setCount(int count);
    int count() const { return count_; }
    // The text drawn, empty when nothing is drawn.
    QString shownText() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    QAccessible::Role accessibleRole() const override { return QAccessible::StaticText; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int count_;
};

}  // namespace tolvane
