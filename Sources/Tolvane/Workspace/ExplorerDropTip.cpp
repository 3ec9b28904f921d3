#include "Tolvane/Workspace/ExplorerDropTip.h"

#include <QVBoxLayout>

#include "Tolvane/DesignSystem/Surfaces/StateBlock.h"
#include "Tolvane/Platform/Preferences.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane {

bool ExplorerDropTip::countedThisLaunch = false;

ExplorerDropTip::ExplorerDropTip(TolvaneStore& store, Preferences& defaults, QWidget* parent)
    : QWidget(parent), store_(store), defaults_(defaults) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    setVisible(!retiredForGood());
}

QString ExplorerDropTip::detail() const { return QStringLiteral("They're added to ") + target_ + QStringLiteral("."); }

void ExplorerDropTip::setTarget(const QString& target) {
    if (banner_ && target == target_) return;
    target_ = target;
    // The banner takes its texts once: a new target gets a new banner.
    if (banner_) {
        banner_->hide();
        banner_->deleteLater();
    }
    TBannerContent content;
    content.text = QStringLiteral("Drop files here");
    content.detail = detail();
    content.closeHelp = QStringLiteral("Dismiss tip");
    content.onClose = [this] { retire(); };
    content.wraps = true;  // the explorer is a narrow column and the target a whole path
    banner_ = new TBanner(content, this);
    layout()->addWidget(banner_);
}

void ExplorerDropTip::retire() {
    retired_ = true;
    if (!store_.mock()) defaults_.set("explorerDropTipRetired", true);
    hide();
}

bool ExplorerDropTip::retiredForGood() const {
    return retired_ || (!store_.mock() && defaults_.boolean("explorerDropTipRetired").value_or(false));
}

// Counted only when it comes on screen: the pane lives on while the explorer is closed.
void ExplorerDropTip::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (retiredForGood()) return hide();
    count();
}

void ExplorerDropTip::count() {
    if (store_.mock() || countedThisLaunch) return;
    countedThisLaunch = true;
    const auto launches = defaults_.integer("explorerDropTipLaunches").value_or(0) + 1;
    defaults_.set("explorerDropTipLaunches", launches);
    if (launches > 3) retire();
}

}  // namespace tolvane

#include "moc_ExplorerDropTip.cpp"
