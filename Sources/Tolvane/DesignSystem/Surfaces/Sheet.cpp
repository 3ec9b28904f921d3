#include "Tolvane/DesignSystem/Surfaces/Sheet.h"

#include <QApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>

#include "Tolvane/DesignSystem/AccessibleEvents.h"
#include "Tolvane/DesignSystem/Chrome/Elevation.h"
#include "Tolvane/DesignSystem/Chrome/WindowChrome.h"
#include "Tolvane/DesignSystem/Controls/ControlEnvironment.h"
#include "Tolvane/DesignSystem/Controls/ControlPainting.h"
#include "Tolvane/DesignSystem/Controls/KeyCap.h"
#include "Tolvane/DesignSystem/Controls/TText.h"
#include "Tolvane/DesignSystem/FocusChain.h"
#include "Tolvane/DesignSystem/Surfaces/SheetChords.h"
#include "Tolvane/DesignSystem/Surfaces/SheetHairline.h"
#include "Tolvane/DesignSystem/ThemeState.h"
#include "Tolvane/DesignSystem/ToolTips.h"
#include "Tolvane/DesignSystem/ZoomState.h"
#include "Tolvane/Keyboard/ShellNotifications.h"
#include "Tolvane/Keyboard/Shortcuts.h"

namespace tolvane {

double preferredWidth(TSheetWidth width) { return width == TSheetWidth::wide ? 600 : 480; }

double sheetFrameWidth(TSheetWidth width, std::optional<double> presenterWidth) {
    const double preferred = preferredWidth(width);
    if (!presenterWidth) return preferred;
    return std::max(280.0, std::min(preferred, *presenterWidth - 32));
}

double sheetBodyLimit(std::optional<double> presenterHeight, double header, double footer, double z) {
    const double h = presenterHeight.value_or(760);
    return std::max(40 * z, h - 80 - header - footer - 2);
}

bool sheetMoreBelow(double contentHeight, double offset, double visibleHeight) {
    return contentHeight - offset - visibleHeight > 1;
}

namespace {

// The gradient over the body's bottom edge while more content lies below; never hit.
class MoreBelowFade : public QWidget {
public:
    MoreBelowFade(const AnimatedFlag& flag, QWidget* parent) : QWidget(parent), flag_(flag) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (flag_.value() <= 0) return;
        QPainter p(this);
        p.setOpacity(flag_.value());
        QColor top = tokenColor(P::TokenName::canvas);
        QColor bottom = top;
        top.setAlphaF(0);
        QLinearGradient g(0, 0, 0, height());
        g.setColorAt(0, top);
        g.setColorAt(1, bottom);
        p.fillRect(rect(), g);
    }

private:
    const AnimatedFlag& flag_;
};

// A line drawn over everything in its parent that never takes input and follows the theme: the
// sheet's edge (in the dark scheme a "borderStrong" line inside the clip) and the stage's
// outline ("border", inside the sheet's edge).
class SheetOverlay : public QWidget {
public:
    using Painter = void (*)(QPainter&, const QRectF&);
    SheetOverlay(QWidget* parent, Painter paint) : QWidget(parent), paint_(paint) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        connect(&ThemeState::shared(), &ThemeState::revisionChanged, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        paint_(p, QRectF(rect()));
    }

private:
    Painter paint_;
};

void paintSheetEdge(QPainter& p, const QRectF& rect) { TSheetChrome::paintBorder(p, rect); }

// The busy body at 0.6 of its opacity over the sheet's canvas: the canvas laid over it at 0.4.
// A veil rather than an opacity effect on the body, whose controls carry effects of their own
// (dimmed when disabled) that an effect around them would nest.
void paintBusyVeil(QPainter& p, const QRectF& rect) {
    QColor veil = tokenColor(P::TokenName::canvas);
    veil.setAlphaF(0.4);
    p.fillRect(rect, veil);
}

void paintStageOutline(QPainter& p, const QRectF& rect) {
    p.setRenderHint(QPainter::Antialiasing);
    paintStroked(p, rect, TSheetChrome::radius, tokenColor(P::TokenName::border));
}

// A top-level sheet measures against the window it will show over.
QWidget* presenterWindow(const QWidget* sheet) {
    QWidget* own = sheet->window();
    if (own != sheet) return own;
    QWidget* key = QApplication::activeWindow();
    return key != sheet ? key : nullptr;
}

}  // namespace

