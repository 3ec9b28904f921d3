#pragma once

// One sample of each custom control in a grid: a row per control, a column per look (rest,
// hover, pressed, disabled, keyboard focus), so one snapshot shows every control in every look.

#include <QString>
#include <QWidget>
#include <vector>

#include "Tolvane/DesignSystem/Environment/TPreviewState.h"

namespace tolvane {

class ControlStatesPreview : public QWidget {
    Q_OBJECT
public:
    explicit ControlStatesPreview(QWidget* parent = nullptr);

    struct Column {
        QString heading;
        TPreviewState look;
    };
    static const std::vector<Column>& columns();
    // The rows in order; a row whose control the application does not have yet is left out.
    static const std::vector<QString>& rows();
    // The sample of a row; a name without a sample of its own gives the radio row.
    static QWidget* sample(const QString& row);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();
    QWidget* body_ = nullptr;
};

}  // namespace tolvane
