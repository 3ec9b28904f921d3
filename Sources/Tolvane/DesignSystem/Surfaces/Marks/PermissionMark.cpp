/*
 * Draws two small status marks from a text: a permission mode as glyph, label and stale dot, and a
 * check's grade as a spinner or a ring with a sign. PermissionMark builds its children once, and
 * applyLook then sets spacing, margins, font and colour again at each theme or zoom change.
 * CheckMark reads colours and zoom while painting, so for it a repaint is enough. Mode and grade
 * are fixed at construction, and a text neither knows falls through to a plain "text3" ring.
 */
#include "Tolvane/DesignSystem/Surfaces/Marks/PermissionMark.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <cmath>

#include "Tolvane/DesignSystem/ColorLookup.h"
#include "Tolvane/DesignSystem/Controls/ControlPainting.h"
#include "Tolvane/DesignSystem/Glyphs/Glyph.h"
#include "Tolvane/DesignSystem/Glyphs/TDot.h"
#include "Tolvane/DesignSystem/Glyphs/TSpinner.h"
#include "Tolvane/DesignSystem/TType.h"
#include "Tolvane/DesignSystem/ThemeState.h"
#include "Tolvane/DesignSystem/ToolTips.h"
#include "Tolvane/DesignSystem/ZoomState.h"