TSheet::TSheet(QString title, TSheetOptions options, QWidget* content, QWidget* footer, QWidget* parent)
    : QWidget(parent), title_(std::move(title)), options_(std::move(options)) {
    // A sheet is a dialog to a screen reader: entering it, the reader says its title and what it
    // is about.
    AccessibleEvents::serveAs<TSheet, QAccessible::Dialog>();
    const double z = tolvane::z();
    setAccessibleName(title_);
    // The sheet draws neither its info nor a subtitle; a reader still hears them.
    if (const auto& about = options_.info ? options_.info : options_.subtitle) setAccessibleDescription(*about);
    setAutoFillBackground(false);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    header_ = new QWidget(this);
    auto* grid = new QGridLayout(header_);
    grid->setContentsMargins(int(20 * z), int(16 * z), int(20 * z), int(12 * z));
    grid->setHorizontalSpacing(int(12 * z));
    grid->setVerticalSpacing(int(8 * z));
    titleLabel_ = new TText(title_, TType::title, P::TokenName::text, 1, header_);
    titleLabel_->setToolTip(plainToolTip(options_.subtitle.value_or(title_)));
    titleLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    grid->addWidget(titleLabel_, 0, 0);
    if (options_.titleTrailing) options_.titleTrailing->setParent(header_);
    column->addWidget(header_);
    column->addWidget(new SheetHairline(Qt::Horizontal, P::TokenName::border, this));

    scroll_ = new QScrollArea(this);
    // A focus stop when it scrolls: named by the sheet it is the body of.
    scroll_->setAccessibleName(title_);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);
    body_ = new QWidget;
    setTFormFill(body_, true);
    auto* stack = new QVBoxLayout(body_);
    stack->setContentsMargins(int(20 * z), int(20 * z), int(20 * z), int(20 * z));
    stack->setSpacing(int(12 * z));
    if (content) stack->addWidget(content);
    stack->addStretch(0);
    scroll_->setWidget(body_);
    // The scroll area makes its widget fill with the palette's window colour, an opaque widget
    // under which the sheet's canvas is never drawn: whatever lay behind the sheet would show
    // wherever the body is see-through.
    body_->setAutoFillBackground(false);
    veil_ = new SheetOverlay(scroll_, paintBusyVeil);
    veil_->setObjectName(QStringLiteral("busyVeil"));
    veil_->setVisible(options_.busy);
    fade_ = new MoreBelowFade(fadeFlag_, scroll_);
    connect(&fadeFlag_, &AnimatedFlag::changed, fade_, qOverload<>(&QWidget::update));
    connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { updateMoreBelow(); });
    connect(scroll_->verticalScrollBar(), &QScrollBar::actionTriggered, this, [this] { revealing_.clear(); });
    connect(scroll_->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] {
        updateMoreBelow();
        showRevealed();
    });
    body_->installEventFilter(this);
    column->addWidget(scroll_);
    column->addWidget(new SheetHairline(Qt::Horizontal, P::TokenName::border, this));

    footer_ = new QWidget(this);
    auto* row = new QHBoxLayout(footer_);
    row->setContentsMargins(int(20 * z), int(12 * z), int(20 * z), int(12 * z));
    row->setSpacing(int(8 * z));
    if (footer) row->addWidget(footer);
    column->addWidget(footer_);

    if (options_.onCancel) {
        ChordDispatcher::shared().claim(this, QKeyCombination(Qt::Key_Escape), ChordPriority::sheet,
                                        [this] { cancel(); });
    }
    // Created last, so it lies over the header, body and footer.
    auto* edge = new SheetOverlay(this, paintSheetEdge);
    edge->setObjectName(QStringLiteral("sheetEdge"));
    connect(&ThemeState::shared(), &ThemeState::revisionChanged, this, qOverload<>(&QWidget::update));
    relayout();
}

TSheet::~TSheet() = default;

void TSheet::cancel() {
    if (options_.onCancel) options_.onCancel();
}

void TSheet::reveal(QWidget* widget) {
    revealing_ = widget;
    // Once the body is laid out, and again whenever the scroll range changes while the body
    // settles its size, until the operator scrolls.
    QTimer::singleShot(0, this, [this] { showRevealed(); });
}

