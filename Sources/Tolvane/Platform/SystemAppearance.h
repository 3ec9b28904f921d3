#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QVariant>
#include <cstdint>
#include <optional>

class QDBusVariant;

namespace tolvane {

// The looks a window can be drawn in: light or dark, each in normal or high contrast.
enum class PlatformAppearance { aqua, darkAqua, highContrastAqua, highContrastDarkAqua };

// Best match of a look among dark and light; no look at all counts as light.
bool matchesDark(std::optional<PlatformAppearance> look);
// Best match among the two high-contrast looks and the two normal ones.
bool matchesHighContrast(std::optional<PlatformAppearance> look);
// The high-contrast variant of a look's side.
PlatformAppearance highContrastVariant(std::optional<PlatformAppearance> look);

// What the desktop says about light or dark and about increased contrast.
class SystemAppearance : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool prefersDark() const = 0;
    virtual bool increaseContrast() const = 0;

    // The desktop's settings as read through the XDG desktop portal.
    static SystemAppearance& shared();

Q_SIGNALS:
    void changed();
};

// A fixed answer, changed by hand: tests, previews, desktops without a portal.
class FixedSystemAppearance final : public SystemAppearance {
    Q_OBJECT
public:
    explicit FixedSystemAppearance(bool dark = false, bool contrast = false, QObject* parent = nullptr);

    bool prefersDark() const override { return dark_; }
    bool increaseContrast() const override { return contrast_; }
    void set(bool dark, bool contrast);

private:
    bool dark_;
    bool contrast_;
};

// The portal's "org.freedesktop.appearance" settings "color-scheme" (1 prefers dark) and
// "contrast" (1 is high), read once and then followed through its SettingChanged signal.
// Without a portal: light and normal contrast.
class PortalAppearance final : public SystemAppearance {
    Q_OBJECT
public:
    explicit PortalAppearance(QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);

    bool prefersDark() const override { return dark_; }
    bool increaseContrast() const override { return contrast_; }

    // A setting's value as the portal sends it (an unsigned number, possibly wrapped in
    // variants); anything else gives nothing.
    static std::optional<std::uint32_t> settingValue(const QVariant& value);

private Q_SLOTS:
    void settingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    std::optional<std::uint32_t> read(const QString& key);
    void take(const QString& key, std::optional<std::uint32_t> value);

    QDBusConnection bus_;
    bool dark_ = false;
    bool contrast_ = false;
};

}  // namespace tolvane
