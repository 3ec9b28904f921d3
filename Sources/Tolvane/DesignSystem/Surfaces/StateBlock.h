#pragma once

// What a screen shows in place of its content or above it: an error block, the empty states,
// skeleton bars while loading, and a toned banner.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "Tolvane/DesignSystem/ColorLookup.h"
#include "Tolvane/DesignSystem/Controls/TControl.h"
#include "Tolvane/DesignSystem/Surfaces/Toast.h"

class QLayout;

namespace tolvane {

class TButton;
class TIconButton;

struct ErrorBlockContent {
    QString message;
    std::optional<QString> hint;
    std::optional<QString> command;
    std::function<void()> retry;
    QString retryLabel = QStringLiteral("Try again");
};

// An outlined block with the message, hint, a copyable command and a retry button.
class ErrorBlock : public QWidget {
    Q_OBJECT
public:
    explicit ErrorBlock(ErrorBlockContent content, QWidget* parent = nullptr);
    void copyCommand() const;
    const std::optional<QString>& command() const { return content_.command; }
    TButton* copyButton() const { return copy_; }
    TButton* retryButton() const { return retry_; }
    // "badFg" at 40 % opacity, or full under increased contrast.
    QColor outlineColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ErrorBlockContent content_;
    TButton* copy_ = nullptr;
    TButton* retry_ = nullptr;
};

// The centred container of empty states: the children stacked and centred in all the room.
class EmptyState : public QWidget {
    Q_OBJECT
public:
    EmptyState(double inset, double spacing, const std::vector<QWidget*>& content, QWidget* parent = nullptr);
};

struct TEmptyAction {
    QString id;
    QString label;
    std::optional<QString> key;  // a compact key cap beside the button
    std::function<void()> action;
};

// The standard empty state: title, detail, and up to three buttons in a row or stacked.
class EmptyBlock : public EmptyState {
    Q_OBJECT
public:
    EmptyBlock(QString title, std::optional<QString> detail, std::vector<TEmptyAction> actions, bool inset = false,
               QWidget* parent = nullptr);
    const std::vector<TButton*>& buttons() const { return buttons_; }
    bool stacked() const { return stacked_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void arrange();
    std::vector<TButton*> buttons_;
    std::vector<QWidget*> actionViews_;
    QWidget* actionArea_ = nullptr;
    bool stacked_ = false;
};

// Schedules `work` after a delay in seconds; dropped when `context` goes first.
using DelayScheduler = std::function<void(double seconds, QObject* context, std::function<void()> work)>;
DelayScheduler timerScheduler();

// Skeleton bars that stay transparent for a short delay, then fade in and pulse.
class LoadingBlock : public QWidget {
    Q_OBJECT
public:
    explicit LoadingBlock(std::vector<double> rows = {0.6, 0.4, 0.5}, double delay = 0.3, bool inset = false,
                          DelayScheduler schedule = timerScheduler(), QWidget* parent = nullptr);
    bool isShown() const { return visible_; }
    bool dimmed() const { return dim_; }
    double opacity() const;
    // The bars' rectangles in the block.
    std::vector<QRectF> bars() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void appear();
    std::vector<double> rows_;
    bool inset_;
    bool visible_ = false;
    bool dim_ = false;
    AnimatedFlag fadeIn_;
    double pulse_ = 1;  // 1 full, 0.5 half
    QObject* pulseAnimation_ = nullptr;
};

struct TBannerContent {
    Tone tone = Tone::info;
    QString text;
    std::optional<QString> detail;
    std::optional<QString> info;
    std::vector<TToastAction> actions;
    QString closeHelp = QStringLiteral("Dismiss");
    bool inset = false;
    std::function<void()> onClose;
    // Text and detail wrap onto more lines instead of eliding: a banner in a narrow column.
    bool wraps = false;
};

// A full-width tinted banner with a tone dot, text, up to two actions and a close button.
class TBanner : public QWidget {
    Q_OBJECT
public:
    explicit TBanner(TBannerContent content, QWidget* parent = nullptr);
    const std::vector<TButton*>& actionButtons() const { return buttons_; }
    TIconButton* closeButton() const { return close_; }
    bool twoRows() const { return twoRows_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void arrange();
    TBannerContent content_;
    QWidget* line_ = nullptr;
    QWidget* actionsRow_ = nullptr;
    std::vector<TButton*> buttons_;
    TIconButton* close_ = nullptr;
    bool twoRows_ = false;
};

}  // namespace tolvane
