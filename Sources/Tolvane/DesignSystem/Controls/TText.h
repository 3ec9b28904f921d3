#pragma once

#include <QColor>
#include <QWidget>
#include <optional>
#include <variant>

#include "Tolvane/DesignSystem/ColorTokens.h"
#include "Tolvane/DesignSystem/TType.h"

namespace tolvane {

// A text in a type style and a token colour, read afresh at every paint: on one line
// (elided), on up to a number of lines (the last one elided), or on as many as it needs.
class TText : public QWidget {
    Q_OBJECT
public:
    using Color = std::variant<P::TokenName, QColor>;
    TText(QString text, TType style, Color color, int maxLines = 1, QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    void setText(QString text);
    void setStyle(TType style);
    void setColor(Color color);
    void setElideMode(Qt::TextElideMode mode);
    // Single-line text centred in its frame instead of leading.
    void setAlignmentCentered();
    // 0: no limit.
    void setMaxLines(int lines);
    // The colour of the text now.
    QColor resolvedColor() const;
    // Lines as laid out in a width.
    QStringList lines(double width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return maxLines_ != 1; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    TType style_;
    Color color_;
    int maxLines_;
    Qt::TextElideMode elide_ = Qt::ElideRight;
    Qt::Alignment alignment_ = Qt::AlignLeft;
};

}  // namespace tolvane
