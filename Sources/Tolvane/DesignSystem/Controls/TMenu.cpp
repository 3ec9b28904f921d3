/*
 * Draws the in-window menu and fills native QMenus from the same TMenuItem lists. TMenu keeps its
 * rows in its layout, where rows() finds them in order; setItems() updates them in place, parks
 * the new list in held_ until the pointer leaves, or has build() make them anew. Pressing a row
 * goes through activate() to the closure from closing(), which runs the item's action and then the
 * shared close callback. PanelMenuItems works apart from this: it appends entries to a QMenu, or
 * one panel whose layout requests make the open menu measure itself again.
 */
#include "Tolvane/DesignSystem/Controls/TMenu.h"

#include <QActionEvent>
#include <QApplication>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidgetAction>
#include <algorithm>
#include <cmath>

#include "Tolvane/DesignSystem/Brand/ProviderLogo.h"
#include "Tolvane/DesignSystem/ColorLookup.h"
#include "Tolvane/DesignSystem/Controls/KeyCap.h"
#include "Tolvane/DesignSystem/Controls/MenuTitle.h"
#include "Tolvane/DesignSystem/Controls/Px.h"
#include "Tolvane/DesignSystem/Controls/TText.h"
#include "Tolvane/DesignSystem/Glyphs/Glyph.h"
#include "Tolvane/DesignSystem/TType.h"
#include "Tolvane/DesignSystem/ThemeState.h"
#include "Tolvane/DesignSystem/ToolTips.h"
#include "Tolvane/DesignSystem/ZoomState.h"
#include "Tolvane/Keyboard/ChordText.h"

