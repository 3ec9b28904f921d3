/*
 * Keeps a line edit and the shell's filter state in step, and paints the frame, the search glyph
 * and the clear button around the edit. Typing goes from the field to the shell; changes made
 * elsewhere come back through the shell's changed signal into pull. The line edit is transparent
 * and the frame belongs to this widget, so a change of focus, hover or text has to repaint this
 * widget as well.
 */
#include "Tolvane/Sidebar/SidebarFilter.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>

#include "Tolvane/DesignSystem/ColorLookup.h"
#include "Tolvane/DesignSystem/Glyphs/Glyph.h"
#include "Tolvane/DesignSystem/Painting.h"
#include "Tolvane/DesignSystem/ZoomState.h"
#include "Tolvane/Sidebar/SidebarList.h"
#include "Tolvane/Store/ShellState.h"

namespace tolvane {

SidebarFilter::SidebarFilter(ShellState& shell, QWidget* parent) : QWidget(parent), shell_(shell) {
    setAccessibleName(QStringLiteral("Filter"));
    field_ = new QLineEdit(this);
    field_->setFrame(false);
    field_->setPlaceholderText(QStringLiteral("Filter"));
    field_->setAccessibleName(QStringLiteral("Filter"));
    field_->setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette pal = field_->palette();
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Text, tokenColor(P::TokenName::text));
    pal.setColor(QPalette::PlaceholderText, tokenColor(P::TokenName::text3));
    field_->setPalette(pal);
    field_->installEventFilter(this);
    // textEdited fires for the user's typing but not for setText, so the text that pull writes
    // into the field does not travel back to the shell.
    connect(field_, &QLineEdit::textEdited, this, [this](const QString& text) {
        shell_.setFilterText(text.toStdString());
        update();
    });
    connect(&shell_, &ShellState::changed, this, [this](ShellState::Field field) {
        if (field == ShellState::Field::filterText || field == ShellState::Field::filterFocused) pull();
    });
    pull();
}

SidebarFilter::~SidebarFilter() {
    // The field is a child and is destroyed later, by the QWidget destructor. Detaching it and the
    // shell here keeps late focus events and signals from reaching an object whose own part is
    // already gone.
    field_->removeEventFilter(this);
    disconnect(&shell_, nullptr, this, nullptr);
}

void SidebarFilter::pull() {
    const QString text = QString::fromStdString(shell_.filterText());
    // setText moves the cursor to the end, so it is skipped when the text is the same; otherwise
    // typing in the middle of a word would throw the cursor out of place.
    if (field_->text() != text) field_->setText(text);
    if (shell_.filterFocused() && !field_->hasFocus()) field_->setFocus(Qt::ShortcutFocusReason);
    update();
}

QSize SidebarFilter::sizeHint() const { return {200, static_cast<int>(std::lround(28 * z()))}; }

bool SidebarFilter::clearVisible() const { return !field_->text().isEmpty(); }

QRectF SidebarFilter::clearRect() const {
    const double side = 14 * z();
    return QRectF(width() - 8 - side, (height() - side) / 2, side, side);
}

bool SidebarFilter::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field_) {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            // Escape works in two steps: with text it clears the filter and keeps the focus, and
            // with an empty field it gives the focus up.
            if (!field_->text().isEmpty()) {
                shell_.setFilterText("");
            } else {
                field_->clearFocus();
                shell_.setFilterFocused(false);
            }
            return true;
        }
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
            shell_.setFilterFocused(event->type() == QEvent::FocusIn);
            update();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SidebarFilter::mousePressEvent(QMouseEvent* event) {
    // The clickable area reaches 3 pixels beyond the drawn circle on each side, so at zoom 1 the
    // 14 pixel button answers within 20 pixels.
    if (clearVisible() && clearRect().adjusted(-3, -3, 3, 3).contains(event->position())) {
        shell_.setFilterText("");
        return;
    }
    field_->setFocus(Qt::MouseFocusReason);
}

void SidebarFilter::enterEvent(QEnterEvent*) {
    hover_ = true;
    update();
}

void SidebarFilter::leaveEvent(QEvent*) {
    hover_ = false;
    update();
}

void SidebarFilter::paintEvent(QPaintEvent*) {
    const double zoom = z();
    const bool focused = field_->hasFocus();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    fillRounded(p, box, 7, tokenColor(hover_ || focused ? P::TokenName::hover : P::TokenName::inset));
    QColor edge = focused ? withOpacity(tokenColor(P::TokenName::accent), 0.7)
                          : tokenColor(tIncreasedContrast() ? P::TokenName::borderStrong : P::TokenName::border);
    p.setPen(QPen(edge, focused || tIncreasedContrast() ? 1 : 0.5));
    p.setBrush(Qt::NoBrush);
    p.drawPath(continuousRect(box, 7));
    const double side = glyphSide(GlyphSize::sm, zoom);
    paintGlyph(p, Glyph::search, QPointF(8 + side / 2, height() / 2.0), side, tokenColor(P::TokenName::text3), 1.5);
    const int left = static_cast<int>(8 + side + 6);
    // With a width of 200 at zoom 1 the clear button starts at 178, so the text ends at 174 while
    // there is something to clear and at 192 otherwise.
    const int right = clearVisible() ? static_cast<int>(clearRect().left()) - 4 : width() - 8;
    const QFont font = SidebarList::fontAt(13 * zoom, false, false);
    if (field_->font() != font) field_->setFont(font);
    field_->setGeometry(left, 0, std::max(0, right - left), height());
    if (clearVisible()) {
        const QRectF c = clearRect();
        p.setPen(Qt::NoPen);
        p.setBrush(tokenColor(P::TokenName::text3));
        p.drawEllipse(c);
        paintGlyph(p, Glyph::close, c.center(), c.width() * 0.55, tokenColor(P::TokenName::inset), 1.4);
    }
}

}  // namespace tolvane

#include "moc_SidebarFilter.cpp"
