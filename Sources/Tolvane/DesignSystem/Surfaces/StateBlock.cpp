/*
 * Builds the blocks from child widgets in their constructors and paints the outline, bars and card
 * by hand, with colours looked up at paint time. EmptyBlock and TBanner pick between a one-row and
 * a stacked layout in arrange(), which runs at construction and on every resize but rebuilds only
 * when the choice changes. LoadingBlock has no child widgets: a scheduler calls appear() after the
 * delay, and from then on a fade value and a pulse value multiply into the opacity it paints with.
 * ErrorBlock also claims a key chord for its Copy button, so the button and the chord run the same
 * method.
 */
#include "Tolvane/DesignSystem/Surfaces/StateBlock.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "Tolvane/DesignSystem/Controls/ControlPainting.h"
#include "Tolvane/DesignSystem/Controls/Info.h"
#include "Tolvane/DesignSystem/Controls/KeyCap.h"
#include "Tolvane/DesignSystem/Controls/TButton.h"
#include "Tolvane/DesignSystem/Controls/TIconButton.h"
#include "Tolvane/DesignSystem/Controls/TText.h"
#include "Tolvane/DesignSystem/Surfaces/SheetChords.h"
#include "Tolvane/DesignSystem/ZoomState.h"
#include "Tolvane/Keyboard/Shortcuts.h"

namespace tolvane {

namespace {

QLabel* wrapping(const QString& text, TType style, P::TokenName color, QWidget* parent,
                 Qt::Alignment align = Qt::AlignLeft) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    // Messages and commands may hold characters such as < or &, which automatic format detection
    // could take for markup; plain text shows them as written.
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setFont(font(style));
    label->setAlignment(align);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, tokenColor(color));
    label->setPalette(pal);
    return label;
}

// Width the views need side by side: the sum of their size hints plus a gap between neighbours.
// Three views of 80, 90 and 100 with spacing 8 need 270 + 16 = 286. An empty list gives 0, and the
// check keeps the unsigned size() - 1 from wrapping.
int widthOf(const std::vector<QWidget*>& views, int spacing) {
    int w = 0;
    for (QWidget* v : views) w += v->sizeHint().width();
    if (!views.empty()) w += spacing * int(views.size() - 1);
    return w;
}

}  // namespace

// ---- ErrorBlock ----

ErrorBlock::ErrorBlock(ErrorBlockContent content, QWidget* parent) : QWidget(parent), content_(std::move(content)) {
    const double z = tolvane::z();
    // An empty command becomes no command here, so the code below and copyCommand() need to test
    // only the optional.
    if (content_.command && content_.command->isEmpty()) content_.command.reset();  // nothing ran
    setAccessibleName(QStringLiteral("Error: ") + content_.message);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(int(12 * z), int(12 * z), int(12 * z), int(12 * z));
    column->setSpacing(int(6 * z));
    column->addWidget(wrapping(content_.message, TType::small, P::TokenName::badFg, this));
    if (content_.hint) column->addWidget(wrapping(*content_.hint, TType::small, P::TokenName::text2, this));
    if (content_.command) {
        auto* row = new QHBoxLayout;
        row->setSpacing(int(8 * z));
        row->addWidget(wrapping(*content_.command, TType::mono, P::TokenName::text, this), 1);
        const auto key = Shortcuts::keyText(ShortcutID::copyCommand);
        copy_ = new TButton(
            QStringLiteral("Copy"), TButton::Options{.kind = TButtonKind::quiet, .size = TButtonSize::sm, .key = key},
            [this] { copyCommand(); }, this);
        row->addWidget(copy_);
        column->addLayout(row);
        // The button is the claim's owner, so the chord counts only while the button is visible
        // and enabled, and the claim ends with it. At block priority it yields to a sheet that
        // claims the same chord. Without a key text the button still works by click.
        if (key) ChordDispatcher::shared().claim(copy_, *key, ChordPriority::block, [this] { copyCommand(); });
    }
    // An unset function tests false, so a block without a retry action gets no button and
    // retryButton() stays null.
    if (content_.retry) {
        column->addSpacing(int(2 * z));
        retry_ =
            new TButton(content_.retryLabel, TButton::Options{.kind = TButtonKind::secondary, .size = TButtonSize::sm},
                        content_.retry, this);
        column->addWidget(retry_, 0, Qt::AlignLeft);
    }
}

// Shared by the button and the chord; without a command the clipboard is left untouched.
void ErrorBlock::copyCommand() const {
    if (content_.command) copyPlainText(*content_.command);
}

QColor ErrorBlock::outlineColor() const {
    return withOpacity(tokenColor(P::TokenName::badFg), tIncreasedContrast() ? 1.0 : 0.4);
}

void ErrorBlock::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintStroked(p, QRectF(rect()), 8, outlineColor());
}