void TSheet::showRevealed() {
    if (!revealing_ || !scroll_->widget() || !scroll_->widget()->isAncestorOf(revealing_)) return;
    scroll_->ensureWidgetVisible(revealing_, 0, 12);
}

void TSheet::setPresenterWidth(std::optional<double> width) {
    presenterWidth_ = width;
    relayout();
}

void TSheet::setPresenterHeight(std::optional<double> height) {
    presenterHeight_ = height;
    relayout();
}

void TSheet::setBusy(bool busy) {
    options_.busy = busy;
    veil_->setVisible(busy);
    veil_->raise();
}

std::optional<double> TSheet::presenterWidth() const {
    if (presenterWidth_) return presenterWidth_;
    if (QWidget* w = presenterWindow(this)) return w->width();
    return std::nullopt;
}

std::optional<double> TSheet::presenterHeight() const {
    if (presenterHeight_) return presenterHeight_;
    if (QWidget* w = presenterWindow(this)) return w->height();
    return std::nullopt;
}

double TSheet::frameWidth() const { return sheetFrameWidth(options_.width, presenterWidth()); }

double TSheet::bodyLimit() const {
    return sheetBodyLimit(presenterHeight(), headerHeight_, footerHeight_, tolvane::z());
}

double TSheet::bodyViewportHeight() const { return scroll_->height(); }

double TSheet::fadeOpacity() const { return fadeFlag_.value(); }

void TSheet::arrangeHeader() {
    auto* grid = static_cast<QGridLayout*>(header_->layout());
    QWidget* trailing = options_.titleTrailing;
    if (!trailing) return;
    grid->removeWidget(trailing);
    const QMargins m = grid->contentsMargins();
    const double available = frameWidth() - m.left() - m.right();
    const double titleWidth = titleLabel_->sizeHint().width();
    const bool fits = titleWidth + grid->horizontalSpacing() + trailing->sizeHint().width() <= available;
    if (fits) {
        grid->addWidget(trailing, 0, 1, Qt::AlignRight | Qt::AlignVCenter);
        grid->setColumnStretch(0, 1);
    } else {
        grid->addWidget(trailing, 1, 0, Qt::AlignLeft);
    }
    trailing->show();
}

void TSheet::relayout() {
    if (relayingOut_) return;
    relayingOut_ = true;
    const double width = frameWidth();
    setTCompact(this, width < 360);
    setFixedWidth(int(width));
    arrangeHeader();
    header_->setFixedWidth(int(width));
    footer_->setFixedWidth(int(width));
    headerHeight_ =
        header_->heightForWidth(int(width)) > 0 ? header_->heightForWidth(int(width)) : header_->sizeHint().height();
    footerHeight_ = footer_->sizeHint().height();
    const int bodyWidth = int(width);
    const int measured = body_->hasHeightForWidth() ? body_->heightForWidth(bodyWidth) : body_->sizeHint().height();
    bodyHeight_ = measured;
    const double limit = bodyLimit();
    scroll_->setFixedHeight(int(std::min<double>(measured, limit)));
    scroll_->setVerticalScrollBarPolicy(measured > limit ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    adjustSize();
    placeFade();
    updateMoreBelow();
    relayingOut_ = false;
}

void TSheet::placeFade() {
    const double z = tolvane::z();
    const QRect vp = scroll_->viewport()->geometry();
    const int h = int(16 * z);
    fade_->setGeometry(vp.left(), vp.bottom() + 1 - h, vp.width(), h);
    fade_->raise();
    veil_->setGeometry(scroll_->rect());
    veil_->raise();
}

void TSheet::updateMoreBelow() {
    const double content = body_->height();
    const double offset = scroll_->verticalScrollBar()->value();
    const double visible = scroll_->viewport()->height();
    const bool more = bodyHeight_ && *bodyHeight_ > scroll_->height() && sheetMoreBelow(content, offset, visible);
    if (more == moreBelow_) return;
    moreBelow_ = more;
    fadeFlag_.set(more, Motion::reduceMotion() ? 60 : 120);
}

QSize TSheet::sizeHint() const { return QSize(int(frameWidth()), QWidget::sizeHint().height()); }

bool TSheet::eventFilter(QObject* watched, QEvent* event) {
    if (watched == body_ && (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize)) {
        if (event->type() == QEvent::LayoutRequest) relayout();
        else updateMoreBelow();
    }
    return QWidget::eventFilter(watched, event);
}

void TSheet::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Nothing inside reaches past the rounded corners; the mask runs a pixel outside the curve
    // so the card's own antialiased edge stays whole.
    const QRectF bounds(rect());
    setMask(QRegion(TSheetChrome::clip(bounds.adjusted(-1, -1, 1, 1)).toFillPolygon().toPolygon()));
    if (auto* edge = findChild<QWidget*>(QStringLiteral("sheetEdge"), Qt::FindDirectChildrenOnly)) {
        edge->setGeometry(rect());
        edge->raise();
    }
    placeFade();
}

