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

namespace {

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

DetailView::DetailView(TolvaneStore& store, ShellState& shell, QWidget* parent)
    : QWidget(parent), store_(store), shell_(shell) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    body_ = new QLabel(scroll);
    body_->setTextFormat(Qt::PlainText);
    body_->setWordWrap(true);
    body_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    body_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    body_->setFont(tolvane::font(TType::body));
    tint(body_, P::TokenName::canvas);
    tint(scroll->viewport(), P::TokenName::canvas);
    scroll->setWidget(body_);
    column->addWidget(scroll);
    auto later = [this] { settle(this, pending_, [this] { rebuild(); }); };
    connect(&store_, &TolvaneStore::changed, this, later);
    connect(&shell_, &ShellState::changed, this, later);
    connect(&shell_.panel(), &PanelSelection::changed, this, later);
    rebuild();
}

QString DetailView::text() const { return body_->text(); }

void DetailView::rebuild() {
    QStringList lines;
    const auto row = shell_.selection();
    if (row && row->as<RowID::UnitRow>()) {
        const auto* u = row->as<RowID::UnitRow>();
        lines << QString::fromStdString(u->name) << QString();
        for (const auto& [host, unit] : store_.units()) {
            if (host != u->host || displayName(unit) != u->name) continue;
            lines << QStringLiteral("Host: ") + QString::fromStdString(host)
                  << QStringLiteral("Role: ") + str(unit.role, "unit")
                  << QStringLiteral("Runtime: ") + str(unit.runtime, "—")
                  << QStringLiteral("Activity: ") + str(unit.activity, "idle");
        }
    } else if (shell_.page() == SidebarPage::needsYou) {
        const auto decisions = store_.decisions();
        lines << QStringLiteral("Needs You") << QString();
        if (decisions.empty()) lines << QStringLiteral("Nothing needs you.");
        for (const auto& [host, d] : decisions) {
            lines << QStringLiteral("• ") + str(d.question, "Decision") + QStringLiteral("  (") +
                         QString::fromStdString(host) + QStringLiteral(")");
            if (d.recommendation)
                lines << QStringLiteral("    Recommended: ") + QString::fromStdString(*d.recommendation);
        }
    } else if (shell_.page() == SidebarPage::moves) {
        lines << QStringLiteral("Moves") << QString();
        for (const auto& [host, frame] : store_.frames()) {
            for (const MoveRecord& m : frame.moves.value_or(std::vector<MoveRecord>{})) {
                lines << QStringLiteral("• ") + str(m.unit, "unit") + QStringLiteral(": ") + str(m.from, "?") +
                             QStringLiteral(" → ") + str(m.to, "?") + QStringLiteral("  ") +
                             str(m.state ? m.state : m.phase);
            }
        }
        if (lines.size() == 2) lines << QStringLiteral("No moves.");
    } else {
        lines << QStringLiteral("History") << QString();
        for (const auto& [host, frame] : store_.frames()) {
            for (const HistoryEntry& h : frame.history.value_or(std::vector<HistoryEntry>{})) {
                lines << QStringLiteral("• ") + str(h.name, "session") + QStringLiteral("  (") +
                             QString::fromStdString(host) + QStringLiteral(")");
            }
        }
        if (lines.size() == 2) lines << QStringLiteral("No history.");
    }
    body_->setText(lines.join(QLatin1Char('\n')));
}

void DetailView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), tokenColor(P::TokenName::canvas));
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