// ---- EmptyState, EmptyBlock ----

EmptyState::EmptyState(double inset, double spacing, const std::vector<QWidget*>& content, QWidget* parent)
    : QWidget(parent) {
    // The inset and spacing are used as passed, so callers scale them by the zoom themselves; only
    // the vertical margins are scaled here.
    const double z = tolvane::z();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(int(inset), int(16 * z), int(inset), int(16 * z));
    column->setSpacing(int(spacing));
    // This stretch and the equal one after the content share the spare height, which keeps the
    // content vertically centred.
    column->addStretch(1);
    for (QWidget* w : content) {
        // Reparenting hands ownership of the passed widgets to this container.
        w->setParent(this);
        column->addWidget(w, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

EmptyBlock::EmptyBlock(QString title, std::optional<QString> detail, std::vector<TEmptyAction> actions, bool inset,
                       QWidget* parent)
    : EmptyState(inset ? 16 * tolvane::z() : 0, 12 * tolvane::z(), {}, parent) {
    const double z = tolvane::z();
    // The cast holds because the EmptyState constructor always installs a QVBoxLayout.
    auto* column = static_cast<QVBoxLayout*>(layout());
    auto* texts = new QWidget(this);
    auto* textColumn = new QVBoxLayout(texts);
    textColumn->setContentsMargins(0, 0, 0, 0);
    textColumn->setSpacing(int(4 * z));
    auto* head = new TText(title, TType::heading, P::TokenName::text, 2, texts);
    head->setAlignmentCentered();
    textColumn->addWidget(head, 0, Qt::AlignHCenter);
    if (detail) textColumn->addWidget(wrapping(*detail, TType::small, P::TokenName::text2, texts, Qt::AlignHCenter));
    // The base was given no content, so its layout holds just the two stretches at 0 and 1. Index
    // 1 puts the texts between them, and index 2 below puts the buttons after the texts and before
    // the closing stretch. Adding items to the base layout would shift both numbers.
    column->insertWidget(1, texts, 0, Qt::AlignHCenter);
    // With no actions actionArea_ stays null, which arrange() checks for.
    if (actions.empty()) return;
    // Actions past the third are dropped.
    if (actions.size() > 3) actions.resize(3);
    actionArea_ = new QWidget(this);
    // The buttons stack when a row does not fit: the row must not hold the block wider.
    actionArea_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    for (const TEmptyAction& a : actions) {
        auto* view = new QWidget(actionArea_);
        auto* row = new QHBoxLayout(view);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(int(4 * z));
        auto* button = new TButton(a.label, TButton::Options{.kind = TButtonKind::secondary, .size = TButtonSize::sm},
                                   a.action, view);
        row->addWidget(button);
        // The cap only displays the key; no chord is claimed for it here.
        if (a.key) row->addWidget(new KeyCap(*a.key, false, std::nullopt, true, view));
        buttons_.push_back(button);
        actionViews_.push_back(view);
    }
    column->insertWidget(2, actionArea_);
    arrange();
}

// Puts the buttons in a row, or in a column when the row is wider than the block. Three views of
// 100 with spacing 8 need 316, so a block 300 wide stacks them. A width of 0 counts as a row.
void EmptyBlock::arrange() {
    if (!actionArea_) return;
    const int spacing = int(8 * tolvane::z());
    const int available = width() - contentsMargins().left() - contentsMargins().right();
    const bool stack = width() > 0 && widthOf(actionViews_, spacing) > available;
    // Resizing calls this often, so nothing is rebuilt while the choice stays the same. The layout
    // test lets the first call through, when stacked_ still has its default.
    if (actionArea_->layout() && stack == stacked_) return;
    stacked_ = stack;
    // A widget can hold only one layout, so the old one must go before the new one is made. The
    // button views are children of actionArea_, not of the layout, and survive this.
    delete actionArea_->layout();
    QBoxLayout* box = stack ? static_cast<QBoxLayout*>(new QVBoxLayout(actionArea_))
                            : static_cast<QBoxLayout*>(new QHBoxLayout(actionArea_));
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(spacing);
    // In a row, stretches at both ends keep the buttons together in the middle.
    if (!stack) box->addStretch(1);
    for (QWidget* v : actionViews_) box->addWidget(v, 0, Qt::AlignCenter);
    if (!stack) box->addStretch(1);
}

void EmptyBlock::resizeEvent(QResizeEvent* event) {
    EmptyState::resizeEvent(event);
    arrange();
}

// ---- LoadingBlock ----

DelayScheduler timerScheduler() {
    // The context object ties the timer to the receiver's life: if it is destroyed first, the work
    // never runs. Seconds become whole milliseconds, so 0.3 gives 300.
    return [](double seconds, QObject* context, std::function<void()> work) {
        QTimer::singleShot(int(seconds * 1000), context, std::move(work));
    };
}

LoadingBlock::LoadingBlock(std::vector<double> rows, double delay, bool inset, DelayScheduler schedule, QWidget* parent)
    : QWidget(parent), rows_(std::move(rows)), inset_(inset) {
    setAccessibleName(QStringLiteral("Loading"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(&fadeIn_, &AnimatedFlag::changed, this, qOverload<>(&QWidget::update));
    // The scheduler is supplied by the caller and might run the work after this block is gone, so
    // the callback checks a guarded pointer. It might also run it at once, so everything appear()
    // relies on is set up before this point.
    QPointer<LoadingBlock> self(this);
    schedule(delay, this, [self] {
        if (self) self->appear();
    });
}

// Starts the fade and creates the pulse animation. It is meant to run once per block, since each
// call would add another animation.
void LoadingBlock::appear() {
    visible_ = true;
    fadeIn_.set(true, Motion::reduceMotion() ? 80 : 160);
    dim_ = true;
    auto* pulse = new QVariantAnimation(this);
    pulse->setStartValue(1.0);
    pulse->setEndValue(0.5);
    pulse->setDuration(800);
    pulse->setEasingCurve(QEasingCurve::InOutQuad);
    connect(pulse, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        pulse_ = v.toDouble();
        update();
    });
    // Each run goes one way, 1.0 to 0.5 or back, in 800 ms. Flipping the direction at the end and
    // starting again makes an endless pulse of 1.6 s without a jump. The animation is also the
    // connection's context, so the handler goes with it.
    connect(pulse, &QVariantAnimation::finished, pulse, [pulse] {
        pulse->setDirection(pulse->direction() == QAbstractAnimation::Forward ? QAbstractAnimation::Backward
                                                                              : QAbstractAnimation::Forward);
        pulse->start();
    });
    pulseAnimation_ = pulse;
    // Under instant motion the pulse never starts, so pulse_ stays at 1 and the bars keep a steady
    // opacity.
    if (!Motion::instant()) pulse->start();
    update();
}

// Fade and pulse multiply: a fade of 0.5 with a pulse of 0.8 gives 0.4. Before appear() the result
// is 0 and paintEvent() draws nothing, though the block already takes up its height.
double LoadingBlock::opacity() const {
    if (!visible_) return 0;
    return fadeIn_.value() * (dim_ ? pulse_ : 1.0);
}

// Each row is a fraction of the width left after the left inset and a 16 x z right margin, clamped
// to 0..1. At z = 1, 200 wide and not inset, 184 remain, so 0.6 gives a bar 110.4 wide at y = 12
// and the next bar starts at y = 36. The bars stay 12 high at any zoom; only the gaps scale.
std::vector<QRectF> LoadingBlock::bars() const {
    const double z = tolvane::z();
    const double left = inset_ ? 40 * z : 0;
    const double rowWidth = std::max(0.0, width() - left - 16 * z);
    std::vector<QRectF> out;
    double y = 12 * z;
    for (double fraction : rows_) {
        out.emplace_back(left, y, std::clamp(fraction, 0.0, 1.0) * rowWidth, 12);
        y += 12 + 12 * z;
    }
    return out;
}

// Must agree with bars(): 12 x z above and below, 12 for each bar and 12 x z between bars. Three
// rows at z = 1 give 24 + 36 + 24 = 84, and the last bar ends at 72. The max() keeps an empty list
// from subtracting a gap.
QSize LoadingBlock::sizeHint() const {
    const double z = tolvane::z();
    const int n = int(rows_.size());
    const double h = 24 * z + n * 12 + std::max(0, n - 1) * 12 * z;
    return QSize(200, int(std::ceil(h)));
}

void LoadingBlock::paintEvent(QPaintEvent*) {
    const double alpha = opacity();
    if (alpha <= 0) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(alpha);
    for (const QRectF& bar : bars()) fillRounded(p, bar, 3, tokenColor(P::TokenName::inset));
}

// ---- TBanner ----

TBanner::TBanner(TBannerContent content, QWidget* parent) : QWidget(parent), content_(std::move(content)) {
    const double z = tolvane::z();
    setAccessibleName(content_.text);
    // A wrapping banner takes the height its texts need at the width it is given.
    QSizePolicy policy(QSizePolicy::Expanding, content_.wraps ? QSizePolicy::Preferred : QSizePolicy::Fixed);
    policy.setHeightForWidth(content_.wraps);
    setSizePolicy(policy);

    line_ = new QWidget(this);
    auto* lineRow = new QHBoxLayout(line_);
    lineRow->setContentsMargins(int(8 * z) + 8, 0, 0, 0);  // room for the painted dot
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto* top = new QHBoxLayout;
    top->setSpacing(int(4 * z));
    // 0 stands for no line limit. A wrapping text also takes the row's stretch below, while a
    // single-line one leaves it to the spacer at the end, so the info button stays next to the
    // text.
    const int lines = content_.wraps ? 0 : 1;
    top->addWidget(new TText(content_.text, TType::bodyMedium, P::TokenName::text, lines, line_), lines == 0 ? 1 : 0);
    if (content_.info) top->addWidget(new Info(*content_.info, Info::Options{.size = InfoSize::sm}, line_));
    if (!content_.wraps) top->addStretch(1);
    texts->addLayout(top);
    if (content_.detail)
        texts->addWidget(new TText(*content_.detail, TType::caption, P::TokenName::text2, lines, line_));
    lineRow->addLayout(texts);

    actionsRow_ = new QWidget(this);
    auto* actions = new QHBoxLayout(actionsRow_);
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(int(4 * z));
    // Actions past the second are not shown.
    for (size_t i = 0; i < content_.actions.size() && i < 2; ++i) {
        const TToastAction& a = content_.actions[i];
        auto* b =
            new TButton(a.label, TButton::Options{.kind = TButtonKind::quiet, .size = TButtonSize::sm, .key = a.key},
                        a.action, actionsRow_);
        buttons_.push_back(b);
        actions->addWidget(b);
    }
    actionsRow_->setVisible(!buttons_.empty());  // no empty second row
    // Without a close handler there is no close button, and close_ stays null for arrange() to
    // test.
    if (content_.onClose) {
        close_ = new TIconButton(Glyph::close, TIconButton::Options{.size = TButtonSize::sm}, content_.closeHelp,
                                 content_.onClose, this);
    }
    auto* grid = new QGridLayout(this);
    // An inset banner adds the 16 x z by which paintEvent() narrows the card, so the content stays
    // 12 x z inside the card's edge. The two values must change together.
    const int side = int(12 * z) + (content_.inset ? int(16 * z) : 0);
    grid->setContentsMargins(side, 10, side, 10);
    arrange();
}

// Moves the actions to a second row when text, buttons and gaps do not fit in one. At z = 1, a
// text of 300, actions of 120 and a close button of 24 need 300 + 8 + 120 + 28 = 456. With side
// margins of 12, a banner 480 wide just fits and one of 479 uses two rows.
void TBanner::arrange() {
    const double z = tolvane::z();
    auto* grid = static_cast<QGridLayout*>(layout());
    const int available = width() - grid->contentsMargins().left() - grid->contentsMargins().right();
    int buttonsWidth = actionsRow_->sizeHint().width() + (close_ ? close_->sizeHint().width() + int(4 * z) : 0);
    const bool two = width() > 0 && line_->sizeHint().width() + int(8 * z) + buttonsWidth > available;
    // An empty grid means the first call, which must always place the widgets.
    if (grid->count() > 0 && two == twoRows_) return;
    // Deleting the items taken from the grid frees only layout records; the widgets remain
    // children of the banner and are added again below.
    twoRows_ = two;
    while (QLayoutItem* item = grid->takeAt(0)) delete item;
    if (!two) {
        grid->setHorizontalSpacing(int(8 * z));
        grid->addWidget(line_, 0, 0);
        grid->setColumnStretch(0, 1);
        grid->addWidget(actionsRow_, 0, 1, Qt::AlignVCenter);
        if (close_) grid->addWidget(close_, 0, 2, Qt::AlignVCenter);
    } else {
        grid->setVerticalSpacing(int(6 * z));
        grid->addWidget(line_, 0, 0);
        grid->setColumnStretch(0, 1);
        if (close_) grid->addWidget(close_, 0, 1, Qt::AlignTop);
        actionsRow_->layout()->setContentsMargins(int(8 * z), 0, 0, 0);
        // Spans both columns, so the actions can also use the width under the close button.
        grid->addWidget(actionsRow_, 1, 0, 1, 2, Qt::AlignLeft);
    }
}

void TBanner::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange();
}

void TBanner::paintEvent(QPaintEvent*) {
    const double z = tolvane::z();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double margin = content_.inset ? 16 * z : 0;
    const QRectF card = QRectF(rect()).adjusted(margin, 0, -margin, 0);
    const auto colors = P::tone(content_.tone);
    fillRounded(p, card, 8, tokenColor(colors.soft.name()));
    // The dot follows the text line's current geometry, so it stays beside the first line in
    // either arrangement. It is painted in the left margin that the constructor reserved inside
    // line_.
    const QRect line = line_->geometry();
    p.setPen(Qt::NoPen);
    p.setBrush(tokenColor(colors.dot.name()));
    p.drawEllipse(QRectF(line.left(), line.top() + 5, 8, 8));
}

}  // namespace tolvane

#include "moc_StateBlock.cpp"