void TSheet::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    relayout();
}

void TSheet::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(TSheetChrome::clip(QRectF(rect())), tokenColor(P::TokenName::canvas));
}

// ---- TSheetActions ----

TSheetActions::TSheetActions(TSheetActionsOptions options, std::function<void()> onCancel,
                             std::function<void()> onPrimary, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), onPrimary_(std::move(onPrimary)) {
    const double z = tolvane::z();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(int(8 * z));
    if (options_.leading) row->addWidget(options_.leading);
    row->addSpacing(int(8 * z));
    row->addStretch(1);
    cancel_ = new TButton(options_.cancel,
                          TButton::Options{.kind = TButtonKind::secondary,
                                           .size = TButtonSize::md,
                                           .key = Shortcuts::keyText(ShortcutID::sheetCancel)},
                          std::move(onCancel), this);
    primary_ = new TButton(
        options_.primary,
        TButton::Options{.kind = options_.primaryKind,
                         .size = TButtonSize::md,
                         .key = options_.primaryKey,
                         .loading = options_.loading},
        [this] {
            if (onPrimary_) onPrimary_();
        },
        this);
    row->addWidget(cancel_);
    row->addWidget(primary_);
    primary_->setEnabled(!options_.disabled);
    applyTooltip();
    for (const QString& alt : Shortcuts::find(ShortcutID::sheetPrimary).alternates) {
        // Claimed by the footer, not the button: a disabled button still answers why.
        ChordDispatcher::shared().claim(this, alt, ChordPriority::sheet, [this] { primaryKey(); });
    }
}

void TSheetActions::primaryKey() {
    std::optional<QString> refused;
    if (options_.onPrimaryKey) {
        refused = options_.onPrimaryKey();
    } else if (primary_->isEnabled() && !primary_->loading()) {
        if (onPrimary_) onPrimary_();
    } else {
        refused = options_.disabledReason.value_or(QString());
    }
    // A chord that does nothing says why, where the button is.
    shownReason_ = refused.value_or(QString());
    if (shownReason_.isEmpty()) return;
    QToolTip::showText(primary_->mapToGlobal(QPoint(0, primary_->height())), shownReason_, primary_);
}

void TSheetActions::applyTooltip() {
    const QString help = options_.disabled && options_.disabledReason ? *options_.disabledReason : options_.primary;
    primary_->setToolTip(plainToolTip(KeyCap::help(help, options_.primaryKey)));
}

void TSheetActions::setDisabled(bool disabled, std::optional<QString> reason) {
    options_.disabled = disabled;
    options_.disabledReason = std::move(reason);
    primary_->setEnabled(!disabled);
    applyTooltip();
}

void TSheetActions::setLoading(bool loading) {
    options_.loading = loading;
    primary_->setLoading(loading);
}

QWidget* TSheet::firstFocus() {
    QWidget* first = firstFocus_.data();
    if (first && isAncestorOf(first) && first->isVisibleTo(this) && first->isEnabled() &&
        first->focusPolicy() != Qt::NoFocus)
        return first;
    // Else the body's first control, not the body that holds it.
    if (QWidget* control = body_ ? FocusChain::firstStop(body_) : nullptr) return control;
    return this;
}

// ---- TSheetStage ----

