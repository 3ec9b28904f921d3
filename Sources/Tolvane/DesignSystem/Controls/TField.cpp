/*
 * Builds text inputs from a stock Qt editor inside a TFieldBox, which paints the background,
 * outline and focus ring that the editor leaves out. The editor holds the keyboard focus, so the
 * box watches its focus events through an event filter and redraws itself. TField, TSecretField
 * and TTextArea each own such a pair and pass edits on through their own textChanged signal. Their
 * restyle methods set lengths, colours and fonts, and run once at construction and again on each
 * theme or zoom change.
 */
#include "Tolvane/DesignSystem/Controls/TField.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>
#include <utility>

#include "Tolvane/DesignSystem/ColorLookup.h"
#include "Tolvane/DesignSystem/Controls/Info.h"
#include "Tolvane/DesignSystem/Controls/Px.h"
#include "Tolvane/DesignSystem/Controls/TIconButton.h"
#include "Tolvane/DesignSystem/Controls/TText.h"
#include "Tolvane/DesignSystem/TType.h"
#include "Tolvane/DesignSystem/ThemeState.h"
#include "Tolvane/DesignSystem/ZoomState.h"

namespace tolvane {

using enum P::TokenName;

namespace {

// Editors draw no background of their own and take the token colours of the moment.
void styleEditor(QWidget* editor, TType style) {
    // The colours are read at the time of the call and stored in the palette, so a theme change
    // reaches the editor only when restyle calls this again.
    QPalette pal = editor->palette();
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Window, Qt::transparent);
    pal.setColor(QPalette::Text, P::color(text));
    pal.setColor(QPalette::PlaceholderText, P::color(text3));
    pal.setColor(QPalette::Highlight, P::color(selection));
    pal.setColor(QPalette::HighlightedText, P::color(text));
    editor->setPalette(pal);
    editor->setFont(textStyle(style).font);
}

}  // namespace

// The box refuses focus for itself because the editor inside takes it. The editor is only watched
// here; it becomes a child of the box when the caller adds it to the box's layout.
TFieldBox::TFieldBox(QWidget* editor, Rest rest, bool animated, QWidget* parent)
    : TControl(parent), editor_(editor), rest_(rest), animated_(animated) {
    setFocusPolicy(Qt::NoFocus);
    editor_->installEventFilter(this);
    connect(&focus_, &AnimatedFlag::changed, this, qOverload<>(&QWidget::update));
}

bool TFieldBox::focusedLook() const { return editor_->hasFocus() || tPreviewState(this) == TPreviewState::focus; }

void TFieldBox::setError(bool on) {
    error_ = on;
    update();
}

// The base asks hasFocus, which stays false for the box while the editor is focused, so the
// request follows the editor instead.
bool TFieldBox::ringRequested() const { return focusedLook(); }

// An error wins over focus. Otherwise the colour blends from the resting border to the accent as
// focus_ runs. A preview state changes the look without a focus event, so an idle focus_ that
// disagrees jumps to the right end.
QColor TFieldBox::outlineColor() const {
    if (error_) return tokenColor(badFg);
    const QColor rest = tokenColor(rest_ == Rest::border ? border : borderStrong);
    if (focus_.target() != focusedLook() && !focus_.running()) focus_.jump(focusedLook());
    return blend(rest, tokenColor(accent), focus_.value());
}

// The box gets no focus events of its own, so refresh has to be called here to show or hide the
// ring. A box that is not animated passes a duration of 0. The base filter must still run: it
// keeps the ring in place when containers move.
bool TFieldBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == editor_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        focus_.set(event->type() == QEvent::FocusIn, animated_ ? Motion::controlMilliseconds() : 0);
        refresh();
    }
    return TControl::eventFilter(watched, event);
}

void TFieldBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRectF bounds(rect());
    fillRounded(p, bounds, 7, tokenColor(inset));
    paintStroked(p, bounds, 7, outlineColor());
    paintRingInside(p);
}

TField::TField(Options options, QWidget* parent) : QWidget(parent), options_(std::move(options)) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    if (options_.label) {
        caption_ = new TLabel(*options_.label, {.info = options_.info, .style = TType::captionMedium, .color = text2});
        stack->addWidget(caption_);
    }
    edit_ = new QLineEdit;
    edit_->setFrame(false);
    edit_->setPlaceholderText(options_.placeholder);
    // Turns off the native macOS focus ring, since the box draws its own.
    edit_->setAttribute(Qt::WA_MacShowFocusRect, false);
    box_ = new TFieldBox(edit_, TFieldBox::Rest::border, true);
    boxRow_ = new QHBoxLayout(box_);
    if (options_.leading) {
        glyph_ = new GlyphView(*options_.leading, GlyphSize::sm, text3, 1.5);
        boxRow_->addWidget(glyph_);
    }
    boxRow_->addWidget(edit_, 1);
    // Must follow the adding of edit_ to the row, because setTrailing finds its place by the
    // editor's index.
    setTrailing(options_.trailing);
    if (options_.clearable) {
        clear_ = new TIconButton(Glyph::close, {.size = TButtonSize::sm}, QStringLiteral("Clear"),
                                 [this] { edit_->clear(); });
        boxRow_->addWidget(clear_);
    }
    stack->addWidget(box_);
    errorLine_ = new TText(options_.error.value_or(QString()), TType::caption, badFg, 2);
    errorLine_->setVisible(options_.error.has_value());
    box_->setError(options_.error.has_value());
    stack->addWidget(errorLine_);
    nameParts();

    connect(edit_, &QLineEdit::textChanged, this, [this](const QString& t) {
        syncClear();
        Q_EMIT textChanged(t);
    });
    // onSubmit is read when Return is pressed, and an unset one is skipped.
    connect(edit_, &QLineEdit::returnPressed, this, [this] {
        if (options_.onSubmit) options_.onSubmit();
    });
    edit_->installEventFilter(this);
    connect(&ThemeState::shared(), &ThemeState::revisionChanged, this, &TField::restyle);
    connect(&ZoomState::shared(), &ZoomState::levelChanged, this, &TField::restyle);
    restyle();
    syncClear();
}

