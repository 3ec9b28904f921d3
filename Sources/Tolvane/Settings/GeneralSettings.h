#pragma once

// The General settings pane: the backend tool (path, version, reinstall, path override),
// open at login, tmux hosting, hold-to-quit, notifications, the self-test and the files setup
// wrote outside the backend home.

#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "Tolvane/Model/HostHealth.h"
#include "Tolvane/Setup/SetupModel.h"

class QVBoxLayout;

namespace tolvane {

class Preferences;
class TButton;
class TField;
class TSwitch;
class TolvaneStore;

struct GeneralPlatform {
    SetupPlatform setup = SetupPlatform::system();
    std::function<bool()> loginAllowed;
    std::function<bool()> loginEnabled;
    std::function<std::expected<void, std::string>(bool on)> setLogin;
    std::function<void()> openNotificationSettings;

    static GeneralPlatform system();
};

class GeneralSettings : public QWidget {
    Q_OBJECT
public:
    GeneralSettings(TolvaneStore& store, Preferences& defaults, GeneralPlatform platform = GeneralPlatform::system(),
                    QWidget* parent = nullptr);

    // The local host's tmux server from its latest frame.
    static std::optional<TmuxServer> localServer(const TolvaneStore& store);
    static QString tmuxStatus(const std::optional<TmuxServer>& server, bool feedUp);

    QCoro::Task<void> reinstall();
    QCoro::Task<void> apply();
    void setLogin(bool on);
    void setHosted(bool on);

    bool login() const { return login_; }
    bool reinstalling() const { return reinstalling_; }
    TSwitch* loginSwitch() const { return loginSwitch_; }
    TSwitch* holdSwitch() const { return holdSwitch_; }
    TSwitch* tmuxSwitch() const { return tmuxSwitch_; }
    TField* overrideField() const { return override_; }
    void setAdvanced(bool on);

private:
    static QCoro::Task<void> reinstallTask(QPointer<GeneralSettings> self, TolvaneStore& store);
    // Builds the pane anew when what it shows changed, and the keys stay on the control they
    // were on: a frame that changes nothing here leaves every control, and the focus, in place.
    void rebuild();
    void scheduleRebuild();
    // A rebuild even when nothing it reads changed: a switch the user moved snaps back to what
    // the system holds.
    void scheduleSnapBack();
    // Everything the pane shows, as one text: equal texts draw the same pane.
    std::string shownKey() const;
    bool canHost() const;

    TolvaneStore& store_;
    Preferences& defaults_;
    GeneralPlatform platform_;
    bool login_ = false;
    bool advanced_ = false;
    bool reinstalling_ = false;
    bool rebuildQueued_ = false;
    std::optional<std::string> shown_;
    QVBoxLayout* column_ = nullptr;
    QWidget* body_ = nullptr;
    QWidget* selfTest_ = nullptr;
    TSwitch* loginSwitch_ = nullptr;
    TSwitch* holdSwitch_ = nullptr;
    TSwitch* tmuxSwitch_ = nullptr;
    TField* override_ = nullptr;
};

}  // namespace tolvane
