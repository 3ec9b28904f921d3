/*
 * Turns opening at login on and off by writing or removing one desktop entry, whose path is
 * derived from the given environment and application id. The file itself is the only state:
 * enabled() looks just for its presence, and set() replaces the whole text each time it turns the
 * entry on.
 */
#include "Tolvane/Platform/LoginItem.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace tolvane::LoginItem {

namespace {

// An unset variable and an empty one look the same to the callers.
std::string value(const Environment& env, std::string_view name) {
    auto it = env.find(name);
    return it == env.end() ? std::string() : it->second;
}

}  // namespace

std::string folder(const Environment& env) {
    std::string config = value(env, "XDG_CONFIG_HOME");
    // Only an absolute path counts, as the base directory rules say.
    if (config.empty() || config.front() != '/') config = value(env, "HOME") + "/.config";
    return config + "/autostart";
}

std::string file(const Environment& env, const std::string& appID) { return folder(env) + "/" + appID + ".desktop"; }

// For example, a$b becomes "a\\$b" in the file, and one backslash becomes four.
std::string quoteExec(const std::string& argument) {
    // The quoting rules escape " ` $ and \ with a backslash; the key's string value then
    // escapes every backslash once more. A field code's "%" is doubled.
    std::string out = "\"";
    for (char c : argument) {
        if (c == '"' || c == '`' || c == '$') out += R"(\\)";
        if (c == '\\') out += R"(\\\)";
        if (c == '%') out += '%';
        out += c;
    }
    return out + "\"";
}

std::string entry(const std::string& executable) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Tolvane\n"
           "Comment=Supervisor for AI coding agents\n"
           "Exec=" +
           quoteExec(executable) +
           "\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

bool enabled(const Environment& env, const std::string& appID) {
    return QFile::exists(QString::fromStdString(file(env, appID)));
}

std::expected<void, std::string> set(const Environment& env, const std::string& appID, const std::string& executable,
                                     bool on) {
    const QString path = QString::fromStdString(file(env, appID));
    if (!on) {
        // Turning off an entry that does not exist counts as success.
        if (QFile::exists(path) && !QFile::remove(path)) return std::unexpected("Could not remove " + file(env, appID));
        return {};
    }
    // Creates missing parent folders too, and succeeds when the folder is already there.
    if (!QDir().mkpath(QString::fromStdString(folder(env)))) return std::unexpected("Could not create " + folder(env));
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) return std::unexpected(out.errorString().toStdString());
    const std::string text = entry(executable);
    // The result is not checked here because commit() fails after a write error, leaving any
    // earlier entry as it was.
    out.write(text.data(), qint64(text.size()));
    if (!out.commit()) return std::unexpected(out.errorString().toStdString());
    return {};
}

}  // namespace tolvane::LoginItem
