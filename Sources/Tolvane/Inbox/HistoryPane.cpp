#include "Tolvane/Inbox/HistoryPane.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QTableWidget>
#include <QTimer>

#include "Tolvane/DesignSystem/Activity/Fmt.h"
#include "Tolvane/DesignSystem/Controls/TButton.h"
#include "Tolvane/DesignSystem/Surfaces/StateBlock.h"
#include "Tolvane/DesignSystem/Surfaces/TTableFinish.h"
#include "Tolvane/DesignSystem/ZoomState.h"
#include "Tolvane/Inbox/CardParts.h"
#include "Tolvane/Store/Confirmation.h"
#include "Tolvane/Store/ShellState.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane {

using CardParts::qs;

HistoryPane::HistoryPane(TolvaneStore& store, ShellState& shell, QWidget* parent)
    : QWidget(parent), store_(store), shell_(shell) {
    auto* column = CardParts::column(this, 0);
    column->setContentsMargins(20, 20, 20, 20);
    table_ = new QTableWidget(this);
    table_->setColumnCount(4);
    table_->setHorizontalHeaderLabels(
        {QStringLiteral("Name"), QStringLiteral("Host"), QStringLiteral("Closed"), QStringLiteral("Actions")});
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(true);
    for (const auto& [col, width] : {std::pair{0, 170}, {1, 100}, {2, 80}, {3, 150}})
        table_->setColumnWidth(col, width);
    table_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(table_, &QWidget::customContextMenuRequested, this, &HistoryPane::showMenu);
    connect(table_, &QTableWidget::cellActivated, this, [this](int row, int) {
        if (row >= 0 && row < int(rows_.size())) primary(rows_[size_t(row)].id);
    });
    finish_ = new TTableFinish(table_, this);
    column->addWidget(finish_);
    emptyState_ = new EmptyState(
        32 * z(), 16 * z(),
        {CardParts::text(QStringLiteral("Closed units appear here."), TType::body, P::TokenName::text2, 0)}, this);
    column->addWidget(emptyState_);
    auto later = [this] {
        if (pending_) return;
        pending_ = true;
        QTimer::singleShot(0, this, [this] {
            pending_ = false;
            rebuild();
        });
    };
    connect(&store_, &TolvaneStore::changed, this, [later](TolvaneStore::Field f) {
        if (f == TolvaneStore::Field::frames || f == TolvaneStore::Field::inventory) later();
    });
    connect(&shell_, &ShellState::changed, this, [later](ShellState::Field f) {
        if (f == ShellState::Field::filterText) later();
    });
    rebuild();
}

void HistoryPane::rebuild() {
    rows_ = PanelNav::historyRows(store_, shell_.filterText());
    finish_->setVisible(!rows_.empty());
    emptyState_->setVisible(rows_.empty());
    table_->setRowCount(int(rows_.size()));
    const double now = store_.clock().now();
    for (int r = 0; r < int(rows_.size()); ++r) {
        const PanelNav::HistoryRow& row = rows_[size_t(r)];
        const HistoryEntry& e = row.entry;
        const bool clean = e.exit.value_or(0) == 0;
        auto* name =
            CardParts::tableCell(qs(e.name.value_or(e.id.value_or("Session"))), P::TokenName::text, qs(e.last_line));
        // Only the mark carries the failure colour; the name reads as any other.
        name->setIcon(clean ? CardParts::rowMark(CardParts::RowMark::done, P::TokenName::text2)
                            : CardParts::rowMark(CardParts::RowMark::failed, P::TokenName::badFg));
        table_->setItem(r, 0, name);
        table_->setItem(r, 1, CardParts::tableCell(qs(store_.label(row.host)), P::TokenName::text2));
        table_->setItem(r, 2,
                        CardParts::tableCell(e.closed ? qs(Fmt::elapsed(e.closed, now)) + QStringLiteral(" ago")
                                                      : QStringLiteral("\u2014"),
                                             P::TokenName::text2));
        auto* box = new QWidget;
        auto* buttons = new QHBoxLayout(box);
        buttons->setContentsMargins(0, 0, 0, 0);
        buttons->setSpacing(6);
        TButton::Options o;
        o.kind = TButtonKind::secondary;
        o.size = TButtonSize::sm;
        const bool resumable = e.resumable != false;
        o.help = resumable ? QStringLiteral("Resume in a terminal") : QStringLiteral("Not resumable");
        auto* resume = new TButton(
            QStringLiteral("Resume"), o, [this, row] { this->resume(row); }, box);
        resume->setEnabled(resumable);
        buttons->addWidget(resume);
        o.help = QStringLiteral("Forget this session \u00B7 press again to confirm");
        buttons->addWidget(new TButton(
            QStringLiteral("Forget"), o, [this, row] { forget(row); }, box));
        buttons->addStretch(1);
        table_->setCellWidget(r, 3, box);
    }
}

std::vector<TMenuItem> HistoryPane::menuItems(const PanelNav::HistoryRow& row) {
    TMenuItem resume;
    resume.id = resume.title = QStringLiteral("Resume");
    if (row.entry.resumable == false) resume.disabledReason = QStringLiteral("Not resumable");
    resume.action = [this, row] { this->resume(row); };
    TMenuItem forgetItem;
    forgetItem.id = forgetItem.title = QStringLiteral("Forget");
    forgetItem.destructive = true;
    forgetItem.separatorBefore = true;
    forgetItem.action = [this, row] { forget(row); };
    return {resume, forgetItem};
}

void HistoryPane::resume(const PanelNav::HistoryRow& row) {
    if (row.entry.resumable == false || !CardParts::safeWord(row.entry.id)) return;
    resumeTask(QPointer<HistoryPane>(this), &store_, &shell_, row);
}

QCoro::Task<void> HistoryPane::resumeTask(QPointer<HistoryPane> self, TolvaneStore* store, ShellState* shell,
                                          PanelNav::HistoryRow row) {
    std::vector<std::string> words{"history", "resume", *row.entry.id};
    Envelope reply = co_await store->action(std::move(words), row.host, false);
    if (!self || reply.ok != true) co_return;
    const JSONValue* unit = reply.data ? reply.data->member("unit") : nullptr;
    const JSONValue* name = unit ? unit->member("name") : nullptr;
    const std::string unitName = name && name->asString() ? *name->asString() : row.entry.name.value_or(*row.entry.id);
    shell->activate("unit:" + row.host + ":" + unitName, *store, true);
}

void HistoryPane::forget(const PanelNav::HistoryRow& row) {
    if (!CardParts::safeWord(row.entry.id)) return;
    const std::string message = "Forget " + row.entry.name.value_or("this session") + "?";
    // Armed in the shell state, so Escape cancels it and the hint names the chord.
    ShellActions::confirm(ShortcutID::historyForget, store_, shell_, message, "Forget",
                          [store = &store_, id = *row.entry.id, host = row.host] {
                              store->perform({"history", "forget", id}, host);
                          });
}

void HistoryPane::primary(const std::string& rowID) {
    for (const auto& row : rows_)
        if (row.id == rowID) return resume(row);
}

void HistoryPane::showMenu(const QPoint& at) {
    const int r = table_->rowAt(at.y());
    if (r < 0 || r >= int(rows_.size())) return;
    QMenu menu;
    PanelMenuItems::fill(&menu, menuItems(rows_[size_t(r)]));
    menu.exec(table_->viewport()->mapToGlobal(at));
}

}  // namespace tolvane

#include "moc_HistoryPane.cpp"