void TField::nameParts() {
    // The reader hears the edit, which takes the focus, and the box around it: both carry the
    // field's name.
    setAccessibleName(options_.label.value_or(options_.placeholder));
    edit_->setAccessibleName(accessibleName());
    box_->setAccessibleName(accessibleName());
}

void TField::setPlaceholder(const QString& placeholder) {
    options_.placeholder = placeholder;
    edit_->setPlaceholderText(placeholder);
    // A field without a label is named after its placeholder, so the names have to be set again.
    nameParts();
}

QString TField::text() const { return edit_->text(); }
void TField::setText(const QString& text) {
    // QLineEdit::setText moves the cursor to the end and clears selection and undo history.
    // Skipping equal text lets a caller write the current value back while the user is typing.
    if (text != edit_->text()) edit_->setText(text);
}

// Whether an error is present decides, not its text: an empty string still shows the line and the
// red outline, and only nullopt removes both.
void TField::setError(std::optional<QString> error) {
    options_.error = std::move(error);
    errorLine_->setText(options_.error.value_or(QString()));
    errorLine_->setVisible(options_.error.has_value());
    box_->setError(options_.error.has_value());
}

// An empty string counts as no trailing text. The widget is created at the first non-empty value
// and from then on only shown or hidden, so the order stays glyph, editor, trailing text, clear
// button.
void TField::setTrailing(std::optional<QString> trailing) {
    options_.trailing = std::move(trailing);
    const QString shown = options_.trailing.value_or(QString());
    if (!trailing_) {
        if (shown.isEmpty()) return;
        trailing_ = new TText(shown, TType::caption, text3, 1);
        trailing_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // After the editor, before the clear button.
        boxRow_->insertWidget(boxRow_->indexOf(edit_) + 1, trailing_);
    }
    trailing_->setText(shown);
    trailing_->setVisible(!shown.isEmpty());
}

void TField::syncClear() {
    if (clear_) clear_->setVisible(!edit_->text().isEmpty());
}

// Lengths are computed from the current z rather than scaled from the last ones, so repeated calls
// do not add up. At z 1.25 the box height is 28 * 1.25 = 35 and the side margins are 10.
void TField::restyle() {
    const double z = tolvane::z();
    layout()->setSpacing(px(4 * z));
    boxRow_->setContentsMargins(px(8 * z), 0, px(8 * z), 0);
    boxRow_->setSpacing(px(6 * z));
    box_->setFixedHeight(px(28 * z));
    styleEditor(edit_, options_.mono ? TType::mono : TType::body);
}

void TField::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Deferred to the next turn of the event loop; the field itself is the timer's context, so
    // a field that is gone by then is left alone.
    if (!options_.autofocus || std::exchange(autofocused_, true)) return;
    QTimer::singleShot(0, this, [this] { edit_->setFocus(Qt::OtherFocusReason); });
}

// Selects the text on the first focus only; the flag is spent just when the tests before it hold.
// Selecting is deferred because a click gives focus before its press is handled, and that press
// would clear a selection made at once. By then focus may have moved on, hence the second test.
// With edit_ as the timer's context, a destroyed editor is not touched.
bool TField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edit_ && event->type() == QEvent::FocusIn && options_.selectAllOnFocus &&
        !std::exchange(selectedOnce_, true)) {
        QTimer::singleShot(0, edit_, [edit = edit_] {
            if (edit->hasFocus()) edit->selectAll();
        });
    }
    return QWidget::eventFilter(watched, event);
}

void TField::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) dimWhenDisabled(this, 0.45);
}

