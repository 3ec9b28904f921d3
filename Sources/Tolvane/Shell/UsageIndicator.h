#pragma once

// The one-line plan-usage summary of the sidebar footer, and its popover with every host's
// windows, accounts and token spend.

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Tolvane/Model/HostStatus.h"
#include "Tolvane/Model/Usage.h"

namespace tolvane {

class TButton;
class TPopover;
class TolvaneStore;

struct UsageFigures {
    std::optional<double> headline;  // the highest trusted percent of any fresh window
    bool partial = false;            // some host, account or window told nothing usable
    QString label;                   // "Usage · 92% · partial", "Usage · unknown"
    bool nearLimit = false;          // headline at or above 90
    bool operator==(const UsageFigures&) const = default;
};

using StaleTest = std::function<bool(const std::string& host)>;

UsageFigures usageFigures(const std::vector<std::string>& hosts, const std::map<std::string, HostStatus>& frames,
                          const StaleTest& stale, double now);
// One entry per host; stale hosts' windows read as stale.
std::vector<HostUsage> usagePopoverHosts(const std::vector<std::string>& hosts,
                                         const std::map<std::string, HostStatus>& frames, const StaleTest& stale);
// Texts of one window row at a time.
struct UsageWindowText {
    QString name;
    QString figure;                 // "42% used" or "Unknown"
    std::optional<double> percent;  // for the bar
    std::optional<QString> lastReported;
    QString resets;
    std::optional<QString> observed;
};
UsageWindowText usageWindowText(const UsageWindow& window, double now);

class UsageIndicator : public QWidget {
    Q_OBJECT
public:
    explicit UsageIndicator(TolvaneStore& store, QWidget* parent = nullptr);
    const UsageFigures& figures() const { return figures_; }
    TButton* button() const { return button_; }
    void showPopover();
    bool popoverOpen() const;
    TPopover* popover() const;
    // Rebuilds the open popover when what it shows changed: new frames, or the minute that
    // moved its ages and reset times on. Runs on store changes and every 60 s while open.
    void refreshPopover();
    // How often the open popover's content was rebuilt.
    int popoverRebuilds() const { return rebuilds_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    std::vector<HostUsage> popoverHosts() const;
    void scheduleTick(int timeline);
    TolvaneStore& store_;
    UsageFigures figures_;
    bool shown_ = false;  // the figures were shown once
    TButton* button_;
    QWidget* dot_;
    QPointer<TPopover> popover_;
    std::vector<HostUsage> shownHosts_;
    QStringList shownTimes_;
    int timeline_ = 0;  // one per opening; a tick of an earlier one stops
    int rebuilds_ = 0;
};

// The popover's content over any list of hosts: a scroll area around usagePopoverContent.
QWidget* makeUsagePopover(const std::vector<HostUsage>& hosts, double now);
// The scrolled part; spendOpen[i] opens host i's token spend.
QWidget* usagePopoverContent(const std::vector<HostUsage>& hosts, double now, const std::vector<bool>& spendOpen = {});
// The texts of every window that move on with time alone.
QStringList usagePopoverTimeTexts(const std::vector<HostUsage>& hosts, double now);

}  // namespace tolvane
