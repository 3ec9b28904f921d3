// A host's permission mode as a small glyph, optionally labelled and flagged stale.
#pragma once

#include <QString>
#include <QWidget>
#include <optional>
#include <string_view>

class QLabel;

namespace tolvane {

class TDot;

// "ask" (and anything else) is a "text3" ring, "auto" a filled "text3" dot, "unattended" a
// filled "warnFg" dot on a "warnSoft" pill; the label follows in "text2" ("warnFg" for
// unattended); a stale note adds a 4 pt "warnDot" dot with the note as its tooltip.
class PermissionMark : public QWidget {
    Q_OBJECT
public:
    PermissionMark(QString mode, bool showLabel, std::optional<QString> stale = {}, QWidget* parent = nullptr);

    // "Auto-review", "Full Access", or "Asks first" for "ask", any other text and none.
    static QString label(std::optional<std::string_view> mode);

    const QString& mode() const { return mode_; }
    bool unattended() const { return mode_ == QLatin1String("unattended"); }
    QLabel* labelView() const { return label_; }
    TDot* staleDot() const { return staleDot_; }
    QColor foreground() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applyLook();
    QString mode_;
    QWidget* glyph_;
    QLabel* label_ = nullptr;
    TDot* staleDot_ = nullptr;
};

// The grade of a check in a 14 pt square: a spinner while running, an empty "text4" ring while
// pending, and for the other grades a ring in the grade's colour with a sign inside.
class CheckMark : public QWidget {
    Q_OBJECT
public:
    explicit CheckMark(QString grade, QWidget* parent = nullptr);
    static QColor color(const QString& grade);
    const QString& grade() const { return grade_; }
    QWidget* spinner() const { return spinner_; }
    QSize sizeHint() const override { return {14, 14}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString grade_;
    QWidget* spinner_ = nullptr;
};

}  // namespace tolvane
