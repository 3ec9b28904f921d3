/*
 * Builds the info button with its popover, and the caption label that may carry such a button. A
 * label tests its explanation for words that speak of a risk and creates a button only on a match.
 * Pressing the button, by mouse, key or accessibility, goes through toggle, which builds a new
 * popover with new content for each opening. The open flag follows both the button and the
 * popover's own dismissal, and it also decides the glyph's colour.
 */
#include "Tolvane/DesignSystem/Controls/Info.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <array>
#include <cmath>

#include "Tolvane/DesignSystem/Chrome/TPopover.h"
#include "Tolvane/DesignSystem/ColorLookup.h"
#include "Tolvane/DesignSystem/Controls/KeyCap.h"
#include "Tolvane/DesignSystem/Controls/Links.h"
#include "Tolvane/DesignSystem/Controls/TButton.h"
#include "Tolvane/DesignSystem/Glyphs/Glyph.h"
#include "Tolvane/DesignSystem/ToolTips.h"
#include "Tolvane/DesignSystem/ZoomState.h"
#include "Tolvane/Keyboard/Shortcuts.h"

namespace tolvane {

using enum P::TokenName;

namespace {

// Entries must be in lower case, since they are searched for in lowered text. They match inside
// words: "overrid" finds both "override" and "overriding", while the space in "stops " keeps it
// from matching at the end of a sentence.
constexpr std::array<const char*, 16> riskFragments = {
    "interrupt",   "restart", "stops ",  "remove",    "delete",     "full access", "unattended", "sandbox",
    "cannot undo", "discard", "privacy", "signature", "permission", "overrid",     "approve",    "refused",
};

// The code block of the popover: selectable mono text on an inset card.
class CodeBlock : public QLabel {
public:
    explicit CodeBlock(const QString& code) : QLabel(code) {
        // Plain text keeps the label from reading markup in the code as rich text.
        setTextFormat(Qt::PlainText);
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        setWordWrap(true);
        // Zoom and colours are read once, here; a popover opened later gets a new block with the
        // values of that time.
        const double z = tolvane::z();
        setFont(textStyle(TType::monoCaption, z).font);
        const int h = static_cast<int>(std::lround(8 * z)), v = static_cast<int>(std::lround(6 * z));
        setContentsMargins(h, v, h, v);
        QPalette pal = palette();
        pal.setColor(QPalette::WindowText, P::color(P::TokenName::text));
        setPalette(pal);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        {
            // The inner scope ends this painter before QLabel opens its own on the same widget.
            // The card has to come first, or it would cover the text.
            QPainter p(this);
            fillRounded(p, QRectF(rect()), 3, P::color(inset));
        }
        QLabel::paintEvent(event);
    }
};

}  // namespace

bool InfoPurpose::isRisk(const QString& text) {
    const QString lower = text.toLower();
    for (const char* fragment : riskFragments) {
        if (lower.contains(QLatin1String(fragment))) return true;
    }
    return false;
}

Info::Info(QString text, Options options, QWidget* parent)
    : TControl(parent), text_(std::move(text)), options_(std::move(options)) {
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("info, %1").arg(text_));
    // The tooltip shows the code below the text, so both can be read without opening the popover.
    const QString shown = options_.code ? text_ + QLatin1Char('\n') + *options_.code : text_;
    setToolTip(plainToolTip(KeyCap::help(shown, Shortcuts::keyText(ShortcutID::controlActivate))));
}

Info::~Info() {
    // The QPointer turns null once the popover is deleted, so a popover that is already gone is
    // not touched.
    if (popover_) popover_->deleteLater();
}

QColor Info::glyphColor() const { return P::color(hover() || open_ ? text2 : text3); }

void Info::toggle() {
    if (open_) {
        open_ = false;
        if (popover_) popover_->close();
        update();
        return;
    }
    open_ = true;
    popover_ = new TPopover(this);
    // A popover that is dismissed must clear the flag too; otherwise the next press would try to
    // close it instead of opening a new one.
    connect(popover_, &TPopover::dismissed, this, [this] {
        open_ = false;
        update();
    });
    popover_->present(new TPopoverBody(280, buildContent()));
    update();
}

QWidget* Info::buildContent() {
    const double z = tolvane::z();
    auto* stack = new QWidget;
    auto* box = new QVBoxLayout(stack);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(static_cast<int>(std::lround(8 * z)));
    box->addWidget(new TText(text_, TType::small, P::TokenName::text, 0));
    if (options_.code) box->addWidget(new CodeBlock(*options_.code));
    if (options_.link) {
        // Copied so that the button's action owns its address and does not reach back into this
        // object.
        const QUrl link = *options_.link;
        box->addWidget(new TButton(options_.linkLabel, {.kind = TButtonKind::link, .size = TButtonSize::sm},
                                   [link] { openLink(link); }),
                       0, Qt::AlignLeft);
    }
    return stack;
}

void Info::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const double z = tolvane::z();
    const bool md = options_.size == InfoSize::md;
    paintGlyph(p, Glyph::info, QRectF(rect()).center(), glyphSide(md ? GlyphSize::md : GlyphSize::sm, z), glyphColor(),
               md ? 1.25 : 1.0);
    paintRingInside(p);
}

void Info::mousePressEvent(QMouseEvent* event) {
    // Other buttons do nothing here, but the event stays accepted and does not go on to the
    // parent.
    if (event->button() != Qt::LeftButton) return;
    setFocus(Qt::MouseFocusReason);
    toggle();
}

void Info::keyPressEvent(QKeyEvent* event) {
    // With a modifier held, as in Ctrl+Space, the key is left to the base class.
    if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        event->modifiers() == Qt::NoModifier) {
        toggle();
        return;
    }
    TControl::keyPressEvent(event);
}

TLabel::TLabel(QString text, Options options, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    text_ = new TText(text, options.style, options.color, 1);
    // The tooltip holds the explanation whether or not a button follows; without one it repeats
    // the caption.
    text_->setToolTip(plainToolTip(options.info.value_or(text)));
    row->addWidget(text_, 0, Qt::AlignVCenter);
    if (options.info && InfoPurpose::isRisk(*options.info)) {
        // Captions in these five styles get the larger button. The default, captionMedium, is not
        // among them and gets the small one.
        static constexpr TType mdStyles[] = {TType::display, TType::title, TType::heading, TType::body,
                                             TType::bodyMedium};
        const bool md = std::find(std::begin(mdStyles), std::end(mdStyles), options.style) != std::end(mdStyles);
        info_ = new Info(*options.info, {.code = options.code, .size = md ? InfoSize::md : InfoSize::sm});
        row->addWidget(info_, 0, Qt::AlignVCenter);
    }
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    relayout();
    connect(&ZoomState::shared(), &ZoomState::levelChanged, this, &TLabel::relayout);
}

// Runs once from the constructor and again at each zoom change; at zoom 1.5 the gap is 6 pixels.
void TLabel::relayout() { layout()->setSpacing(static_cast<int>(std::lround(4 * tolvane::z()))); }

}  // namespace tolvane

#include "moc_Info.cpp"
