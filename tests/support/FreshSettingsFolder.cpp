// Every run of a test area starts from an empty settings folder of its own,
// made before any test (or Qt) looks for it and removed when the run ends:
// whatever an interrupted or concurrent run left (a zoom, a theme, a window
// frame) is never read by the next one.

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

class FreshSettingsFolder {
public:
    FreshSettingsFolder() {
        std::error_code ec;
        std::filesystem::path base = std::filesystem::temp_directory_path(ec);
        if (ec) base = "/tmp";
        std::string name = (base / (std::string("tolvane-settings-") + program_invocation_short_name + "-XXXXXX"));
        if (!::mkdtemp(name.data())) return;
        folder_ = name;
        owner_ = ::getpid();
        ::setenv("XDG_CONFIG_HOME", folder_.c_str(), 1);
    }
    ~FreshSettingsFolder() {
        // A forked child that exits runs this too: only the run that made the folder removes it.
        if (folder_.empty() || ::getpid() != owner_) return;
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
    FreshSettingsFolder(const FreshSettingsFolder&) = delete;
    FreshSettingsFolder& operator=(const FreshSettingsFolder&) = delete;

private:
    std::string folder_;
    pid_t owner_ = 0;
};

const FreshSettingsFolder freshSettingsFolder;

}  // namespace
