#pragma once

#include <QObject>
#include <QString>
#include <optional>
#include <string>

namespace tolvane {

// The application's badge: a count of what waits for the operator, "!" for a silent host.
class DockBadge {
public:
    virtual ~DockBadge() = default;
    virtual void setLabel(std::optional<std::string> label) = 0;
    // How many entries the Needs You page lists; told before each label.
    virtual void setListed(long long listed) { (void)listed; }
};

// The badge on Linux desktops: the launcher-entry signal (count, or urgent for "!") and a
// label the main window puts in its title.
class LauncherBadge final : public QObject, public DockBadge {
    Q_OBJECT
public:
    explicit LauncherBadge(QString desktopFile = QStringLiteral("tolvane.desktop"), QObject* parent = nullptr);

    void setLabel(std::optional<std::string> label) override;
    void setListed(long long listed) override;
    const std::optional<std::string>& label() const { return label_; }

    // `title` with the badge in front, "(3) Tolvane"; "(3 waiting) Tolvane" when the Needs You
    // page lists another number (it also lists decisions on the move).
    QString decorate(const QString& title) const;

Q_SIGNALS:
    void labelChanged();

private:
    QString desktopFile_;
    std::optional<std::string> label_;
    std::optional<long long> listed_;
};

}  // namespace tolvane
