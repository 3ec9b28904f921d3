/*
 * Lays the content out on a padded page and paints the canvas colour behind it, with the padding
 * worked out once, at construction.
 */
#include "Tolvane/Preview/PreviewPage.h"

#include <QPainter>
#include <QVBoxLayout>

#include "Tolvane/DesignSystem/Controls/ControlPainting.h"
#include "Tolvane/DesignSystem/ZoomState.h"

namespace tolvane {

PreviewPage::PreviewPage(QWidget* content, bool fillWidth, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    // With z() at 1.25 this gives 30.
    const int pad = static_cast<int>(std::lround(24 * z()));
    layout->setContentsMargins(pad, pad, pad, pad);
    // An empty alignment lets the content take the full width.
    layout->addWidget(content, 0, fillWidth ? Qt::Alignment() : Qt::AlignLeft | Qt::AlignTop);
    layout->addStretch(1);
}

void PreviewPage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), tokenColor(P::TokenName::canvas));
}

}  // namespace tolvane

#include "moc_PreviewPage.cpp"
