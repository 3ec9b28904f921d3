#include "Tolvane/Terminal/PlainShellPane.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "Tolvane/DesignSystem/Controls/TButton.h"
#include "Tolvane/DesignSystem/Controls/TText.h"
#include "Tolvane/DesignSystem/Painting.h"
#include "Tolvane/DesignSystem/ThemeState.h"
#include "Tolvane/DesignSystem/ZoomState.h"
#include "Tolvane/Store/TolvaneStore.h"
#include "Tolvane/Terminal/TerminalHost.h"
#include "Tolvane/Terminal/TerminalPane.h"
#include "Tolvane/Terminal/TolvaneTerminal.h"

namespace tolvane {

TerminalHost* PlainShellPane::host() const { return host_; }

PlainShellPane::PlainShellPane(TolvaneStore& store, TermTarget term, QWidget* parent)
    : TokenBackground(P::TokenName::sidebar, parent), store_(store), term_(std::move(term)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    endedBar_ = new QWidget(this);
    auto* bar = new QVBoxLayout(endedBar_);
    bar->setContentsMargins(0, 0, 0, 8);
    bar->setSpacing(0);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(12, 12, 12, 12);
    row->addWidget(new TText(tr("Shell ended"), TType::body, P::TokenName::text2, 1, endedBar_));
    row->addStretch();
    openAgain_ = new TButton(
        tr("Open Again"), {.kind = TButtonKind::secondary, .size = TButtonSize::sm}, [this] { openAgain(); },
        endedBar_);
    row->addWidget(openAgain_);
    bar->addLayout(row);
    command_ = new QLabel(QString::fromStdString(TolvaneTerminal::shellDisplayLine(term_)), endedBar_);
    command_->setTextFormat(Qt::PlainText);
    command_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    command_->setFont(tolvane::font(TType::monoCaption));
    command_->setAlignment(Qt::AlignHCenter);
    recolor();
    bar->addWidget(command_);
    endedBar_->hide();
    column->addWidget(endedBar_);

    rebuildHost();
    connect(&ZoomState::shared(), &ZoomState::levelChanged, this, [this](int level) {
        if (host_) host_->setFontSize(TerminalPane::fontSize(level));
    });
    connect(&ThemeState::shared(), &ThemeState::revisionChanged, this, [this](int revision) {
        recolor();
        if (host_) host_->setThemeRevision(revision);
    });
}

void PlainShellPane::recolor() {
    QPalette pal = command_->palette();
    pal.setColor(QPalette::WindowText, tokenColor(P::TokenName::text));
    command_->setPalette(pal);
}

QString PlainShellPane::commandLine() const { return command_->text(); }

void PlainShellPane::setEnded(bool ended) {
    ended_ = ended;
    endedBar_->setVisible(ended);
}

void PlainShellPane::openAgain() {
    setEnded(false);
    ++generation_;
    rebuildHost();
}

void PlainShellPane::rebuildHost() {
    delete host_;
    TerminalHostOptions o;
    o.term = term_;
    o.cli = store_.cli() ? store_.cli()->path() : std::nullopt;
    o.mock = store_.mock();
    o.fontSize = TerminalPane::fontSize(ZoomState::shared().level());
    o.autofocus = true;
    o.ownWindow = true;
    QPointer<PlainShellPane> self(this);
    const int generation = generation_;
    o.onEnded = [self, generation] {
        if (self && self->generation_ == generation) self->setEnded(true);
    };
    o.onDrop = [](const QList<QUrl>&) {};
    o.onSubmit = [] {};
    o.onPasteFailed = TerminalPane::pasteFailedToast(store_);
    host_ = new TerminalHost(std::move(o), this);
    host_->setContentsMargins(8, 8, 8, 8);
    static_cast<QVBoxLayout*>(layout())->addWidget(host_, 1);
    if (isVisible()) host_->show();
}

}  // namespace tolvane

#include "moc_PlainShellPane.cpp"
