/*
 * Builds a choice control from an optional label and a drawn field, both fed from the options held
 * by TPopup. TPopupField keeps a pointer back to its owner and reads those options whenever it
 * measures, paints or opens. Pressing it fills a fresh native menu from menuItems(), or toggles a
 * popover when the options give a custom builder. TPopup itself handles layout: relayout() decides
 * whether the field keeps its own width or fills the form, and event() and changeEvent() run it
 * again when that answer may have changed.
 */
#include "Tolvane/DesignSystem/Controls/TPopup.h"

#include <QBoxLayout>
#include <QFontMetricsF>
#include <QMenu>
#include <QPainter>
#include <cmath>

#include "Tolvane/DesignSystem/Brand/ProviderLogo.h"
#include "Tolvane/DesignSystem/ColorLookup.h"
#include "Tolvane/DesignSystem/Controls/Info.h"
#include "Tolvane/DesignSystem/Controls/KeyCap.h"
#include "Tolvane/DesignSystem/Controls/Px.h"
#include "Tolvane/DesignSystem/Controls/TFocus.h"
#include "Tolvane/DesignSystem/Glyphs/Glyph.h"
#include "Tolvane/DesignSystem/TType.h"
#include "Tolvane/DesignSystem/ToolTips.h"
#include "Tolvane/DesignSystem/ZoomState.h"
#include "Tolvane/Keyboard/Shortcuts.h"

