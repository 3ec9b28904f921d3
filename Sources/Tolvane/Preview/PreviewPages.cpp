/*
 * Makes the harness's own pages, each returned without a parent, so the caller has to adopt or
 * delete it. The states and icon picker pages are wrapped in a PreviewPage for padding and
 * background, while the gallery and control states widgets are returned bare.
 */
#include <QVBoxLayout>

#include "Tolvane/DesignSystem/Brand/AppIcons.h"
#include "Tolvane/DesignSystem/Surfaces/Pickers/AppIconPicker.h"
#include "Tolvane/DesignSystem/Surfaces/StateBlock.h"
#include "Tolvane/DesignSystem/ZoomState.h"
#include "Tolvane/Platform/Preferences.h"
#include "Tolvane/Preview/ControlStatesPreview.h"
#include "Tolvane/Preview/DesignSystemGallery.h"
#include "Tolvane/Preview/PreviewPage.h"
#include "Tolvane/Preview/PreviewSteps.h"

namespace tolvane::PreviewWindow {

QWidget* makeStatesPage() {
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(static_cast<int>(std::lround(16 * z())));
    layout->addWidget(new ErrorBlock({.message = QStringLiteral("Preflight failed"),
                                      .hint = QStringLiteral("The destination did not answer within 10 s."),
                                      .command = QStringLiteral("tolvane move check studio:build-auth --to box-a"),
                                      .retry = [] {},
                                      .retryLabel = QStringLiteral("Try again")}));
    // The callbacks are empty, as is the retry above, so the buttons can be pressed without
    // effect. The middle action has no shortcut, which shows the block with and without one.
    std::vector<TEmptyAction> actions = {
        {QStringLiteral("New agent"), QStringLiteral("New agent"), QStringLiteral("⌥⌘N"), [] {}},
        {QStringLiteral("Take the tour"), QStringLiteral("Take the tour"), std::nullopt, [] {}},
        {QStringLiteral("Add a machine"), QStringLiteral("Add a machine"), QStringLiteral("⌥⇧⌘N"), [] {}},
    };
    layout->addWidget(new EmptyBlock(QStringLiteral("Ready for your first agent."), std::nullopt, std::move(actions)));
    layout->addWidget(new LoadingBlock({0.6, 0.4, 0.5}, 0, false));
    // Fills the width so that the blocks stretch with the page.
    return new PreviewPage(column, true);
}

QWidget* makeIconPickerPage() {
    const auto& all = AppIconManager::all();
    // Leaves fillWidth off, so the picker keeps its own width at the top left.
    return new PreviewPage(new AppIconPicker({all.begin(), all.end()}, 48, Preferences::standard()));
}

QWidget* makeGalleryPage() { return new DesignSystemGallery; }

QWidget* makeControlStatesPage() { return new ControlStatesPreview; }

}  // namespace tolvane::PreviewWindow
