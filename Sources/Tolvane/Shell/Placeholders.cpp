#include "Tolvane/Shell/Placeholders.h"

#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "Tolvane/DesignSystem/Controls/ControlPainting.h"
#include "Tolvane/DesignSystem/Controls/TText.h"
#include "Tolvane/DesignSystem/Surfaces/StateBlock.h"
#include "Tolvane/Shell/RootModel.h"
#include "Tolvane/Store/ShellState.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane {

QWidget* makeOnboarding(int step, QWidget* parent) {
    auto* block = new EmptyBlock(QStringLiteral("Set Up Tolvane"),
                                 QStringLiteral("Step ") + QString::number(step) +
                                     QStringLiteral(" of 4: Tolvane needs its backend tool `tolvane` on this machine."),
                                 {}, true, parent);
    block->setMinimumSize(640, 440);
    return block;
}

QWidget* makeSettingsView(QWidget* parent) {
    return new EmptyBlock(QStringLiteral("Settings"),
                          QStringLiteral("The settings panes are not available in this build yet."), {}, true, parent);
}

}  // namespace tolvane
