// The count badge of list rows and the section header of lists.
#pragma once

#include <QString>
#include <QWidget>

class QPainter;

#include "Tolvane/DesignSystem/ColorLookup.h"

namespace tolvane {

// A count in a 28 x 18 (x z) frame, right-aligned, monospaced 11 x z: "99+" above 99, the
// suffix appended; "text3" for neutral, else the tone's foreground.
class TCount : public QWidget {
public:
    TCount(int count, Tone tone, QString suffix = {}, QWidget* parent = nullptr);
    static QString text(int count, const QString& suffix);
    QString text() const { return text(count_, suffix_); }
    QColor color() const;
    static QColor color(Tone tone);
    // The frame at the current zoom, and the count drawn right-aligned in it.
    static QSize frameSize();
    static void paint(QPainter& p, const QRectF& frame, const QString& text, Tone tone);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    void setCount(int count);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int count_;
    Tone tone_;
    QString suffix_;
};

// A list section's title in its own case, "captionMedium" in "text3", at least 24 x z high.
class TSectionHeader : public QWidget {
public:
    explicit TSectionHeader(QString title, QWidget* parent = nullptr);
    const QString& title() const { return title_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString title_;
};

}  // namespace tolvane
