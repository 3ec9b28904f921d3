#include "Tolvane/Terminal/TerminalPane.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>

#include "Tolvane/DesignSystem/Controls/TButton.h"
#include "Tolvane/DesignSystem/ThemeState.h"
#include "Tolvane/DesignSystem/ZoomState.h"
#include "Tolvane/Launch/SessionBar.h"
#include "Tolvane/Store/ShellState.h"
#include "Tolvane/Store/TolvaneStore.h"
#include "Tolvane/Terminal/TerminalHost.h"
#include "Tolvane/Workspace/FileDrops.h"

namespace tolvane {

double TerminalPane::fontSize(int zoomLevel) {
    const int level = std::clamp(zoomLevel, ZoomState::minimumLevel, ZoomState::maximumLevel);
    return 12.0 * (10 + level) / 10.0;
}

TerminalPane::TerminalPane(TolvaneStore& store, TermTarget term, QWidget* parent)
    : QWidget(parent), store_(store), term_(std::move(term)) {
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    sessionBarSlot_ = new QWidget(this);
    auto* slot = new QVBoxLayout(sessionBarSlot_);
    slot->setContentsMargins(0, 0, 0, 0);
    column_->addWidget(sessionBarSlot_);

    banner_ = new QWidget(this);
    auto* row = new QHBoxLayout(banner_);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(8);
    row->addWidget(new QLabel(tr("Attach ended · the unit keeps running"), banner_));
    row->addStretch();
    row->addWidget(new TButton(
        tr("Reconnect"), {.kind = TButtonKind::secondary, .size = TButtonSize::sm},
        [this] { store_.reconnectTerminal(); }, banner_));
    column_->addWidget(banner_);

    auto* uploads = new FileTransferFeedback(store_, this);
    uploads->setTarget(term_.id());
    column_->addWidget(uploads);

    syncSessionBar();
    syncBanner();
    rebuildHost();
    connect(&store_, &TolvaneStore::changed, this, [this](TolvaneStore::Field field) {
        if (field == TolvaneStore::Field::termEnded) syncBanner();
        if (field == TolvaneStore::Field::termGeneration) rebuildHost();
        if (field == TolvaneStore::Field::sessions) syncSessionBar();
    });
    connect(&ZoomState::shared(), &ZoomState::levelChanged, this, [this](int level) {
        if (host_) host_->setFontSize(fontSize(level));
    });
    connect(&ThemeState::shared(), &ThemeState::revisionChanged, this, [this](int revision) {
        if (host_) host_->setThemeRevision(revision);
    });
}

QString TerminalPane::identity() const {
    return QString::fromStdString(term_.id()) + QLatin1Char('#') + QString::number(store_.termGeneration());
}

void TerminalPane::syncBanner() { banner_->setVisible(store_.termEnded()); }

void TerminalPane::syncSessionBar() {
    const auto it = store_.sessions().find(term_.id());
    if (it == store_.sessions().end() || sessionBar_) return;
    sessionBar_ = new SessionBar(store_, it->second, false, sessionBarSlot_);
    sessionBarSlot_->layout()->addWidget(sessionBar_);
}

void TerminalPane::rebuildHost() {
    if (host_ && identity_ == identity()) return;
    identity_ = identity();
    delete host_;
    TerminalHostOptions o;
    o.term = term_;
    if (const auto it = store_.sessions().find(term_.id()); it != store_.sessions().end()) {
        o.freshRuntime = it->second->state.runtime;
        o.underway = it->second->submitted;
    }
    o.cli = store_.cli() ? store_.cli()->path() : std::nullopt;
    o.mock = store_.mock();
    o.fontSize = fontSize(ZoomState::shared().level());
    o.autofocus = ShellState::shared().terminalAutofocus();
    QPointer<TerminalPane> self(this);
    o.onEnded = [self] {
        if (self && self->store_.terminal() == self->term_) self->store_.setTermEnded(true);
    };
    o.onDrop = [self](const QList<QUrl>& urls) {
        if (!self) return;
        std::vector<std::string> paths;
        for (const QUrl& u : urls) paths.push_back(u.toLocalFile().toStdString());
        self->store_.dropFiles(std::move(paths));
    };
    o.onSubmit = [self] {
        if (!self) return;
        if (const auto it = self->store_.sessions().find(self->term_.id()); it != self->store_.sessions().end())
            it->second->markSubmitted();
    };
    host_ = new TerminalHost(std::move(o), this);
    host_->setContentsMargins(10, 6, 0, 4);
    column_->addWidget(host_, 1);
}

}  // namespace tolvane
