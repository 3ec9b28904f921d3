#include "Tolvane/DesignSystem/Chrome/Elevation.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>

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
            for (int i = 0; i < n; ++i) line[static_cast<size_t>(i)] = qAlpha(px(i));
            int sum = 0;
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

std::vector<Shadow> shadows(Elevation level, bool dark) {
    switch (level) {
    case Elevation::none: return {};
    case Elevation::raised:
        return {{shadowColor(dark, dark ? 0.4 : 0.06), 1, 1}, {shadowColor(dark, dark ? 0.5 : 0.1), 12, 8}};
    case Elevation::float_: return {{shadowColor(dark, dark ? 0.6 : 0.18), 24, 16}};
    }
    return {};
}

void paintElevation(QPainter& p, const QPainterPath& shape, Elevation level, bool dark) {
    for (const Shadow& s : shadows(level, dark)) {
        // The blur radius is taken as twice the deviation of a Gaussian, made from three box
        // passes.
        const double sigma = s.radius / 2;
        const int box = std::max(0, static_cast<int>(std::lround(sigma * 0.9)));
        const int pad = 3 * box + 2;
        const QRectF bounds = shape.boundingRect().adjusted(-pad, -pad, pad, pad);
        if (bounds.isEmpty() || bounds.width() > 8192 || bounds.height() > 8192) continue;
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
            QPainter tp(&mask);
            tp.setCompositionMode(QPainter::CompositionMode_SourceIn);
            tp.fillRect(mask.rect(), s.color);
        }
        p.drawImage(bounds.topLeft() + QPointF(0, s.y), mask);
    }
}

}  // namespace tolvane