TSheetStage::TSheetStage(QWidget* parent) : QWidget(parent), focus_(new OverlayFocus(this)) {
    setAttribute(Qt::WA_NoMousePropagation);
    auto* outline = new SheetOverlay(this, paintStageOutline);
    outline->setObjectName(QStringLiteral("stageOutline"));
    outline->hide();
    connect(&ThemeState::shared(), &ThemeState::revisionChanged, this, qOverload<>(&QWidget::update));
    hide();
    if (parent) parent->installEventFilter(this);
    // A sheet that builds its fields anew (its data came) may take away the one with the keys:
    // they go to its first field again, never to nothing. A window with a keeper leaves that to
    // it, which gives them to the field made anew in its place first.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now || !sheet_ || !isVisible() || OverlayFocus::kept(window())) return;
        QTimer::singleShot(0, this, [this] {
            if (!QApplication::focusWidget() && sheet_ && isVisible() && window()->isActiveWindow())
                sheet_->firstFocus()->setFocus(Qt::OtherFocusReason);
        });
    });
}

void TSheetStage::present(TSheet* sheet) {
    if (sheet_ == sheet) return;
    QWidget* focused = QApplication::focusWidget();
    const bool focusInside = focused && isAncestorOf(focused);
    if (!sheet_ && !focusInside) returnFocus_ = focused;
    // The sheet that goes drops the keyboard focus instead of passing it along the window's
    // chain (into the sidebar's filter, say).
    if (focusInside) focused->clearFocus();
    if (sheet_) sheet_->deleteLater();
    sheet_ = sheet;
    QWidget* outline = findChild<QWidget*>(QStringLiteral("stageOutline"), Qt::FindDirectChildrenOnly);
    if (!sheet) {
        outline->hide();
        hide();
        if (focusInside) giveBackFocus(returnFocus_.data(), window());
        returnFocus_.clear();
        return;
    }
    sheet->setParent(this);
    sheet->installEventFilter(this);
    place();
    show();
    raise();
    sheet->show();
    outline->setGeometry(sheet->geometry());
    outline->raise();
    outline->show();
    sheet->firstFocus()->setFocus(Qt::OtherFocusReason);
}

// Back where the keyboard was before the sheet, or, when that is gone, to the pane shown.
void TSheetStage::giveBackFocus(QWidget* back, const QWidget* window) {
    if (back && back->isVisible() && back->isEnabled() && back->focusPolicy() != Qt::NoFocus &&
        back->window() == window) {
        back->setFocus(Qt::OtherFocusReason);
        return;
    }
    ShellNotifications::shared().postFocusTerminal();
    // No terminal or composer took them (the unit moved away with its pane): the list does, so
    // the keys are never left with nothing.
    const QWidget* now = QApplication::focusWidget();
    if (!now || !now->isVisible() || now->window() != window) ShellNotifications::shared().postFocusList();
}

void TSheetStage::place() {
    if (parentWidget()) setGeometry(parentWidget()->rect());
    if (!sheet_) return;
    sheet_->setPresenterWidth(width());
    sheet_->setPresenterHeight(height());
    const QSize s = sheet_->sizeHint();
    sheet_->resize(s);
    sheet_->move((width() - s.width()) / 2, std::max(0, (height() - sheet_->height()) / 2));
}

bool TSheetStage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) place();
    if (watched == sheet_ && event->type() == QEvent::LayoutRequest) place();
    if (watched == sheet_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
        // The outline over the card and the shadow under it go where the card goes.
        if (auto* outline = findChild<QWidget*>(QStringLiteral("stageOutline"), Qt::FindDirectChildrenOnly)) {
            outline->setGeometry(sheet_->geometry());
            outline->raise();
        }
        update();
    }
    return QWidget::eventFilter(watched, event);
}

void TSheetStage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (sheet_) {
        sheet_->setPresenterWidth(width());
        sheet_->setPresenterHeight(height());
        sheet_->move((width() - sheet_->width()) / 2, std::max(0, (height() - sheet_->height()) / 2));
    }
}

bool TSheetStage::focusNextPrevChild(bool next) { return focus_->step(next); }

void TSheetStage::mousePressEvent(QMouseEvent* event) { event->accept(); }

void TSheetStage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), tokenColor(P::TokenName::scrim));
    if (!sheet_) return;
    p.setRenderHint(QPainter::Antialiasing);
    // The card floats over the scrim; its outline lies over it, drawn by the outline widget.
    paintElevation(p, TSheetChrome::clip(QRectF(sheet_->geometry())), Elevation::float_);
}

}  // namespace tolvane

#include "moc_Sheet.cpp"