TSecretField::TSecretField(QWidget* parent) : QWidget(parent) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    edit_ = new QLineEdit;
    edit_->setFrame(false);
    // The echo mode masks only the display; text() and textChanged carry the characters as typed.
    edit_->setEchoMode(QLineEdit::Password);
    edit_->setPlaceholderText(QStringLiteral("API key"));
    box_ = new TFieldBox(edit_, TFieldBox::Rest::borderStrong, false);
    auto* row = new QHBoxLayout(box_);
    row->addWidget(edit_);
    stack->addWidget(box_);
    setAccessibleName(QStringLiteral("API key"));
    edit_->setAccessibleName(QStringLiteral("API key"));
    connect(edit_, &QLineEdit::textChanged, this, &TSecretField::textChanged);
    connect(&ThemeState::shared(), &ThemeState::revisionChanged, this, &TSecretField::restyle);
    connect(&ZoomState::shared(), &ZoomState::levelChanged, this, &TSecretField::restyle);
    restyle();
}

QString TSecretField::text() const { return edit_->text(); }
void TSecretField::setText(const QString& text) {
    if (text != edit_->text()) edit_->setText(text);
}

void TSecretField::restyle() {
    const double z = tolvane::z();
    box_->layout()->setContentsMargins(px(8 * z), 0, px(8 * z), 0);
    box_->setFixedHeight(px(28 * z));
    styleEditor(edit_, TType::body);
}

TTextArea::TTextArea(Options options, QWidget* parent) : QWidget(parent), options_(std::move(options)) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    // Makes the widget's own minimum and maximum size follow the layout, so the height limits that
    // restyle puts on the box hold for the whole area.
    stack->setSizeConstraint(QLayout::SetMinAndMaxSize);
    if (options_.label) {
        stack->addWidget(
            new TLabel(*options_.label, {.info = options_.info, .style = TType::captionMedium, .color = text2}));
    }
    edit_ = new QPlainTextEdit;
    edit_->setFrameShape(QFrame::NoFrame);
    // Leaves the viewport unfilled, so the inset colour painted by the box shows through.
    edit_->viewport()->setAutoFillBackground(false);
    edit_->document()->setDocumentMargin(0);
    edit_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box_ = new TFieldBox(edit_, TFieldBox::Rest::border, false);
    auto* row = new QHBoxLayout(box_);
    row->addWidget(edit_);
    // A child of the box but not part of its layout, so restyle has to place and size it. It is
    // created after the editor joined the box and so lies above it, which is why mouse events must
    // pass through.
    placeholder_ = new TText(options_.placeholder, options_.mono ? TType::mono : TType::body, text3, 1, box_);
    placeholder_->setAttribute(Qt::WA_TransparentForMouseEvents);
    stack->addWidget(box_);
    // The reader hears the edit, which takes the focus: it carries the field's name.
    setAccessibleName(options_.label.value_or(options_.placeholder));
    edit_->setAccessibleName(accessibleName());
    connect(edit_, &QPlainTextEdit::textChanged, this, [this] {
        placeholder_->setVisible(edit_->document()->isEmpty());
        Q_EMIT textChanged(edit_->toPlainText());
    });
    connect(&ThemeState::shared(), &ThemeState::revisionChanged, this, &TTextArea::restyle);
    connect(&ZoomState::shared(), &ZoomState::levelChanged, this, &TTextArea::restyle);
    restyle();
}

QString TTextArea::text() const { return edit_->toPlainText(); }
void TTextArea::setText(const QString& text) {
    // setPlainText resets the cursor and the undo history, so equal text is not written again.
    if (text != edit_->toPlainText()) edit_->setPlainText(text);
}

// One 18 z step per line plus 12 z, the two 6 z margins restyle puts above and below the editor.
// Three lines at z 1 give 3 * 18 + 12 = 66.
double TTextArea::minimumBoxHeight() const { return options_.minLines * 18 * tolvane::z() + 12 * tolvane::z(); }
double TTextArea::maximumBoxHeight() const {
    // A maxLines below minLines is raised to it, so the maximum height cannot fall below the
    // minimum.
    return std::max(options_.minLines, options_.maxLines) * 18 * tolvane::z() + 12 * tolvane::z();
}

void TTextArea::restyle() {
    const double z = tolvane::z();
    layout()->setSpacing(px(4 * z));
    box_->layout()->setContentsMargins(px(4 * z), px(6 * z), px(4 * z), px(6 * z));
    box_->setMinimumHeight(px(minimumBoxHeight()));
    box_->setMaximumHeight(px(maximumBoxHeight()));
    box_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    styleEditor(edit_, options_.mono ? TType::mono : TType::body);
    QTextBlockFormat block;
    block.setLineHeight(18 * z, QTextBlockFormat::FixedHeight);
    QTextCursor all(edit_->document());
    all.select(QTextCursor::Document);
    // Qt counts applied formatting as a change of the document, so a restyle can emit textChanged
    // with the text unaltered; listeners should not take the signal as proof of typing.
    all.mergeBlockFormat(block);
    placeholder_->move(px(8 * z), px(6 * z));
    // No layout sizes the placeholder, and its size hint can change with the font, so it is
    // resized on each restyle.
    placeholder_->resize(placeholder_->sizeHint());
    placeholder_->setVisible(edit_->document()->isEmpty());
}

void TTextArea::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) dimWhenDisabled(this, 0.45);
}

}  // namespace tolvane

#include "moc_TField.cpp"
