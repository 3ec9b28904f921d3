/*
 * Keeps a dark flag and a contrast flag for the desktop's look and tells listeners when either
 * flips. The portal version asks for both settings over D-Bus when it is built, then listens for
 * changes; first answers and later signals both pass through settingValue(), which strips the
 * D-Bus wrapping, and take(), which turns the number into a flag. The fixed version has its flags
 * set directly. The free functions at the top sort a look that may be absent into dark or light
 * and high or normal contrast.
 */
#include "Tolvane/Platform/SystemAppearance.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusVariant>

namespace tolvane {

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");
const QString contrastKey = QStringLiteral("contrast");

// Long enough for a portal that has to be started, short enough not to stall start-up for long.
constexpr int portalTimeoutMs = 1500;

}  // namespace

// An empty optional equals no enumerator, so a missing look gives false without a check of its
// own.
bool matchesDark(std::optional<PlatformAppearance> look) {
    return look == PlatformAppearance::darkAqua || look == PlatformAppearance::highContrastDarkAqua;
}

bool matchesHighContrast(std::optional<PlatformAppearance> look) {
    return look == PlatformAppearance::highContrastAqua || look == PlatformAppearance::highContrastDarkAqua;
}

PlatformAppearance highContrastVariant(std::optional<PlatformAppearance> look) {
    return matchesDark(look) ? PlatformAppearance::highContrastDarkAqua : PlatformAppearance::highContrastAqua;
}

SystemAppearance& SystemAppearance::shared() {
    // Built on the first call, which blocks on the portal reads, and never deleted, so the
    // reference stays good until the process ends.
    static PortalAppearance* instance = new PortalAppearance();
    return *instance;
}

FixedSystemAppearance::FixedSystemAppearance(bool dark, bool contrast, QObject* parent)
    : SystemAppearance(parent), dark_(dark), contrast_(contrast) {}

void FixedSystemAppearance::set(bool dark, bool contrast) {
    if (dark == dark_ && contrast == contrast_) return;
    dark_ = dark;
    contrast_ = contrast;
    Q_EMIT changed();
}

PortalAppearance::PortalAppearance(QDBusConnection bus, QObject* parent) : SystemAppearance(parent), bus_(bus) {
    // Without a bus both flags keep their false defaults. The first values below are stored by
    // take() directly, so no signal is sent for them.
    if (!bus_.isConnected()) return;
    take(colorSchemeKey, read(colorSchemeKey));
    take(contrastKey, read(contrastKey));
    bus_.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
                 SLOT(settingChanged(QString, QString, QDBusVariant)));
}

std::optional<std::uint32_t> PortalAppearance::settingValue(const QVariant& value) {
    // Each pass removes one layer, four at most: a variant holding a variant holding 1 takes two
    // passes, and the third stops at the bare number.
    QVariant v = value;
    // Older portals answer Read with the value wrapped twice.
    for (int depth = 0; depth < 4; ++depth) {
        if (v.userType() == qMetaTypeId<QDBusVariant>()) {
            v = v.value<QDBusVariant>().variant();
        } else if (v.userType() == qMetaTypeId<QDBusArgument>()) {
            const QDBusArgument arg = v.value<QDBusArgument>();
            if (arg.currentType() != QDBusArgument::VariantType) return std::nullopt;
            v = qdbus_cast<QDBusVariant>(arg).variant();
        } else {
            break;
        }
    }
    switch (v.typeId()) {
    case QMetaType::UInt: return v.toUInt();
    case QMetaType::Int: {
        const int i = v.toInt();
        if (i < 0) return std::nullopt;
        return static_cast<std::uint32_t>(i);
    }
    default: return std::nullopt;
    }
}

std::optional<std::uint32_t> PortalAppearance::read(const QString& key) {
    for (const char* method : {"ReadOne", "Read"}) {
        QDBusMessage call =
            QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, QString::fromLatin1(method));
        call << appearanceGroup << key;
        // Blocks for up to 1.5 s. A timeout is not UnknownMethod, so it ends the read without
        // trying the second name.
        const QDBusMessage reply = bus_.call(call, QDBus::Block, portalTimeoutMs);
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
            return settingValue(reply.arguments().constFirst());
        }
        // Only an old portal without ReadOne is worth asking again.
        if (reply.errorName() != QLatin1String("org.freedesktop.DBus.Error.UnknownMethod")) return std::nullopt;
    }
    return std::nullopt;
}

void PortalAppearance::take(const QString& key, std::optional<std::uint32_t> value) {
    // No value, and any number but 1, turns the flag off, so a failed read counts as light or as
    // normal contrast.
    const bool on = value == 1u;
    if (key == colorSchemeKey) {
        dark_ = on;
    } else if (key == contrastKey) {
        contrast_ = on;
    }
}

void PortalAppearance::settingChanged(const QString& group, const QString& key, const QDBusVariant& value) {
    if (group != appearanceGroup || (key != colorSchemeKey && key != contrastKey)) return;
    // The old flags decide on the signal: color-scheme going from 0 to 2 leaves dark_ false and
    // stays quiet.
    const bool dark = dark_;
    const bool contrast = contrast_;
    take(key, settingValue(value.variant()));
    if (dark != dark_ || contrast != contrast_) Q_EMIT changed();
}

}  // namespace tolvane

#include "moc_SystemAppearance.cpp"
