/*
 * Publishes a badge label to the desktop launcher as a D-Bus signal and offers the same label as a
 * title prefix. setLabel ignores an unchanged label, otherwise stores it, broadcasts the launcher
 * properties and emits labelChanged last, so listeners that call decorate see the new label.
 */
#include "Tolvane/Store/DockBadge.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>

namespace tolvane {

LauncherBadge::LauncherBadge(QString desktopFile, QObject* parent)
    : QObject(parent), desktopFile_(std::move(desktopFile)) {}

void LauncherBadge::setLabel(std::optional<std::string> label) {
    if (label_ == label) return;
    label_ = std::move(label);
    QVariantMap properties;
    bool counted = false;
    // Whether the label parses as a number selects the display: "3" gives a visible count of 3,
    // "!" gives urgent with the count hidden, and no label turns both off.
    const qint64 count = label_ ? QString::fromStdString(*label_).toLongLong(&counted) : 0;
    properties.insert(QStringLiteral("count"), counted ? count : 0);
    properties.insert(QStringLiteral("count-visible"), counted);
    properties.insert(QStringLiteral("urgent"), label_.has_value() && !counted);
    QDBusMessage signal =
        QDBusMessage::createSignal(QStringLiteral("/local/tolvane/badge"),
                                   QStringLiteral("com.canonical.Unity.LauncherEntry"), QStringLiteral("Update"));
    signal << QStringLiteral("application://") + desktopFile_ << properties;
    auto bus = QDBusConnection::sessionBus();
    // Without a session bus just the broadcast is skipped; labelChanged still follows, so the
    // title can show the badge.
    if (bus.isConnected()) bus.send(signal);
    Q_EMIT labelChanged();
}

QString LauncherBadge::decorate(const QString& title) const {
    if (!label_) return title;
    return QStringLiteral("(") + QString::fromStdString(*label_) + QStringLiteral(") ") + title;
}

}  // namespace tolvane

#include "moc_DockBadge.cpp"
