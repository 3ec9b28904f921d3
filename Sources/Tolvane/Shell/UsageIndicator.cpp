#include "Tolvane/Shell/UsageIndicator.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <cmath>

#include "Tolvane/DesignSystem/Chrome/TPopover.h"
#include "Tolvane/DesignSystem/Controls/ControlPainting.h"
#include "Tolvane/DesignSystem/Controls/TButton.h"
#include "Tolvane/DesignSystem/Controls/TSettingsRow.h"
#include "Tolvane/DesignSystem/Controls/TText.h"
#include "Tolvane/DesignSystem/Surfaces/SheetHairline.h"
#include "Tolvane/Keyboard/Shortcuts.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane {

namespace {

const std::optional<HostUsage>* usageOf(const std::map<std::string, HostStatus>& frames, const std::string& host) {
    const auto f = frames.find(host);
    if (f == frames.end()) return nullptr;
    return &f->second.usage;
}

QString whole(double value) { return QString::number(static_cast<long long>(std::trunc(value))); }

}  // namespace

UsageFigures usageFigures(const std::vector<std::string>& hosts, const std::map<std::string, HostStatus>& frames,
                          const StaleTest& stale, double now) {
    UsageFigures out;
    std::vector<const UsageAccount*> accounts;
    for (const std::string& host : hosts) {
        const auto* usage = usageOf(frames, host);
        const bool isStale = stale(host);
        if (!usage || !*usage || isStale) out.partial = true;
        if (isStale || !usage || !*usage || !(*usage)->accounts) continue;
        for (const UsageAccount& a : *(*usage)->accounts) accounts.push_back(&a);
    }
    if (accounts.empty()) out.partial = true;
    for (const UsageAccount* a : accounts) {
        if (!a->windows || a->windows->empty()) {
            out.partial = true;
            continue;
        }
        for (const UsageWindow& w : *a->windows) {
            const auto p = currentPercent(w, now);
            if (!p) out.partial = true;
            else if (!out.headline || *p > *out.headline) out.headline = p;
        }
    }
    if (!out.headline) {
        out.label = QStringLiteral("Usage · unknown");
    } else {
        out.label = QStringLiteral("Usage · ") + whole(*out.headline) + QStringLiteral("%");
        if (out.partial) out.label += QStringLiteral(" · partial");
        out.nearLimit = *out.headline >= 90;
    }
    return out;
}

std::vector<HostUsage> usagePopoverHosts(const std::vector<std::string>& hosts,
                                         const std::map<std::string, HostStatus>& frames, const StaleTest& stale) {
    std::vector<HostUsage> out;
    for (const std::string& host : hosts) {
        const auto* usage = usageOf(frames, host);
        if (!usage || !*usage) {
            HostUsage only;
            only.id = host;
            out.push_back(only);
            continue;
        }
        HostUsage copy = **usage;
        if (stale(host) && copy.accounts) {
            for (UsageAccount& a : *copy.accounts) {
                if (!a.windows) continue;
                for (UsageWindow& w : *a.windows) w.freshness = "stale";
            }
        }
        out.push_back(std::move(copy));
    }
    return out;
}

namespace {

QString stamp(double seconds) {
    const QDateTime t = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(seconds)).toLocalTime();
    return QLocale().toString(t, QLocale::ShortFormat);
}

QString relative(double seconds, double now) {
    const double d = seconds - now;
    if (d < 60) return QStringLiteral("in less than a minute");
    if (d < 3600) return QStringLiteral("in ") + whole(d / 60) + QStringLiteral(" min");
    if (d < 86400) return QStringLiteral("in ") + whole(d / 3600) + QStringLiteral(" h");
    return QStringLiteral("in ") + whole(d / 86400) + QStringLiteral(" d");
}

}  // namespace

