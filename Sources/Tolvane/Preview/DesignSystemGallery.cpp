#include "Tolvane/Preview/DesignSystemGallery.h"

#include <QPainter>
#include <QVBoxLayout>

#include "Tolvane/DesignSystem/Controls/ControlPainting.h"

namespace tolvane {

DesignSystemGallery::DesignSystemGallery(QWidget* parent) : QWidget(parent) {
    new QVBoxLayout(this);
    rebuild();
}

void DesignSystemGallery::rebuild() {}

void DesignSystemGallery::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), tokenColor(P::TokenName::canvas));
}

}  // namespace tolvane
