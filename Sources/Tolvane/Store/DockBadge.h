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
};

// The badge on Linux desktops: the launcher-entry signal (count, or urgent for "!") and a
// label the main window puts in its title.
class LauncherBadge final : public QObject, public DockBadge {
    Q_OBJECT
public:
    explicit LauncherBadge(QString desktopFile = QStringLiteral("tolvane.desktop"), QObject* parent = nullptr);

    void setLabel(std::optional<std::string> label) override;
    const std::optional<std::string>& label() const { return label_; }

    // `title` with the badge in front, "(3) Tolvane": the badge's own label, so the title changes
    // only when the badge does.
    QString decorate(const QString& title) const;

Q_SIGNALS:
    void labelChanged();

private:
    QString desktopFile_;
    std::optional<std::string> label_;
};

}  // namespace tolvane
