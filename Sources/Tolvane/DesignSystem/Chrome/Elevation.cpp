/*
 * Draws soft drop shadows by blurring a shape's alpha mask and tinting it, and keeps such a shadow
 * beneath a card widget. The blur numbers from shadows() set both the image padding in
 * renderElevation() and the margins of elevationReach(), so the images fit the space reserved for
 * them. paintElevation() moves a shape to the origin and takes its images from a small cache.
 * ElevationShadow watches its card's events, and follow() refits the shadow widget before
 * paintEvent() draws.
 */
#include "Tolvane/DesignSystem/Chrome/Elevation.h"

#include <QEvent>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "Tolvane/DesignSystem/Painting.h"
#include "Tolvane/DesignSystem/ThemeState.h"
#include "Tolvane/Platform/SystemAppearance.h"

namespace tolvane {

namespace {

QColor shadowColor(bool dark, double opacity) {
    QColor c = dark ? QColor(0, 0, 0) : QColor(23, 23, 27);
    c.setAlphaF(static_cast<float>(opacity));
    return c;
}

// One horizontal and one vertical box pass over the alpha channel.
void boxBlur(QImage& img, int r) {
    if (r <= 0) return;
    const int w = img.width(), h = img.height();
    std::vector<int> line(static_cast<size_t>(std::max(w, h)));
    auto pass = [&](bool horizontal) {
        const int n = horizontal ? w : h, lines = horizontal ? h : w;
        for (int l = 0; l < lines; ++l) {
            auto px = [&](int i) -> QRgb& {
                return horizontal ? reinterpret_cast<QRgb*>(img.scanLine(l))[i]
                                  : reinterpret_cast<QRgb*>(img.scanLine(i))[l];
            };
            // The line is copied first because the pass writes into the same pixels, while the
            // window still needs the old values.
            for (int i = 0; i < n; ++i) line[static_cast<size_t>(i)] = qAlpha(px(i));
            int sum = 0;
            // The window spans 2r + 1 pixels, and those off the image count as 0. With r = 1 and
            // alphas 0, 255, 255 the sums are 255, 510, 510 and the results 85, 170, 170.
            for (int i = -r; i <= r; ++i) sum += (i >= 0 && i < n) ? line[static_cast<size_t>(i)] : 0;
            for (int i = 0; i < n; ++i) {
                const int a = sum / (2 * r + 1);
                px(i) = qRgba(0, 0, 0, a);
                const int out = i - r, in = i + r + 1;
                if (out >= 0) sum -= line[static_cast<size_t>(out)];
                if (in < n) sum += line[static_cast<size_t>(in)];
            }
        }
    };
    pass(true);
    pass(false);
}

}  // namespace

// The scheme changes colour and opacity but not radius or offset; elevationReach() relies on that.
std::vector<Shadow> shadows(Elevation level, bool dark) {
    switch (level) {
    case Elevation::none: return {};
    case Elevation::raised:
        return {{shadowColor(dark, dark ? 0.4 : 0.06), 1, 1}, {shadowColor(dark, dark ? 0.5 : 0.1), 12, 8}};
    case Elevation::float_: return {{shadowColor(dark, dark ? 0.6 : 0.18), 24, 16}};
    }
    return {};
}

namespace {

int boxOf(const Shadow& s) {
    // The blur radius is taken as twice the deviation of a Gaussian, made from three box passes.
    const double sigma = s.radius / 2;
    // Radius 12 gives sigma 6 and a box of 5; radius 24 gives 11; radius 1 rounds to 0, so that
    // shadow is not blurred at all.
    return std::max(0, static_cast<int>(std::lround(sigma * 0.9)));
}

// Each of the three passes spreads alpha by one box, and 2 pixels are spare: radius 12 needs 17,
// radius 24 needs 35.
int padOf(const Shadow& s) { return 3 * boxOf(s) + 2; }

// The tinted, blurred images of one shape at one level, placed relative to the shape's bounds.
struct ElevationImages {
    QPainterPath shape;  // moved to the origin
    Elevation level;
    bool dark;
    std::vector<std::pair<QPointF, QImage>> layers;
};

std::vector<std::pair<QPointF, QImage>> renderElevation(const QPainterPath& shape, Elevation level, bool dark) {
    std::vector<std::pair<QPointF, QImage>> out;
    for (const Shadow& s : shadows(level, dark)) {
        const int box = boxOf(s), pad = padOf(s);
        const QRectF bounds = shape.boundingRect().adjusted(-pad, -pad, pad, pad);
        // A shape whose padded bounds exceed 8192 on either side gets no shadow, which limits the
        // size of a mask.
        if (bounds.isEmpty() || bounds.width() > 8192 || bounds.height() > 8192) continue;
        // The size is rounded to whole pixels, so one more in each direction keeps a fractional
        // edge inside.
        QImage mask(bounds.size().toSize() + QSize(1, 1), QImage::Format_ARGB32_Premultiplied);
        mask.fill(Qt::transparent);
        {
            QPainter mp(&mask);
            mp.setRenderHint(QPainter::Antialiasing);
            mp.translate(-bounds.topLeft());
            mp.fillPath(shape, Qt::black);
        }
        for (int i = 0; i < 3; ++i) boxBlur(mask, box);
        // Tint the blurred alpha with the shadow's colour.
        {
            // SourceIn multiplies the colour by the alpha already there: a mask alpha of 128 under
            // opacity 0.5 ends near 64.
            QPainter tp(&mask);
            tp.setCompositionMode(QPainter::CompositionMode_SourceIn);
            tp.fillRect(mask.rect(), s.color);
        }
        // The padding is part of the offset, so the image's corner lies up and left of the shape's
        // by pad, then down by y.
        out.emplace_back(bounds.topLeft() + QPointF(0, s.y), std::move(mask));
    }
    return out;
}

// Cards repaint far more often than they change size: a few recent shapes are enough.
const std::vector<std::pair<QPointF, QImage>>& cachedElevation(const QPainterPath& origin, Elevation level, bool dark) {
    // Ordered by last use, newest first. The returned reference points into this vector, so use it
    // before the next call, which may move or drop entries.
    static std::vector<ElevationImages> recent;
    for (size_t i = 0; i < recent.size(); ++i) {
        if (recent[i].level == level && recent[i].dark == dark && recent[i].shape == origin) {
            // Moves the hit to the front and keeps the order of the rest: with i = 2, A B C
            // becomes C A B.
            if (i != 0)
                std::rotate(recent.begin(), recent.begin() + static_cast<std::ptrdiff_t>(i),
                            recent.begin() + static_cast<std::ptrdiff_t>(i) + 1);
            return recent.front().layers;
        }
    }
    if (recent.size() >= 8) recent.pop_back();
    recent.insert(recent.begin(), ElevationImages{origin, level, dark, renderElevation(origin, level, dark)});
    return recent.front().layers;
}

}  // namespace

void paintElevation(QPainter& p, const QPainterPath& shape, Elevation level, bool dark) {
    if (level == Elevation::none || shape.isEmpty()) return;
    // Shapes are compared at the origin, so a card that only moved finds its images again.
    const QPointF at = shape.boundingRect().topLeft();
    for (const auto& [offset, image] : cachedElevation(shape.translated(-at), level, dark))
        p.drawImage(at + offset, image);
}

void paintElevation(QPainter& p, const QPainterPath& shape, Elevation level) {
    paintElevation(p, shape, level, darkScheme());
}

QMargins elevationReach(Elevation level) {
    QMargins reach;
    for (const Shadow& s : shadows(level, true)) {
        const int pad = padOf(s), y = static_cast<int>(std::ceil(s.y));
        // The downward offset takes from the top and adds to the bottom: raised reaches 17 left
        // and right, 9 up and 25 down.
        reach = QMargins(std::max(reach.left(), pad), std::max(reach.top(), pad - y), std::max(reach.right(), pad),
                         std::max(reach.bottom(), pad + y));
    }
    return reach;
}

bool darkScheme() { return matchesDark(drawingAppearance()); }

// ---- ElevationShadow ----

ElevationShadow::ElevationShadow(QWidget* card, Elevation level, double radius)
    // A card without a parent yet keeps its shadow, hidden, until it is put somewhere.
    : QWidget(card->parentWidget() ? card->parentWidget() : card), card_(card), level_(level), radius_(radius) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    card->installEventFilter(this);
    // As a sibling the shadow is not deleted along with the card, so it must be told.
    connect(card, &QObject::destroyed, this, &QObject::deleteLater);
    connect(&ThemeState::shared(), &ThemeState::revisionChanged, this, qOverload<>(&QWidget::update));
    follow();
}