namespace tolvane {

using enum P::TokenName;

namespace {

// The widths of a row's parts, left to right.
struct RowMetrics {
    // A zero logo or key means that the row has none; sizeHint() and paintEvent() then leave out
    // its gap too.
    double check, logo, text, key, spacer, spacing, pad;
};

// Measures for both sizeHint() and paintEvent(), so a part added here has to be counted in the one
// and drawn in the other. The text width is that of the wider line: a title of 80 over a subtitle
// of 110 gives 110.
RowMetrics metricsOf(const TMenuItem& item, double z) {
    const QFontMetricsF title(textStyle(TType::small, z).font);
    const QFontMetricsF subtitle(textStyle(TType::caption, z).font);
    double text = title.horizontalAdvance(item.title);
    if (item.subtitle) text = std::max(text, subtitle.horizontalAdvance(*item.subtitle));
    return {glyphSide(GlyphSize::sm, z),
            item.modelDisplay ? providerLogoSide(z) : 0.0,
            std::ceil(text),
            item.key ? KeyCap::sizeFor(*item.key, false, z).width() : 0.0,
            12 * z,
            8 * z,
            8 * z};
}

// The first match wins: why the entry is disabled, then the model's help, then the title with its
// key.
QString helpOf(const TMenuItem& item) {
    if (item.disabledReason) return plainToolTip(*item.disabledReason);
    if (item.modelDisplay) return plainToolTip(item.modelDisplay->help());
    return plainToolTip(KeyCap::help(item.title, item.key));
}

// Whether two lists have the same rows: the same entries with the same dividers and headers.
bool sameRows(const std::vector<TMenuRow*>& shown, const std::vector<TMenuItem>& items) {
    // Order counts as well, since entries are compared by position. Titles, keys and disabled
    // reasons are not compared: setItem() can change those without making a new row.
    if (shown.size() != items.size()) return false;
    for (size_t i = 0; i < items.size(); ++i) {
        const TMenuItem& was = shown[i]->item();
        if (was.id != items[i].id || was.sectionTitle != items[i].sectionTitle ||
            was.separatorBefore != items[i].separatorBefore)
            return false;
    }
    return true;
}

class SeparatorLine : public QWidget {
public:
    // The line is drawn inside the contents margins that TMenu::relayout() sets, so the space
    // above and below it belongs to this widget.
    SeparatorLine() { setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        paintHairline(p, contentsRect(), Qt::Horizontal, P::color(border));
    }
};

}  // namespace

// The selected flag is fixed for the row's life; a later setItem() can change the check mark
// through the item's own checked flag alone.
TMenuRow::TMenuRow(TMenuItem item, bool selected, std::function<void()> action, QWidget* parent)
    : TPressable(parent), item_(std::move(item)), selected_(selected), action_(std::move(action)) {
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setEnabled(!disabled());
    setToolTip(helpOf(item_));
    setAccessibleName(item_.title);
}

void TMenuRow::setItem(TMenuItem item, std::function<void()> action) {
    // Compared before item_ is overwritten. These are the item's inputs to sizeHint(); for the
    // model only its presence matters, as the logo's side depends on the zoom and not on the
    // brand.
    const bool resized = item.title != item_.title || item.subtitle != item_.subtitle || item.key != item_.key ||
                         item.modelDisplay.has_value() != item_.modelDisplay.has_value();
    item_ = std::move(item);
    action_ = std::move(action);
    setEnabled(!disabled());
    // Set only when changed: each set is news to a screen reader.
    if (const QString tip = helpOf(item_); tip != toolTip()) setToolTip(tip);
    if (accessibleName() != item_.title) setAccessibleName(item_.title);
    if (resized) updateGeometry();
    update();
}

QColor TMenuRow::foregroundColor() const {
    // Disabled comes before destructive, so a destructive entry that can't be used is greyed and
    // not red.
    if (disabled()) return tokenColor(text4);
    return tokenColor(item_.destructive ? badFg : text);
}

// The row the arrows reached is lit as the one under the pointer: a menu's own highlight.
QColor TMenuRow::fillColor() const {
    return (hover() || hasFocus()) && !disabled() ? tokenColor(P::TokenName::hover) : QColor(Qt::transparent);
}

QSize TMenuRow::sizeHint() const {
    const double z = tolvane::z();
    const RowMetrics m = metricsOf(item_, z);
    // The check column is counted even when no mark shows, so titles line up down the menu. At z =
    // 1, with a check of 12 and a text of 100, this is 16 + 12 + 8 + 100 + 8 + 12 = 156.
    double w = 2 * m.pad + m.check + m.spacing + m.text + m.spacing + m.spacer;
    if (item_.modelDisplay) w += m.logo + m.spacing;
    if (item_.key) w += m.spacing + m.key;
    const QFontMetricsF title(textStyle(TType::small, z).font);
    const QFontMetricsF subtitle(textStyle(TType::caption, z).font);
    double h = title.height();
    if (item_.subtitle) h += 1 + subtitle.height();
    // Rounded up, so that a fraction of a pixel never costs the text its last letter. At z = 1,
    // line heights of 16 and 14 give 16 + 1 + 14 = 31, which beats the floor of 28.
    return {static_cast<int>(std::ceil(w)), std::max(px(28 * z), static_cast<int>(std::ceil(h)))};
}

// No minimum width: a row gives way to the menu's maximum width, and paintEvent() elides the text.
// The height is never squeezed.
QSize TMenuRow::minimumSizeHint() const { return {0, sizeHint().height()}; }

void TMenuRow::activate() {
    if (disabled()) return;
    runAction(action_);
}

void TMenuRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const double z = tolvane::z();
    const RowMetrics m = metricsOf(item_, z);
    const QRectF bounds(rect());
    fillRounded(p, bounds, 7, fillColor());
    const double cy = bounds.center().y();
    double x = m.pad;
    if (showsCheck()) paintGlyph(p, Glyph::check, QPointF(x + m.check / 2, cy), m.check, tokenColor(text2), 1.5);
    x += m.check + m.spacing;
    const QColor fg = foregroundColor();
    if (item_.modelDisplay) {
        paintProviderLogo(p, QRectF(x, cy - m.logo / 2, m.logo, m.logo), item_.modelDisplay->brand, tokenColor(text2));
        x += m.logo + m.spacing;
    }
    // The key cap is placed from the right edge and the text takes what is left between, so caps
    // line up at the right whatever the titles' lengths.
    double right = width() - m.pad;
    if (item_.key) {
        const QSizeF cap = KeyCap::sizeFor(*item_.key, false, z);
        KeyCap::paint(p, QRectF(right - cap.width(), cy - cap.height() / 2, cap.width(), cap.height()), *item_.key,
                      false, std::nullopt, false, z);
        right -= cap.width() + m.spacing;
    }
    // At the hinted width this comes to the text's width plus one spacing, so nothing is elided
    // there. In a narrower row it shrinks, and the floor of 0 keeps a negative width out of
    // elidedText().
    const double room = std::max(0.0, right - m.spacer - x);
    const QFont titleFont = textStyle(TType::small, z).font;
    const QFontMetricsF tf(titleFont);
    const QFont subFont = textStyle(TType::caption, z).font;
    const QFontMetricsF sf(subFont);
    const double blockHeight = tf.height() + (item_.subtitle ? 1 + sf.height() : 0);
    // Title and subtitle are centred as one block, with 1 pixel between them as in sizeHint().
    // drawText() at a point takes the baseline, hence the added ascent.
    const double top = cy - blockHeight / 2;
    p.setFont(titleFont);
    p.setPen(fg);
    p.drawText(QPointF(x, top + tf.ascent()), tf.elidedText(item_.title, Qt::ElideRight, room));
    if (item_.subtitle) {
        p.setFont(subFont);
        p.setPen(tokenColor(text3));
        p.drawText(QPointF(x, top + tf.height() + 1 + sf.ascent()),
                   sf.elidedText(*item_.subtitle, Qt::ElideRight, room));
    }
    paintRingInside(p);
}

