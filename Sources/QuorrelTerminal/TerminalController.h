// The owner of one core app: its configuration (base text, settings and the theme side of the
// colour scheme, loaded from a private managed file), the host callbacks and the wake-ups.
#pragma once

#include <QObject>
#include <atomic>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QuorrelTerminal/TerminalConfiguration.h"
#include "QuorrelTerminal/TerminalSurfaceOptions.h"
#include "quorrel.h"

namespace quorrel::view {

class TerminalCallbackBridge;

class TerminalController : public QObject {
    Q_OBJECT
public:
    // Where the base configuration comes from.
    struct ConfigSource {
        enum class Kind { none, file, generated };
        Kind kind = Kind::none;
        std::string text;  // the path of `file`, the contents of `generated`
        static ConfigSource file(std::string path) { return {Kind::file, std::move(path)}; }
        static ConfigSource generated(std::string contents) { return {Kind::generated, std::move(contents)}; }
        static ConfigSource none() { return {}; }
        bool operator==(const ConfigSource&) const = default;
    };
    struct WakeupObserver {
        std::function<bool()> shouldProcess;
        std::function<void()> onWakeup;
    };
    using WillChange = std::function<void()>;

    TerminalController(ConfigSource source, TerminalTheme theme, TerminalConfiguration configuration,
                       QObject* parent = nullptr);
    // The default settings under the default theme.
    explicit TerminalController(QObject* parent = nullptr);
    // The default settings changed by `configure`, as the base.
    TerminalController(TerminalTheme theme, const std::function<void(TerminalConfiguration::Builder&)>& configure,
                       QObject* parent = nullptr);
    ~TerminalController() override;

    static const std::string& defaultRenderedConfig();
    // The private folder of managed files: $XDG_RUNTIME_DIR/<app>, else a per-user folder in
    // the temporary directory; mode 0700, checked before use.
    static std::filesystem::path managedConfigDirectory();

    quorrel_app_t app() const { return app_; }
    const QString& lastIssue() const { return lastIssue_; }
    const TerminalConfiguration& terminalConfiguration() const { return configuration_; }
    const TerminalTheme& theme() const { return theme_; }
    TerminalColorScheme effectiveColorScheme() const { return scheme_; }
    const ConfigSource& currentConfigSource() const { return configSource_; }
    const std::string& renderedConfig() const { return renderedConfig_; }
    const std::optional<std::filesystem::path>& managedConfigPath() const { return managedPath_; }

    bool setColorScheme(TerminalColorScheme scheme, const WillChange& willChange = {});
    bool setTheme(TerminalTheme theme, const WillChange& willChange = {});
    bool setTerminalConfiguration(TerminalConfiguration configuration, const WillChange& willChange = {});
    bool reconfigure();
    bool updateConfigSource(ConfigSource source);

    // A new surface whose userdata is `bridge`; null when the core refuses it.
    quorrel_surface_t createSurface(TerminalCallbackBridge& bridge, const TerminalSurfaceOptions& options,
                                    const std::function<void(quorrel_surface_config_s&)>& setup);
    void remove(TerminalCallbackBridge& bridge);
    std::size_t retainedBridgeCount() const { return bridges_.size(); }

    void addWakeupObserver(const void* id, WakeupObserver observer) { observers_[id] = std::move(observer); }
    void removeWakeupObserver(const void* id) { observers_.erase(id); }
    // Any thread: queues one turn (handleWakeup) on the main thread, however many wake-ups
    // come before it runs.
    void requestTurn();
    // Runs on the main thread after a core wake-up.
    void handleWakeup();
    void tick();

private:
    struct Prepared {
        quorrel_config_t raw = nullptr;
        std::optional<std::filesystem::path> managedPath;
        std::string contents;
    };
    struct Resolved {
        ConfigSource source;
        std::string contents;
    };
    using Preparation = std::expected<Prepared, QString>;

    static Preparation prepare(const ConfigSource& source);
    static std::expected<std::filesystem::path, QString> writeManagedConfig(const std::string& contents);
    void applyInitialConfig(const ConfigSource& source);
    void adopt(const Prepared& prepared, const ConfigSource& source);
    void applyToRuntime(const Prepared& prepared, const ConfigSource& source);
    Resolved resolve(const TerminalTheme& theme, const TerminalConfiguration& configuration,
                     TerminalColorScheme scheme) const;
    bool change(const Resolved& resolved, const WillChange& willChange, const std::function<void()>& store);
    void recordIssue(const QString& issue);
    void createApp();
    bool runDirect(const std::vector<std::string>& argv);

    quorrel_app_t app_ = nullptr;
    quorrel_config_t config_ = nullptr;
    std::vector<TerminalCallbackBridge*> bridges_;
    ConfigSource configSource_;
    std::optional<std::filesystem::path> managedPath_;
    std::string renderedConfig_;
    QString lastIssue_;
    std::map<const void*, WakeupObserver> observers_;
    std::atomic<bool> turnQueued_{false};
    ConfigSource baseSource_;
    std::string baseTemplate_;
    TerminalConfiguration configuration_;
    TerminalTheme theme_;
    TerminalColorScheme scheme_ = TerminalColorScheme::light;
};

}  // namespace quorrel::view