namespace tolvane {

namespace {

using enum P::TokenName;

// The mode glyph: a 7 pt circle centred in 10 x 10.
class ModeGlyph : public QWidget {
public:
    ModeGlyph(const QString& mode, QWidget* parent) : QWidget(parent), mode_(mode) { setFixedSize(10, 10); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF circle(1.5, 1.5, 7, 7);
        if (mode_ == QLatin1String("auto") || mode_ == QLatin1String("unattended")) {
            p.setPen(Qt::NoPen);
            p.setBrush(P::color(mode_ == QLatin1String("auto") ? text3 : warnFg));
            p.drawEllipse(circle);
            return;
        }
        p.setBrush(Qt::NoBrush);
        // The pen straddles the circle's edge, so the ring spans 0.875 to 9.125 and still fits the
        // 10 x 10 widget.
        p.setPen(QPen(P::color(text3), 1.25, Qt::SolidLine, Qt::FlatCap));
        p.drawEllipse(circle);
    }

private:
    QString mode_;
};

void strokeRing(QPainter& p, const QRectF& square, const QColor& color) {
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(color, 1.25, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    p.drawEllipse(square);
}

}  // namespace

// An empty optional compares unequal to both texts, so no mode at all ends at the last line just
// as an unknown one does.
QString PermissionMark::label(std::optional<std::string_view> mode) {
    if (mode == "auto") return QStringLiteral("Auto-review");
    if (mode == "unattended") return QStringLiteral("Full Access");
    return QStringLiteral("Asks first");
}

PermissionMark::PermissionMark(QString mode, bool showLabel, std::optional<QString> stale, QWidget* parent)
    : QWidget(parent), mode_(std::move(mode)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    glyph_ = new ModeGlyph(mode_, this);
    row->addWidget(glyph_, 0, Qt::AlignVCenter);
    const std::string key = mode_.toStdString();
    const QString text = label(key);
    if (showLabel) {
        label_ = new QLabel(text, this);
        label_->setTextFormat(Qt::PlainText);
        row->addWidget(label_, 0, Qt::AlignVCenter);
    }
    // Presence alone decides: a note that is present but empty still adds the dot.
    if (stale) {
        staleDot_ = new TDot(warnDot, 4, false, this);
        staleDot_->setToolTip(plainToolTip(*stale));
        row->addWidget(staleDot_, 0, Qt::AlignVCenter);
    }
    // Set whether or not the label is shown, so a screen reader gets the mode from the glyph-only
    // form too.
    setAccessibleName(QStringLiteral("Permissions: ") + text);
    applyLook();
    connect(&ThemeState::shared(), &ThemeState::revisionChanged, this, &PermissionMark::applyLook);
    connect(&ZoomState::shared(), &ZoomState::levelChanged, this, &PermissionMark::applyLook);
}

QColor PermissionMark::foreground() const { return P::color(unattended() ? warnFg : text2); }

void PermissionMark::applyLook() {
    auto* row = static_cast<QHBoxLayout*>(layout());
    row->setSpacing(static_cast<int>(std::lround(4 * z())));
    const int side = unattended() ? static_cast<int>(std::lround(6 * z())) : 0;
    row->setContentsMargins(side, 0, side, 0);
    if (label_) {
        label_->setFont(tolvane::font(TType::captionMedium));
        QPalette pal = label_->palette();
        pal.setColor(QPalette::WindowText, foreground());
        label_->setPalette(pal);
    }
    setFixedHeight(20);
    updateGeometry();
    // Also repaints the glyph lying on this widget, which listens for no theme change itself.
    update();
}

// The width follows the layout and so the zoom, while the height stays at the 20 that applyLook
// fixes.
QSize PermissionMark::sizeHint() const { return {layout()->sizeHint().width(), 20}; }

// Paints the pill alone; the glyph, label and dot are child widgets and are drawn over it.
void PermissionMark::paintEvent(QPaintEvent*) {
    if (!unattended()) return;
    QPainter p(this);
    fillRounded(p, QRectF(rect()), 7, P::color(warnSoft));
}

QColor CheckMark::color(const QString& grade) {
    if (grade == QLatin1String("fail")) return P::color(badFg);
    if (grade == QLatin1String("wait") || grade == QLatin1String("warn")) return P::color(warnFg);
    if (grade == QLatin1String("pass")) return P::color(okFg);
    return P::color(text3);
}

CheckMark::CheckMark(QString grade, QWidget* parent) : QWidget(parent), grade_(std::move(grade)) {
    setFixedSize(14, 14);
    setAccessibleName(grade_);
    if (grade_ == QLatin1String("running")) {
        spinner_ = new TSpinner(14, accent, false, this);
        spinner_->setGeometry(0, 0, 14, 14);
    }
    connect(&ThemeState::shared(), &ThemeState::revisionChanged, this, qOverload<>(&QWidget::update));
    connect(&ZoomState::shared(), &ZoomState::levelChanged, this, qOverload<>(&QWidget::update));
}

void CheckMark::paintEvent(QPaintEvent*) {
    // The grade cannot change later, so a mark made with a spinner leaves the whole square to it
    // for good.
    if (spinner_) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF square(0, 0, 14, 14);
    // Handled before color(), which would give pending the "text3" of an unknown grade.
    if (grade_ == QLatin1String("pending")) {
        strokeRing(p, square, P::color(text4));
        return;
    }
    const QColor c = color(grade_);
    strokeRing(p, square, c);
    const QPointF centre = square.center();
    const double glyph = glyphSide(GlyphSize::sm, z());
    if (grade_ == QLatin1String("fail")) {
        paintGlyph(p, Glyph::close, centre, glyph, c, 1.25);
    } else if (grade_ == QLatin1String("wait")) {
        // A clock's hands meeting at the centre (7, 7). The points are fixed, unlike the close and
        // check signs, whose size is worked out from z(). The path stays unfilled because
        // strokeRing left the brush off.
        QPainterPath hands;
        hands.moveTo(7, 3.5);
        hands.lineTo(7, 7);
        hands.lineTo(9.5, 8.5);
        p.setPen(QPen(c, 1.25, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(hands);
    } else if (grade_ == QLatin1String("warn")) {
        // strokeRing leaves its pen set and no brush, so both are switched here to get a filled
        // dot without an outline.
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawEllipse(centre, 2, 2);
    } else if (grade_ == QLatin1String("pass")) {
        paintGlyph(p, Glyph::check, centre, glyph, c, 1.5);
    }
}

}  // namespace tolvane

#include "moc_PermissionMark.cpp"