TMenu::TMenu(std::vector<TMenuItem> items, std::optional<QString> selected, std::function<void()> onClose,
             QWidget* parent)
    : QWidget(parent),
      selected_(std::move(selected)),
      close_(std::make_shared<std::function<void()>>(std::move(onClose))) {
    // Made before build(), which takes the widget's layout to be this QVBoxLayout.
    auto* stack = new QVBoxLayout(this);
    stack->setSpacing(0);
    build(std::move(items));
    connect(&ZoomState::shared(), &ZoomState::levelChanged, this, &TMenu::relayout);
    connect(&ThemeState::shared(), &ThemeState::revisionChanged, this, qOverload<>(&QWidget::update));
}

std::function<void()> TMenu::closing(std::function<void()> action) const {
    // Captures the shared callback and not the menu, so the closure reads no member of TMenu after
    // the action has run. Either function may be empty and is then skipped.
    return [action = std::move(action), close = close_] {
        if (action) action();
        if (*close) (*close)();
    };
}

void TMenu::build(std::vector<TMenuItem> items) {
    auto* stack = static_cast<QVBoxLayout*>(layout());
    // Taking an item out of the layout hides it from rows() at once, even though its widget lives
    // on until the deferred delete. The stretch at the end has no widget, so just its layout item
    // is deleted.
    while (QLayoutItem* old = stack->takeAt(0)) {
        if (QWidget* w = old->widget()) {
            // Deleted once the event that may be running in it (a row's action) returns.
            w->hide();
            w->deleteLater();
        }
        delete old;
    }
    // These point at widgets that are now on their way out; relayout() must not reach them.
    headers_.clear();
    separators_.clear();
    for (TMenuItem& item : items) {
        if (item.sectionTitle) {
            auto* header = new TText(*item.sectionTitle, TType::captionMedium, text2, 1);
            headers_.push_back(header);
            stack->addWidget(header);
        }
        if (item.separatorBefore) {
            auto* line = new SeparatorLine;
            separators_.push_back(line);
            stack->addWidget(line);
        }
        // The id and the action are read before the item is moved into its row; after the move
        // they may be empty.
        const bool isSelected = selected_ && *selected_ == item.id;
        auto action = closing(item.action);
        stack->addWidget(new TMenuRow(std::move(item), isSelected, std::move(action)));
    }
    // Takes up spare height below the last row, so the rows stay together at the top.
    stack->addStretch(1);
    relayout();
    // Shown now in an open menu, so that a row can take the focus at once.
    if (isVisible())
        for (TMenuRow* row : rows()) row->show();
}

