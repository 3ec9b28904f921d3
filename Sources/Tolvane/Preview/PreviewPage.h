#pragma once

// The frame of the harness's own pages: the content padded by 24 pt × zoom on every edge and
// drawn on the canvas colour.

#include <QWidget>

namespace tolvane {

class PreviewPage : public QWidget {
    Q_OBJECT
public:
    // Takes the content; `fillWidth` stretches it across the page instead of its own width.
    explicit PreviewPage(QWidget* content, bool fillWidth = false, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace tolvane