ElevationShadow* ElevationShadow::shadowOf(const QWidget* card) {
    if (!card) return nullptr;
    // The shadow is a sibling of a card with a parent, and a child of one without; the second loop
    // finds a shadow that has not yet moved out of its card.
    for (QObject* o : card->parentWidget() ? card->parentWidget()->children() : card->children()) {
        auto* shadow = dynamic_cast<ElevationShadow*>(o);
        if (shadow && shadow->card() == card) return shadow;
    }
    for (QObject* o : card->children()) {
        auto* shadow = dynamic_cast<ElevationShadow*>(o);
        if (shadow && shadow->card() == card) return shadow;
    }
    return nullptr;
}

void ElevationShadow::follow() {
    if (!card_ || !card_->parentWidget()) {
        hide();
        return;
    }
    // Reparenting comes first: it hides the widget, geometry is relative to the parent, and
    // stackUnder() needs a sibling.
    if (card_->parentWidget() != parentWidget()) setParent(card_->parentWidget());
    setGeometry(card_->geometry().marginsAdded(elevationReach(level_)));
    setVisible(card_->isVisibleTo(parentWidget()));
    stackUnder(card_);
}

bool ElevationShadow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == card_) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ZOrderChange:
        case QEvent::ParentChange: follow(); break;
        default: break;
        }
    }
    // The event is only observed; the card still receives it.
    return QWidget::eventFilter(watched, event);
}

void ElevationShadow::paintEvent(QPaintEvent*) {
    if (!card_) return;
    QPainter p(this);
    const QMargins reach = elevationReach(level_);
    // The widget is larger than the card by the reach, so the card's corner lies at (left, top)
    // here, (17, 9) for raised.
    const QRectF card(reach.left(), reach.top(), card_->width(), card_->height());
    paintElevation(p, continuousRect(card, radius_), level_);
}

}  // namespace tolvane
