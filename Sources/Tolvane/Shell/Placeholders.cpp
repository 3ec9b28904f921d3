#include "Tolvane/Shell/Placeholders.h"

#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "Tolvane/DesignSystem/Controls/ControlPainting.h"
#include "Tolvane/DesignSystem/Controls/TText.h"
#include "Tolvane/DesignSystem/Surfaces/StateBlock.h"
#include "Tolvane/Shell/RootModel.h"
#include "Tolvane/Shell/UsageIndicator.h"
#include "Tolvane/Store/ShellState.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane {

namespace {

constexpr int keyRole = Qt::UserRole + 1;

void tint(QWidget* w, P::TokenName base) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::Base, tokenColor(base));
    pal.setColor(QPalette::Window, tokenColor(base));
    pal.setColor(QPalette::Text, tokenColor(P::TokenName::text));
    pal.setColor(QPalette::WindowText, tokenColor(P::TokenName::text));
    pal.setColor(QPalette::Highlight, tokenColor(P::TokenName::accentSoft));
    pal.setColor(QPalette::HighlightedText, tokenColor(P::TokenName::text));
    w->setPalette(pal);
}

// Runs `work` once the current burst of store changes has settled.
void settle(QObject* owner, bool& pending, std::function<void()> work) {
    if (pending) return;
    pending = true;
    QTimer::singleShot(0, owner, [&pending, work = std::move(work)] {
        pending = false;
        work();
    });
}

QString str(const std::optional<std::string>& s, const char* fallback = "") {
    return QString::fromStdString(s.value_or(fallback));
}

}  // namespace

SidebarView::SidebarView(TolvaneStore& store, ShellState& shell, QWidget* parent)
    : QWidget(parent), store_(store), shell_(shell) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(0);
    tree_ = new QTreeWidget(this);
    tree_->setHeaderHidden(true);
    tree_->setFrameShape(QFrame::NoFrame);
    tree_->setRootIsDecorated(false);
    tree_->setIndentation(14);
    tree_->setFont(tolvane::font(TType::body));
    tint(tree_, P::TokenName::sidebar);
    column->addWidget(tree_, 1);
    usage_ = new UsageIndicator(store_, this);
    column->addWidget(usage_);
    connect(tree_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (!item) return;
        const auto row = RowID::fromKey(item->data(0, keyRole).toString().toStdString());
        if (!row) return;
        if (const auto* page = row->as<RowID::PageRow>()) shell_.setPage(page->page);
        shell_.setSelection(row);
    });
    connect(&store_, &TolvaneStore::changed, this, [this](TolvaneStore::Field f) {
        if (f == TolvaneStore::Field::frames || f == TolvaneStore::Field::inventory)
            settle(this, pending_, [this] { rebuild(); });
    });
    rebuild();
}

void SidebarView::rebuild() {
    const QString selected = QString::fromStdString(shell_.panel().id().value_or(""));
    const QSignalBlocker block(tree_);
    tree_->clear();
    QTreeWidgetItem* current = nullptr;
    auto add = [&](QTreeWidgetItem* parent, const QString& text, const RowID& row) {
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree_);
        item->setText(0, text);
        const QString key = QString::fromStdString(row.key());
        item->setData(0, keyRole, key);
        if (key == selected) current = item;
        return item;
    };
    size_t moves = 0;
    for (const auto& [id, frame] : store_.frames()) moves += frame.moves ? frame.moves->size() : 0;
    add(nullptr, QStringLiteral("Needs You  ") + QString::number(store_.decisions().size()),
        RowID::page(SidebarPage::needsYou));
    add(nullptr, QStringLiteral("Moves  ") + QString::number(moves), RowID::page(SidebarPage::moves));
    add(nullptr, QStringLiteral("History"), RowID::page(SidebarPage::history));
    const auto units = store_.units();
    for (const std::string& host : store_.hosts()) {
        QTreeWidgetItem* h = add(nullptr, QString::fromStdString(store_.label(host)), RowID::host(host));
        QFont bold = h->font(0);
        bold.setBold(true);
        h->setFont(0, bold);
        for (const auto& [unitHost, unit] : units) {
            if (unitHost != host) continue;
            const QString name = QString::fromStdString(displayName(unit));
            add(h, name + QStringLiteral("  ·  ") + str(unit.activity, "idle"), RowID::unit(host, displayName(unit)));
        }
    }
    tree_->expandAll();
    if (current) tree_->setCurrentItem(current);
}

void SidebarView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), tokenColor(P::TokenName::sidebar));
}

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

CommandPaletteView::CommandPaletteView(TolvaneStore& store, QWidget* parent) : QWidget(parent), store_(store) {
    card_ = new QWidget(this);
    auto* column = new QVBoxLayout(card_);
    column->setContentsMargins(16, 14, 16, 14);
    column->addWidget(new TText(QStringLiteral("Search and commands"), TType::heading, P::TokenName::text, 1, card_));
    column->addWidget(new TText(QStringLiteral("The command palette is not available in this build yet."), TType::small,
                                P::TokenName::text2, 1, card_));
    card_->setAutoFillBackground(true);
    tint(card_, P::TokenName::raised);
    card_->resize(560, 90);
}

void CommandPaletteView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), withOpacity(tokenColor(P::TokenName::scrim), 0.5));
    card_->move((width() - card_->width()) / 2, 48);
}

void CommandPaletteView::mousePressEvent(QMouseEvent* event) {
    if (!card_->geometry().contains(event->position().toPoint())) store_.setPaletteOpen(false);
}

}  // namespace tolvane