void TMenu::setItems(std::vector<TMenuItem> items) {
    // A newer list replaces one still waiting for the pointer to leave.
    held_.reset();
    const auto shown = rows();
    // The comparison is with the rows on screen, including those kept, disabled, from an earlier
    // update. If their entries come back in the same order, they are simply enabled again.
    if (sameRows(shown, items)) {
        for (size_t i = 0; i < items.size(); ++i) shown[i]->setItem(items[i], closing(items[i].action));
        return;
    }
    QWidget* focused = QApplication::focusWidget();
    auto* focusedRow = qobject_cast<TMenuRow*>(focused);
    // The focus may be in a row of another menu; that one is left alone.
    if (focusedRow && !isAncestorOf(focusedRow)) focusedRow = nullptr;
    const auto listed = [&](const QString& id) {
        return std::find_if(items.begin(), items.end(), [&](const TMenuItem& item) { return item.id == id; });
    };
    // Going from A, B, C to A, C, D under the pointer: A and C take their new versions, B stays in
    // place but disabled, and D appears once the held list is built.
    if (underMouse()) {
        for (TMenuRow* row : shown) {
            if (auto it = listed(row->item().id); it != items.end()) {
                row->setItem(*it, closing(it->action));
                continue;
            }
            // Moved before the row is disabled, because Qt passes the focus of a disabled widget
            // on to the next one in the chain, where a key press could trigger another entry.
            if (row == focusedRow) window()->setFocus(Qt::OtherFocusReason);
            TMenuItem gone = row->item();
            // disabled() asks whether a reason is present and not what it says, so an empty one is
            // enough.
            gone.disabledReason = QString();
            row->setItem(std::move(gone), {});
        }
        held_ = std::move(items);
        return;
    }
    // Copied as an id, since build() replaces the row itself.
    const std::optional<QString> focusedId = focusedRow ? std::optional(focusedRow->item().id) : std::nullopt;
    // Off the rows before they go: a focused row that hides hands the focus down the chain.
    if (focusedRow) window()->setFocus(Qt::OtherFocusReason);
    build(std::move(items));
    if (!focusedId) return;
    for (TMenuRow* row : rows()) {
        // An entry that is listed but now disabled can't take the focus back; it stays with the
        // window.
        if (row->item().id == *focusedId && row->isEnabled()) row->setFocus(Qt::OtherFocusReason);
    }
}

void TMenu::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    if (!held_) return;
    // Moving the vector out leaves the optional engaged, so it is reset as well. From here on a
    // value in held_ means that a newer list has come.
    auto items = std::move(*held_);
    held_.reset();
    // Queued: the pointer's own events finish first, and the rows are made once it is gone.
    QTimer::singleShot(0, this, [this, items = std::move(items)]() mutable {
        if (held_) return;  // a newer list came meanwhile
        // The pointer may have come back before the timer fired; the list then waits for the next
        // leave.
        if (underMouse()) held_ = std::move(items);
        else setItems(std::move(items));
    });
}

// Runs after each build() and on zoom changes, as new headers and separators have no margins until
// it has gone over them.
void TMenu::relayout() {
    const double z = tolvane::z();
    const int pad = px(6 * z);
    layout()->setContentsMargins(pad, pad, pad, pad);
    setMinimumWidth(px(160 * z));
    setMaximumWidth(px(320 * z));
    for (QWidget* h : headers_) h->setContentsMargins(px(8 * z), px(8 * z), px(8 * z), px(8 * z));
    for (QWidget* s : separators_) {
        s->setContentsMargins(0, px(4 * z), 0, px(4 * z));
        // At z = 1 this is 9: margins of 4 above and below and 1 pixel left for the line.
        s->setFixedHeight(px(8 * z) + 1);
    }
    updateGeometry();
}

std::vector<TMenuRow*> TMenu::rows() const {
    std::vector<TMenuRow*> out;
    for (int i = 0; i < layout()->count(); ++i) {
        // Headers and separators fail the cast, and the stretch has a null widget, which the cast
        // turns into null too.
        if (auto* row = qobject_cast<TMenuRow*>(layout()->itemAt(i)->widget())) out.push_back(row);
    }
    return out;
}

void TMenu::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), P::color(raised));
}

