#pragma once

// Small pieces sheets and panes are built from: a wrapping flow layout, a toned note, caption
// labels, a monospaced text block and a "Saved" mark.

#include <QLayout>
#include <QWidget>
#include <optional>
#include <vector>

#include "Tolvane/DesignSystem/ColorLookup.h"

class QLabel;

namespace tolvane {

class TText;

// Line breaking of the flow: items keep their ideal sizes and never shrink; an item wraps
// when it would pass the width, unless it is the first of its line.
struct FlowResult {
    QSizeF size;
    std::vector<QPointF> origins;
};
FlowResult flowLayout(const std::vector<QSizeF>& items, std::optional<double> width, double spacing);

class TFlow : public QLayout {
public:
    explicit TFlow(double spacing, QWidget* parent = nullptr);
    ~TFlow() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(items_.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;
    Qt::Orientations expandingDirections() const override { return {}; }

private:
    std::vector<QSizeF> sizes() const;
    std::vector<QLayoutItem*> items_;
    double spacing_;
};

// A toned note of up to two lines with an optional info button.
class TNote : public QWidget {
    Q_OBJECT
public:
    TNote(Tone tone, QString text, std::optional<QString> info = std::nullopt, QWidget* parent = nullptr);
    TText* textView() const { return text_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Tone tone_;
    TText* text_;
};

// A caption-style label (captionMedium, text2) with its optional info.
QWidget* makeTBlockLabel(const QString& text, std::optional<QString> info, QWidget* parent = nullptr);

// A label above a content block.
class TLabelled : public QWidget {
    Q_OBJECT
public:
    TLabelled(QString label, std::optional<QString> info, QWidget* content, QWidget* parent = nullptr);
};

// Selectable monospaced text of at most `lines` lines, elided in the middle; the whole text is
// its tooltip.
class MonoBlock : public QWidget {
    Q_OBJECT
public:
    MonoBlock(QString text, int lines, QWidget* parent = nullptr);
    QStringList shownLines() const;
    QSize sizeHint() const override;
    // The shown lines, selectable with the mouse and the keyboard and copied with the usual keys.
    QLabel* textView() const { return view_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void relayout();

    QString text_;
    int lines_;
    QLabel* view_;
};

// "Saved" in okFg while shown; takes no room while not.
class TSavedMark : public QWidget {
    Q_OBJECT
public:
    explicit TSavedMark(bool shown, QWidget* parent = nullptr);
    void setShown(bool shown);
};

}  // namespace tolvane