UsageWindowText usageWindowText(const UsageWindow& window, double now) {
    UsageWindowText out;
    out.name = QString::fromStdString(label(window));
    out.percent = currentPercent(window, now);
    out.figure = out.percent ? whole(*out.percent) + QStringLiteral("% used") : QStringLiteral("Unknown");
    const auto& r = window.reported_used_percent;
    const bool resetPassed = window.resets_at && *window.resets_at <= now;
    if (!out.percent && r && std::isfinite(*r) && *r >= 0 && *r <= 100) {
        out.lastReported =
            QStringLiteral("Last reported ") + whole(*r) + QStringLiteral("% · ") +
            (resetPassed ? QStringLiteral("reset passed; awaiting update") : QStringLiteral("stale snapshot"));
    }
    if (!window.resets_at) {
        out.resets = QStringLiteral("Reset unknown");
    } else {
        out.resets =
            (resetPassed ? QString()
                         : QStringLiteral("Resets ") + relative(*window.resets_at, now) + QStringLiteral(" ")) +
            stamp(*window.resets_at);
    }
    if (window.observed_at) out.observed = QStringLiteral("Observed ") + stamp(*window.observed_at);
    return out;
}

namespace {

class UsageBar : public QWidget {
public:
    UsageBar(double percent, QWidget* parent) : QWidget(parent), percent_(percent) {
        setFixedHeight(4);
        setAccessibleName(QStringLiteral("plan usage"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        fillRounded(p, QRectF(rect()), 2, tokenColor(P::TokenName::inset));
        const QRectF done(0, 0, width() * std::clamp(percent_, 0.0, 100.0) / 100.0, height());
        fillRounded(p, done, 2, tokenColor(percent_ >= 90 ? P::TokenName::warnFg : P::TokenName::accent));
    }

private:
    double percent_;
};

QWidget* text(const QString& s, TType style, P::TokenName color, QWidget* parent) {
    return new TText(s, style, color, 0, parent);
}

QWidget* windowRow(const UsageWindow& window, double now, QWidget* parent) {
    const UsageWindowText t = usageWindowText(window, now);
    auto* row = new QWidget(parent);
    auto* column = new QVBoxLayout(row);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* head = new QHBoxLayout;
    head->addWidget(text(t.name, TType::small, P::TokenName::text, row));
    head->addStretch(1);
    head->addWidget(text(t.figure, TType::small, P::TokenName::text, row));
    column->addLayout(head);
    if (t.percent) {
        auto* bar = new UsageBar(*t.percent, row);
        bar->setAccessibleName(t.name + QStringLiteral(" plan usage"));
        bar->setAccessibleDescription(whole(*t.percent) + QStringLiteral(" percent used"));
        column->addWidget(bar);
    } else if (t.lastReported) {
        column->addWidget(text(*t.lastReported, TType::caption, P::TokenName::text2, row));
    }
    column->addWidget(text(t.resets, TType::caption, P::TokenName::text2, row));
    if (t.observed) column->addWidget(text(*t.observed, TType::caption, P::TokenName::text3, row));
    return row;
}

QString grouped(std::int64_t n) { return QLocale().toString(static_cast<qlonglong>(n)); }

}  // namespace

// "Token spend by session": closed until opened, present even without units.
QWidget* tokenSpend(const HostUsage& h, bool open, QWidget* parent) {
    auto* rows = new QWidget;
    auto* box = new QVBoxLayout(rows);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(4);
    for (const UsageUnit& u : h.units.value_or(std::vector<UsageUnit>{})) {
        auto* row = new QHBoxLayout;
        auto* name = new TText(QString::fromStdString(u.unit.value_or("Unit") + " · " + u.runtime.value_or("Runtime")),
                               TType::small, P::TokenName::text2, 1, rows);
        row->addWidget(name, 1);
        row->addWidget(
            text(u.tokens ? grouped(*u.tokens) : QStringLiteral("Unknown"), TType::small, P::TokenName::text2, rows));
        box->addLayout(row);
    }
    auto* group = new TDisclosure(QStringLiteral("Token spend by session"), std::nullopt, open, rows, -1, parent);
    group->setObjectName(QStringLiteral("tokenSpend"));
    return group;
}

QWidget* usagePopoverContent(const std::vector<HostUsage>& hosts, double now, const std::vector<bool>& spendOpen) {
    auto* inner = new QWidget;
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(14);
    auto* head = new QVBoxLayout;
    head->setSpacing(2);
    head->addWidget(text(QStringLiteral("Usage"), TType::heading, P::TokenName::text, inner));
    head->addWidget(text(QStringLiteral("Local plan snapshots and tokens from retained Tolvane sessions."),
                         TType::caption, P::TokenName::text2, inner));
    column->addLayout(head);
    if (hosts.empty())
        column->addWidget(text(QStringLiteral("No usage data yet"), TType::body, P::TokenName::text2, inner));
    const QString unknownLimits = QStringLiteral("Plan limits unknown · no local limit snapshot");
    for (size_t i = 0; i < hosts.size(); ++i) {
        const HostUsage& h = hosts[i];
        auto* section = new QVBoxLayout;
        section->setSpacing(12);
        auto* title = new QHBoxLayout;
        title->addWidget(
            text(QString::fromStdString(h.id.value_or("Machine")), TType::heading, P::TokenName::text, inner));
        title->addStretch(1);
        QString tokens = h.tokens ? grouped(*h.tokens) + QStringLiteral(" tokens") : QStringLiteral("Tokens unknown");
        if (h.tokens && h.tokens_complete != true) tokens += QStringLiteral(" · partial");
        title->addWidget(text(tokens, TType::caption, P::TokenName::text2, inner));
        section->addLayout(title);
        if (!h.accounts || h.accounts->empty())
            section->addWidget(text(unknownLimits, TType::small, P::TokenName::text2, inner));
        for (const UsageAccount& a : h.accounts.value_or(std::vector<UsageAccount>{})) {
            section->addWidget(
                text(QString::fromStdString(a.runtime.value_or("Runtime") + " · " + a.plan.value_or("Plan unknown")),
                     TType::bodyMedium, P::TokenName::text, inner));
            section->addWidget(text(QString::fromStdString(a.account.value_or("Account unknown")), TType::caption,
                                    P::TokenName::text2, inner));
            if (!a.windows || a.windows->empty())
                section->addWidget(text(unknownLimits, TType::small, P::TokenName::text2, inner));
            for (const UsageWindow& w : a.windows.value_or(std::vector<UsageWindow>{}))
                section->addWidget(windowRow(w, now, inner));
        }
        section->addWidget(tokenSpend(h, i < spendOpen.size() && spendOpen[i], inner));
        section->addWidget(new SheetHairline(Qt::Horizontal, P::TokenName::border, inner));
        column->addLayout(section);
    }
    return inner;
}

QWidget* makeUsagePopover(const std::vector<HostUsage>& hosts, double now) {
    auto* scroll = new QScrollArea;
    scroll->setAccessibleName(QStringLiteral("Usage"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setFixedWidth(360);
    scroll->setMaximumHeight(520);
    scroll->setWidget(usagePopoverContent(hosts, now));
    return scroll;
}

QStringList usagePopoverTimeTexts(const std::vector<HostUsage>& hosts, double now) {
    QStringList out;
    for (const HostUsage& h : hosts) {
        for (const UsageAccount& a : h.accounts.value_or(std::vector<UsageAccount>{})) {
            for (const UsageWindow& w : a.windows.value_or(std::vector<UsageWindow>{})) {
                const UsageWindowText t = usageWindowText(w, now);
                out << t.figure << t.lastReported.value_or(QString()) << t.resets;
            }
        }
    }
    return out;
}

UsageIndicator::UsageIndicator(TolvaneStore& store, QWidget* parent) : QWidget(parent), store_(store) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(4);
    dot_ = new QWidget(this);
    dot_->setFixedSize(6, 6);
    dot_->setAccessibleName(QStringLiteral("Near plan limit"));
    button_ = new TButton(
        QStringLiteral("Usage · unknown"),
        TButton::Options{.kind = TButtonKind::quiet,
                         .size = TButtonSize::sm,
                         .key = Shortcuts::keyText(ShortcutID::usage),
                         .help = QStringLiteral("Plan limits and Tolvane token spend for each machine and account")},
        [this] { showPopover(); }, this);
    row->addWidget(dot_);
    row->addWidget(button_);
    row->addStretch(1);
    connect(&store_, &TolvaneStore::changed, this, [this](TolvaneStore::Field f) {
        if (f == TolvaneStore::Field::frames || f == TolvaneStore::Field::inventory ||
            f == TolvaneStore::Field::lastSeen || f == TolvaneStore::Field::healthTime) {
            refresh();
            refreshPopover();
        }
    });
    refresh();
}

void UsageIndicator::refresh() {
    const double now = store_.clock().now();
    auto figures = usageFigures(
        store_.hosts(), store_.frames(), [this](const std::string& h) { return store_.isStale(h); }, now);
    // The health tick and most frames leave the figures as they were: nothing to draw again.
    if (shown_ && figures == figures_) return;
    shown_ = true;
    figures_ = std::move(figures);
    button_->setLabel(figures_.label);
    dot_->setVisible(figures_.nearLimit);
    update();
}

std::vector<HostUsage> UsageIndicator::popoverHosts() const {
    return usagePopoverHosts(store_.hosts(), store_.frames(),
                             [this](const std::string& h) { return store_.isStale(h); });
}

void UsageIndicator::showPopover() {
    const double now = store_.clock().now();
    shownHosts_ = popoverHosts();
    shownTimes_ = usagePopoverTimeTexts(shownHosts_, now);
    if (!popover_) {
        popover_ = new TPopover(this, TPopoverEdge::top);
        connect(popover_, &TPopover::dismissed, this, [this] { ++timeline_; });
    }
    popover_->present(makeUsagePopover(shownHosts_, now));
    scheduleTick(++timeline_);
}

TPopover* UsageIndicator::popover() const { return popover_; }

bool UsageIndicator::popoverOpen() const { return popover_ && popover_->isVisible(); }

void UsageIndicator::scheduleTick(int timeline) {
    // The window rows' ages and reset times move on every minute while the popover is open.
    store_.clock().after(this, 60, [this, timeline] {
        if (timeline != timeline_ || !popoverOpen()) return;
        refreshPopover();
        scheduleTick(timeline);
    });
}

void UsageIndicator::refreshPopover() {
    if (!popoverOpen()) return;
    const double now = store_.clock().now();
    auto hosts = popoverHosts();
    auto times = usagePopoverTimeTexts(hosts, now);
    // Frames come every few seconds; the popover is rebuilt only when what it shows changed.
    if (hosts == shownHosts_ && times == shownTimes_) return;
    shownHosts_ = std::move(hosts);
    shownTimes_ = std::move(times);
    auto* scroll = qobject_cast<QScrollArea*>(popover_->content());
    if (!scroll) return;
    // Keep what the operator opened and where they scrolled to.
    std::vector<bool> open;
    if (scroll->widget()) {
        for (const TDisclosure* group :
             scroll->widget()->findChildren<TDisclosure*>(QStringLiteral("tokenSpend"), Qt::FindChildrenRecursively))
            open.push_back(group->isExpanded());
    }
    const int offset = scroll->verticalScrollBar()->value();
    scroll->setWidget(usagePopoverContent(shownHosts_, now, open));
    if (QLayout* l = scroll->widget()->layout()) l->activate();
    popover_->adjustSize();
    scroll->verticalScrollBar()->setValue(offset);
    ++rebuilds_;
}

void UsageIndicator::paintEvent(QPaintEvent*) {
    if (!figures_.nearLimit) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(tokenColor(P::TokenName::warnDot));
    p.drawEllipse(QRectF(dot_->geometry()));
}

}  // namespace tolvane

#include "moc_UsageIndicator.cpp"
