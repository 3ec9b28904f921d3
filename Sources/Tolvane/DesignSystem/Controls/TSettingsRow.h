#pragma once

#include <QTimer>
#include <QVariantAnimation>
#include <optional>

#include "Tolvane/DesignSystem/Controls/TControl.h"

class QBoxLayout;

namespace tolvane {

class Info;
class TText;

struct TSettingsRowOptions {
    std::optional<QString> info;
    std::optional<QString> code;
    // Side by side: centre the label on the content instead of lining up first baselines.
    bool centred = false;
    bool stacked = false;
};

// One row of a settings page: a label (in a 160-point column beside the content, or above it)
// and the row's controls. In preview runs it reports content wider than the room it gives.
class TSettingsRow : public QWidget {
    Q_OBJECT
public:
    using Options = TSettingsRowOptions;
    TSettingsRow(QString label, Options options, QWidget* content, QWidget* parent = nullptr);

    static constexpr double labelColumn = 160;
    TText* labelText() const { return label_; }
    Info* infoButton() const { return info_; }
    QWidget* content() const { return content_; }
    // The last measured widths; 0 until measured.
    double rowWidth() const { return rowWidth_; }
    double contentWidth() const { return contentWidth_; }
    // The room the content has in a row of the given width.
    double availableWidth(double rowWidth) const;
    // Runs the layout check now with the measured widths (the timer calls it after a quiet
    // 0.1 s).
    void checkLayout();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void measure();
    void relayout();
    QString labelText_;
    Options options_;
    QWidget* content_;
    QWidget* labelBlock_;
    TText* label_;
    Info* info_ = nullptr;
    double rowWidth_ = 0;
    double contentWidth_ = 0;
    QTimer quiet_;
};

// The header of a collapsible group: chevron, title and count.
class TDisclosureHeader : public TControl {
    Q_OBJECT
public:
    TDisclosureHeader(QString title, std::optional<int> count, double inset, QWidget* parent = nullptr);
    QString shownTitle() const;
    double leadingPadding() const;
    double chevronAngle() const;
    QColor textColor() const;
    QColor fillColor() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool ringRequested() const override { return false; }
    QString accessibleValue() const override;
    void accessiblePress() override;
    bool activatedBy(int qtKey) const override { return qtKey == Qt::Key_Space; }

Q_SIGNALS:
    void toggleRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    friend class TDisclosure;
    QString title_;
    std::optional<int> count_;
    double inset_;
    bool expanded_ = false;
    double turn_ = 0;  // 0 pointing right, 1 pointing down
};

// A collapsible group: a header that toggles on click, arrows and Space, and the content
// below it, indented, while expanded. The owner keeps the expanded state.
class TDisclosure : public QWidget {
    Q_OBJECT
public:
    // A negative inset takes the default, 40 x z at construction.
    TDisclosure(QString title, std::optional<int> count, bool expanded, QWidget* content, double inset = -1,
                QWidget* parent = nullptr);
    bool isExpanded() const { return expanded_; }
    // Set by the owner: the header and content follow, animated.
    void setExpanded(bool on);
    TDisclosureHeader* header() const { return header_; }
    QWidget* content() const { return content_; }
    double inset() const { return inset_; }
    // Whether the content is shown or on its way in or out.
    bool contentShown() const;
Q_SIGNALS:
    void expandedChanged(bool expanded);

private:
    void toggle();
    void follow(bool animated);
    bool expanded_;
    double inset_;
    TDisclosureHeader* header_;
    QWidget* holder_;
    QWidget* content_;
    QVariantAnimation motion_;
};

}  // namespace tolvane