namespace tolvane {

using enum P::TokenName;

namespace {

TType valueStyle(TButtonSize size) { return size == TButtonSize::sm ? TType::captionMedium : TType::bodyMedium; }

double chipWidth(const QString& text, double z) {
    // The 12 x z is the padding of 6 x z on either side that paintEvent() leaves in the chip. At z
    // = 1 a text of 40 gives 52, and one of 200 stops at 160; that limit does not grow with the
    // zoom.
    return std::min(160.0,
                    std::ceil(QFontMetricsF(textStyle(TType::captionMedium, z).font).horizontalAdvance(text)) + 12 * z);
}

}  // namespace

TPopupField::TPopupField(TPopup* owner) : TPressable(owner), owner_(owner) {
    setFocusPolicy(Qt::StrongFocus);
    // The owner's options must be set by now: TPopup initialises them before its constructor body
    // makes the field.
    const auto& o = owner_->options();
    if (o.help) {
        setToolTip(plainToolTip(*o.help));
    } else {
        setToolTip(
            plainToolTip(KeyCap::help(o.label.value_or(o.value), Shortcuts::keyText(ShortcutID::controlActivate))));
    }
    // A screen reader needs some name, so the choice falls from the label to the name, then to the
    // value, and to a fixed word if the value is empty.
    if (o.label) setAccessibleName(*o.label);
    else if (o.name) setAccessibleName(*o.name);
    else setAccessibleName(o.value.isEmpty() ? QStringLiteral("Choose") : o.value);
}

QString TPopupField::accessibleValue() const { return owner_->options().value; }

double TPopupField::minimumFieldWidth() const { return 96 * tolvane::z(); }

double TPopupField::maximumFieldWidth() const {
    // A maximum below the minimum would leave no valid width; the minimum wins.
    return std::max(owner_->options().maxWidth, minimumFieldWidth());
}

// Everything but the value: logo, badge, chevron, the gaps and the padding.
double TPopupField::reservedWidth() const {
    const auto& o = owner_->options();
    const double z = tolvane::z();
    const double gap = 6 * z;
    // Has to match the parts that paintEvent() lays out. The single gap is the one after the
    // value; the logo and the badge each bring their own.
    double w = 2 * pad(o.size, z) + gap + glyphSide(GlyphSize::sm, z);
    if (o.modelDisplay) w += providerLogoSide(z) + gap;
    if (o.badge) w += chipWidth(*o.badge, z) + gap;
    return w;
}

double TPopupField::contentWidth() const {
    const auto& o = owner_->options();
    const QFontMetricsF fm(textStyle(valueStyle(o.size)).font);
    return reservedWidth() + std::ceil(fm.horizontalAdvance(o.value));
}

QSize TPopupField::sizeHint() const {
    // std::clamp() needs its lower bound no greater than the upper, which maximumFieldWidth()
    // ensures. At z = 1 and a maxWidth of 240, contents of 60, 150 and 300 give 96, 150 and 240.
    const double w = std::clamp(contentWidth(), minimumFieldWidth(), maximumFieldWidth());
    // height is qualified because the widget's own height() would hide the function that takes a
    // size.
    return {static_cast<int>(std::ceil(w)), px(tolvane::height(owner_->options().size))};
}

QSize TPopupField::minimumSizeHint() const {
    return {static_cast<int>(std::ceil(minimumFieldWidth())), px(tolvane::height(owner_->options().size))};
}

QString TPopupField::shownValue() const {
    const auto& o = owner_->options();
    const QFontMetricsF fm(textStyle(valueStyle(o.size)).font);
    // Elided in the middle, so the beginning and the end of a long value both stay readable. A
    // field narrower than its fixed parts gets a width of 0 and not a negative one.
    return fm.elidedText(o.value, Qt::ElideMiddle, std::max(0.0, width() - reservedWidth()));
}

QColor TPopupField::fillColor() const {
    // Open beats hover, so the field stays lit while the pointer is over it. open_ follows the
    // custom popover and is not set for the native menu.
    if (open_) return tokenColor(P::TokenName::active);
    if (hover()) return tokenColor(P::TokenName::hover);
    return tokenColor(inset);
}

QPainterPath TPopupField::hitShape() const { return continuousRect(QRectF(rect()), 7); }

void TPopupField::activate() {
    const auto& o = owner_->options();
    if (!o.custom) {
        // The menu deletes itself on closing and the QPointer then turns null, so this meets just
        // a menu that is still around.
        if (menu_) menu_->deleteLater();
        menu_ = new QMenu(this);
        menu_->setAttribute(Qt::WA_DeleteOnClose);
        // Filled anew at each opening, so the menu shows the options as they are now.
        PanelMenuItems::fill(menu_, owner_->menuItems());
        menu_->setMinimumWidth(width());
        keepFocusThroughMenu(this, menu_);
        // popup() returns at once, so nothing here waits for a choice; the entries' own actions
        // report it. The menu opens 2 pixels below the field, at its left edge.
        menu_->popup(mapToGlobal(QPoint(0, height() + 2)));
        return;
    }
    // A second press closes the popover. open_ is cleared here as well as in the dismissed
    // handler, so the field's state does not depend on close() sending that signal.
    if (open_) {
        if (popover_) popover_->close();
        open_ = false;
        update();
        return;
    }
    open_ = true;
    popover_ = new TPopover(this);
    // Connected before present(), so that no dismissal is missed. The popover can also be closed
    // from elsewhere, and this is what puts the field's fill back.
    connect(popover_, &TPopover::dismissed, this, [this] {
        open_ = false;
        update();
    });
    popover_->present(o.custom());
    update();
}

void TPopupField::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    if (!isEnabled()) p.setOpacity(0.4);
    const auto& o = owner_->options();
    const double z = tolvane::z();
    const QRectF bounds(rect());
    fillRounded(p, bounds, 7, fillColor());
    paintStroked(p, bounds, 7, tokenColor(border));
    const double gap = 6 * z;
    const double cy = bounds.center().y();
    double x = pad(o.size, z);
    if (o.modelDisplay) {
        const double side = providerLogoSide(z);
        paintProviderLogo(p, QRectF(x, cy - side / 2, side, side), o.modelDisplay->brand, tokenColor(text2));
        x += side + gap;
    }
    const QFont font = textStyle(valueStyle(o.size), z).font;
    const QFontMetricsF fm(font);
    const QString shown = shownValue();
    const double valueWidth = std::ceil(fm.horizontalAdvance(shown));
    p.setFont(font);
    p.setPen(tokenColor(o.muted ? text2 : text));
    // The extra pixel leaves room for rounding, so the last letter is not clipped.
    p.drawText(QRectF(x, 0, valueWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
    x += valueWidth + gap;
    // The badge follows the value directly, while the chevron is placed from the right edge; spare
    // width falls between the two.
    if (o.badge) {
        const double w = chipWidth(*o.badge, z), h = 18 * z;
        const QRectF chip(x, cy - h / 2, w, h);
        fillRounded(p, chip, 3, tokenColor(inset));
        paintStroked(p, chip, 3, tIncreasedContrast() ? tokenColor(borderStrong) : QColor(Qt::transparent));
        p.setFont(textStyle(TType::captionMedium, z).font);
        p.setPen(tokenColor(text2));
        p.drawText(chip.adjusted(6 * z, 0, -6 * z, 0), Qt::AlignLeft | Qt::AlignVCenter, *o.badge);
    }
    const double chevron = glyphSide(GlyphSize::sm, z);
    paintGlyph(p, Glyph::chevronDown, QPointF(width() - pad(o.size, z) - chevron / 2, cy), chevron, tokenColor(text2),
               1.5);
    // Back to full strength before the ring, which is not dimmed with the rest.
    p.setOpacity(1);
    paintRingInside(p);
}

TPopup::TPopup(Options options, QWidget* parent) : QWidget(parent), options_(std::move(options)) {
    // Stacking needs a label to stand above the field; without one the row layout is used, spacer
    // included.
    const bool stacked = options_.label && options_.stacked;
    auto* box = new QBoxLayout(stacked ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight, this);
    box->setContentsMargins(0, 0, 0, 0);
    if (options_.label) {
        label_ = new TLabel(*options_.label, {.info = options_.info, .style = TType::captionMedium, .color = text2});
        box->addWidget(label_, 0, stacked ? Qt::AlignLeft : Qt::AlignVCenter);
    }
    field_ = new TPopupField(this);
    // When stacked, the empty alignment lets the field fill the cell, so its size policy decides
    // the width.
    box->addWidget(field_, 0, stacked ? Qt::Alignment() : Qt::AlignVCenter);
    if (!stacked) {
        spacer_ = new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum);
        box->addSpacerItem(spacer_);
    }
    relayout();
    connect(&ZoomState::shared(), &ZoomState::levelChanged, this, &TPopup::relayout);
}

std::vector<TMenuItem> TPopup::menuItems() const {
    std::vector<TMenuItem> out = options_.items;
    // Works on a copy, so the mark never gets into the stored options. An item that is already
    // checked stays so even when another is selected.
    for (TMenuItem& item : out) item.checked = item.checked || (options_.selected && *options_.selected == item.id);
    return out;
}

void TPopup::relayout() {
    const double z = tolvane::z();
    const bool stacked = options_.label && options_.stacked;
    layout()->setSpacing(px((stacked ? 4 : 8) * z));
    const bool fill = tFormFill(this);
    field_->setSizePolicy(fill ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Outside a form the field keeps its ideal width (already within its limits); in a form
    // it takes the room that the spacer would otherwise take.
    if (spacer_) {
        spacer_->changeSize(0, 0, fill ? QSizePolicy::Fixed : QSizePolicy::Expanding, QSizePolicy::Minimum);
        // A layout keeps its cached sizes after changeSize() until it is invalidated.
        layout()->invalidate();
    }
    field_->updateGeometry();
}

void TPopup::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // tFormFill() is asked again, since a new parent may put the control in a form or take it out.
    if (event->type() == QEvent::ParentChange) relayout();
}

bool TPopup::event(QEvent* event) {
    if (event->type() == QEvent::DynamicPropertyChange || event->type() == QEvent::LayoutRequest ||
        event->type() == QEvent::Show) {
        const bool fill = tFormFill(this);
        // Compares before acting: relayout() ends in updateGeometry(), which can post another
        // LayoutRequest, and without this check the two would keep setting each other off.
        if ((field_->sizePolicy().horizontalPolicy() == QSizePolicy::Expanding) != fill) relayout();
    }
    return QWidget::event(event);
}

}  // namespace tolvane

#include "moc_TPopup.cpp"
