#pragma once

// Modal sheets: the card with a header, a scrolling body and a footer that sizes itself against
// its presenter; the standard Cancel / primary footer; and the in-window stage that shows a
// sheet centred over a scrim and blocks input to the window behind it.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "Tolvane/DesignSystem/Controls/TButton.h"
#include "Tolvane/DesignSystem/Controls/TControl.h"
#include "Tolvane/DesignSystem/Controls/TText.h"
#include "Tolvane/DesignSystem/Surfaces/OverlayFocus.h"

class QScrollArea;
class QLabel;

namespace tolvane {

class TText;

enum class TSheetWidth { form, wide };

// 480 for form, 600 for wide.
double preferredWidth(TSheetWidth width);
// The preferred width; with a presenter width W, max(280, min(preferred, W - 32)).
double sheetFrameWidth(TSheetWidth width, std::optional<double> presenterWidth);
// max(40 x z, H - 80 - header - footer - 2) with H the presenter height, else 760.
double sheetBodyLimit(std::optional<double> presenterHeight, double header, double footer, double z);
// Whether more than one point of content lies below the visible part.
bool sheetMoreBelow(double contentHeight, double offset, double visibleHeight);

struct TSheetOptions {
    std::optional<QString> subtitle;  // the title's tooltip
    bool subtitleMono = false;
    TSheetWidth width = TSheetWidth::form;
    std::optional<QString> info;
    bool busy = false;
    std::function<void()> onCancel;  // run by Escape
    QWidget* titleTrailing = nullptr;
};

class TSheet : public QWidget {
    Q_OBJECT
public:
    TSheet(QString title, TSheetOptions options, QWidget* content, QWidget* footer, QWidget* parent = nullptr);
    ~TSheet() override;

    const QString& title() const { return title_; }
    const TSheetOptions& options() const { return options_; }
    // The presenter's size as the presenting side tells it (the stage, the root view).
    void setPresenterWidth(std::optional<double> width);
    void setPresenterHeight(std::optional<double> height);
    void setBusy(bool busy);
    bool busy() const { return options_.busy; }

    double frameWidth() const;
    double bodyLimit() const;
    std::optional<double> measuredBodyHeight() const { return bodyHeight_; }
    double bodyViewportHeight() const;
    bool moreBelow() const { return moreBelow_; }
    // The fade's current opacity (0 to 1).
    double fadeOpacity() const;
    QScrollArea* scrollArea() const { return scroll_; }
    // Scrolls the body, once it is laid out, so that `widget` (in the body) is in view: what a
    // change just added is never left below the fold.
    void reveal(QWidget* widget);
    QWidget* titleLabel() const { return titleLabel_; }
    // Runs the cancel action, as Escape does.
    void cancel();
    // Where the keys go as the sheet opens: the field set (the one to fill first), else the body's
    // first control, else the sheet itself.
    void setFirstFocus(QWidget* widget) { firstFocus_ = widget; }
    QWidget* firstFocus();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    std::optional<double> presenterWidth() const;
    std::optional<double> presenterHeight() const;
    void relayout();
    void updateMoreBelow();
    void placeFade();
    void arrangeHeader();
    void showRevealed();

    QString title_;
    TSheetOptions options_;
    std::optional<double> presenterWidth_;
    std::optional<double> presenterHeight_;
    std::optional<double> bodyHeight_;
    double headerHeight_ = 56;
    double footerHeight_ = 52;
    bool moreBelow_ = false;
    bool relayingOut_ = false;

    QWidget* header_ = nullptr;
    TText* titleLabel_ = nullptr;
    QWidget* body_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* fade_ = nullptr;
    QWidget* veil_ = nullptr;  // dims the body while busy
    QWidget* footer_ = nullptr;
    AnimatedFlag fadeFlag_;
    QPointer<QWidget> revealing_;
    QPointer<QWidget> firstFocus_;
};

struct TSheetActionsOptions {
    QString cancel = QStringLiteral("Cancel");
    QString primary;
    TButtonKind primaryKind = TButtonKind::primary;
    std::optional<QString> primaryKey;
    bool disabled = false;
    bool loading = false;
    std::optional<QString> disabledReason;
    QWidget* leading = nullptr;
    // The primary chord asks the sheet's own state rather than this footer's, which may lag a
    // keystroke behind: none when it acted or will act once ready, else why not. Without it the
    // chord presses the button when enabled, else gives the disabled reason. A refused chord
    // shows its reason at the button.
    std::function<std::optional<QString>()> onPrimaryKey;
};

// The standard footer: leading content, Cancel (⎋ hint) and the primary button, which ⌘⏎ presses.
class TSheetActions : public QWidget {
    Q_OBJECT
public:
    TSheetActions(TSheetActionsOptions options, std::function<void()> onCancel, std::function<void()> onPrimary,
                  QWidget* parent = nullptr);
    void setDisabled(bool disabled, std::optional<QString> reason = std::nullopt);
    void setLoading(bool loading);
    TButton* cancelButton() const { return cancel_; }
    TButton* primaryButton() const { return primary_; }
    // The reason the primary refused, shown at the button (empty while none is shown).
    QString shownReason() const { return shownReason_; }

private:
    void applyTooltip();
    void primaryKey();
    QString shownReason_;
    TSheetActionsOptions options_;
    TButton* cancel_;
    TButton* primary_;
    std::function<void()> onPrimary_;
};

// A sheet centred over a scrim that covers its parent; clicks on the scrim do nothing and
// nothing behind it takes input, the keyboard included: Tab goes round the sheet's controls.
// Gives the sheet its own size as the presenter's.
class TSheetStage : public QWidget {
    Q_OBJECT
public:
    explicit TSheetStage(QWidget* parent);
    // Shows the sheet (taking ownership), replacing any shown one; nullptr hides the stage.
    void present(TSheet* sheet);
    TSheet* sheet() const { return sheet_; }
    // Hands the keyboard back to `back` when it can still take it, else to the pane shown.
    // Overlays that took the keyboard (sheets, the palette) call this as they go.
    static void giveBackFocus(QWidget* back, const QWidget* window);

protected:
    bool focusNextPrevChild(bool next) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();
    OverlayFocus* focus_;
    QPointer<TSheet> sheet_;
    // Where the keyboard was when the first sheet came; it goes back there when the last goes.
    QPointer<QWidget> returnFocus_;
};

}  // namespace tolvane