namespace {

QKeySequence sequenceOf(const QString& keyText) {
    const auto key = chordKey(keyText);
    // Text that is no chord gives an empty sequence, and the entry shows no key.
    return key ? QKeySequence(*key) : QKeySequence();
}

QIcon logoIcon(const ModelDisplay& model) {
    QPixmap pm(28, 28);
    // 28 device pixels at a ratio of 2 are 14 logical ones, the square the logo is painted into,
    // so it stays sharp on dense screens.
    pm.setDevicePixelRatio(2);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    paintProviderLogo(p, QRectF(0, 0, 14, 14), model.brand, P::color(text2));
    return QIcon(pm);
}

}  // namespace

namespace {

// Re-sizes an open menu when its panel asks for a new layout: a menu sizes its entries once
// and otherwise keeps them, whatever the panel's controls need later.
class PanelSizeFollower : public QObject {
public:
    PanelSizeFollower(QMenu* menu, QAction* action) : QObject(menu), menu_(menu), action_(action) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // One layout change can bring several requests; pending_ folds them into a single update.
        if (event->type() == QEvent::LayoutRequest && !pending_) {
            pending_ = true;
            // After the panel's own layout has run, so the menu reads its new size.
            QTimer::singleShot(0, this, [this] {
                pending_ = false;
                // By the time the timer fires the menu may have closed or the action gone.
                if (!menu_ || !action_ || !menu_->isVisible()) return;
                // QMenu answers a changed action by measuring its entries again and resizing. It
                // has to come before geometry() is read below, or the old size would be checked
                // against the screen.
                QActionEvent changed(QEvent::ActionChanged, action_);
                QCoreApplication::sendEvent(menu_, &changed);
                // Grown past the screen's bottom edge, it moves up to stay whole on screen.
                const QRect screen = menu_->screen() ? menu_->screen()->availableGeometry() : QRect();
                QRect frame = menu_->geometry();
                // With a screen bottom at 1079, a menu 300 high with its top at 900 ends at 1199
                // and moves up to a top of 780. One taller than the screen is aligned with the top
                // instead, so its beginning stays in reach.
                if (screen.isValid() && frame.bottom() > screen.bottom()) {
                    frame.moveBottom(screen.bottom());
                    if (frame.top() < screen.top()) frame.moveTop(screen.top());
                    menu_->move(frame.topLeft());
                }
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QMenu> menu_;
    QPointer<QAction> action_;
    bool pending_ = false;
};

}  // namespace

void PanelMenuItems::addPanel(QMenu* menu, QWidget* panel) {
    auto* action = new QWidgetAction(menu);
    // The action takes ownership of the panel, and the menu owns the action, so the panel goes
    // with the menu.
    action->setDefaultWidget(panel);
    menu->addAction(action);
    panel->installEventFilter(new PanelSizeFollower(menu, action));
}

void PanelMenuItems::fill(QMenu* menu, const std::vector<TMenuItem>& items) {
    // QMenu shows no tool tips on its entries unless asked. Entries are appended; what the menu
    // already holds stays.
    menu->setToolTipsVisible(true);
    for (const TMenuItem& item : items) {
        // The style draws a section's text as it is, with no mnemonics: nothing to escape.
        if (item.sectionTitle) menu->addSection(*item.sectionTitle);
        if (item.separatorBefore) menu->addSeparator();
        QAction* entry = menu->addAction(menuTitle(item.title));
        if (item.modelDisplay) {
            entry->setIcon(logoIcon(*item.modelDisplay));
            entry->setToolTip(plainToolTip(item.modelDisplay->help()));
        } else if (item.subtitle) {
            entry->setToolTip(plainToolTip(*item.subtitle));  // a native entry has no second line
        }
        if (item.checked) {
            entry->setCheckable(true);
            entry->setChecked(true);
        }
        if (item.destructive) entry->setProperty("destructive", true);
        if (item.key) {
            entry->setShortcut(sequenceOf(*item.key));
            entry->setShortcutContext(Qt::WidgetShortcut);  // shown, not bound
            entry->setShortcutVisibleInContextMenu(true);
        }
        entry->setEnabled(!item.disabledReason);
        // Copied, because the entry can outlive the list: TPopupField passes a temporary one.
        const auto action = item.action;
        QObject::connect(entry, &QAction::triggered, menu, [action] {
            if (action) action();
        });
    }
}

}  // namespace tolvane

#include "moc_TMenu.cpp"
