#include "QuorrelTerminal/TerminalController.h"

#include <unistd.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMetaObject>
#include <QMimeData>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "QuorrelTerminal/TerminalCallbackBridge.h"
#include "QuorrelTerminal/TerminalPasteboardContent.h"

namespace quorrel::view {

namespace {

bool initialiseCore() {
    static const bool ok = quorrel_init(0, nullptr) == 0;
    return ok;
}

TerminalCallbackBridge* bridgeOf(void* userdata) { return static_cast<TerminalCallbackBridge*>(userdata); }

// A configuration from text; the diagnostics are joined into `issue`.
quorrel_config_t configFromText(const std::string& text, QString& issue) {
    quorrel_config_t c = quorrel_config_new();
    if (!text.empty()) {
        // The loader reads files only: the text goes through a private temporary file.
        char name[] = "/tmp/quorrel-config-XXXXXX";
        const int fd = ::mkstemp(name);
        if (fd >= 0) {
            const auto written = ::write(fd, text.data(), text.size());
            ::close(fd);
            if (written == static_cast<ssize_t>(text.size())) quorrel_config_load_file(c, name);
            ::unlink(name);
        }
    }
    quorrel_config_finalize(c);
    issue.clear();
    for (std::uint32_t i = 0; i < quorrel_config_diagnostics_count(c); ++i) {
        if (!issue.isEmpty()) issue += QLatin1Char('\n');
        issue += QString::fromUtf8(quorrel_config_get_diagnostic(c, i).message);
    }
    return c;
}

}  // namespace

quorrel_runtime_callbacks_s TerminalController::callbacks(TerminalController* self) {
    quorrel_runtime_callbacks_s cb{};
    cb.userdata = self;
    cb.wakeup = [](void* ud) {
        auto* c = static_cast<TerminalController*>(ud);
        if (c->wakeupQueued_.exchange(true)) return;
        QMetaObject::invokeMethod(
            c, [c] { c->handleWakeup(); }, Qt::QueuedConnection);
    };
    cb.action = [](quorrel_app_t, quorrel_target_s target, quorrel_action_s action) {
        if (target.tag != QUORREL_TARGET_SURFACE || !target.target.surface) return false;
        auto* bridge = bridgeOf(quorrel_surface_userdata(target.target.surface));
        return bridge && bridge->perform(action);
    };
    cb.read_clipboard = [](void* ud, quorrel_clipboard_e clipboard, void* state, const char* const*, size_t, bool) {
        auto* bridge = bridgeOf(ud);
        if (!bridge || !bridge->rawSurface || clipboard != QUORREL_CLIPBOARD_STANDARD)
            return QUORREL_CLIPBOARD_READ_UNSUPPORTED;
        const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
        const std::optional<QString> paste = mime ? pasteText(*mime) : std::nullopt;
        if (!paste) return QUORREL_CLIPBOARD_READ_EMPTY;
        const QByteArray text = paste->toUtf8();
        quorrel_clipboard_content_s content{"text/plain", reinterpret_cast<const uint8_t*>(text.constData()),
                                            static_cast<size_t>(text.size())};
        quorrel_clipboard_complete_s complete{};
        complete.contents = &content;
        complete.contents_len = 1;
        quorrel_surface_complete_clipboard_request(bridge->rawSurface, &complete, state);
        return QUORREL_CLIPBOARD_READ_COMPLETED;
    };
    cb.write_clipboard = [](void*, quorrel_clipboard_e clipboard, const quorrel_clipboard_content_s* contents,
                            size_t len, bool) {
        if (clipboard != QUORREL_CLIPBOARD_STANDARD || !contents) return;
        for (size_t i = 0; i < len; ++i)
            if (contents[i].mime && std::string_view(contents[i].mime) == "text/plain") {
                QGuiApplication::clipboard()->setText(QString::fromUtf8(reinterpret_cast<const char*>(contents[i].data),
                                                                        static_cast<qsizetype>(contents[i].len)));
                return;
            }
    };
    cb.close_surface = [](void* ud, bool needsConfirm) {
        auto* bridge = bridgeOf(ud);
        if (bridge && bridge->onClose) bridge->onClose(needsConfirm);
    };
    return cb;
}

TerminalController::TerminalController(const std::string& configText, QObject* parent)
    : QObject(parent), configText_(configText) {
    if (!initialiseCore()) {
        lastIssue_ = QStringLiteral("the terminal core could not be initialised");
        return;
    }
    quorrel_config_t config = configFromText(configText, lastIssue_);
    const auto cb = callbacks(this);
    app_ = quorrel_app_new(&cb, config);
    quorrel_config_free(config);
}

TerminalController::~TerminalController() {
    if (app_) quorrel_app_free(app_);
}

quorrel_surface_t TerminalController::createSurface(TerminalCallbackBridge& bridge,
                                                    const TerminalSurfaceOptions& options,
                                                    const std::function<void(quorrel_surface_config_s&)>& setup) {
    if (!app_) return nullptr;
    if (!options.argv.empty()) {
        // The core splits a direct command at spaces; refuse what it would split wrongly rather
        // than hand the words to a shell.
        std::string line;
        for (const auto& arg : options.argv) {
            if (arg.empty() || arg.find_first_of(" \t\r\n") != std::string::npos) {
                lastIssue_ = QStringLiteral("the command has an argument the terminal cannot pass: %1")
                                 .arg(QString::fromStdString(arg));
                return nullptr;
            }
            line += (line.empty() ? "" : " ") + arg;
        }
        QString issue;
        quorrel_config_t config = configFromText(configText_ + "\ncommand = direct:" + line + "\n", issue);
        quorrel_app_update_config(app_, config);
        quorrel_config_free(config);
    }
    quorrel_surface_config_s c = quorrel_surface_config_new();
    c.userdata = &bridge;
    c.backend = QUORREL_SURFACE_IO_EXEC;
    c.font_size = options.fontSize.value_or(0.0f);
    c.working_directory = options.workingDirectory ? options.workingDirectory->c_str() : nullptr;
    std::vector<quorrel_env_var_s> env;
    for (const auto& [k, v] : options.environment) env.push_back({k.c_str(), v.c_str()});
    c.env_vars = env.empty() ? nullptr : env.data();
    c.env_var_count = env.size();
    c.wait_after_command = options.waitAfterCommand;
    c.context = QUORREL_SURFACE_CONTEXT_WINDOW;
    if (setup) setup(c);
    return quorrel_surface_new(app_, &c);
}

void TerminalController::remove(TerminalCallbackBridge& bridge) { bridge.rawSurface = nullptr; }

void TerminalController::handleWakeup() {
    wakeupQueued_ = false;
    if (!app_) return;
    bool wanted = false;
    for (auto& [id, o] : observers_) wanted = wanted || (o.shouldProcess && o.shouldProcess());
    if (!wanted) return;
    quorrel_app_tick(app_);
    // An observer's action may remove observers: walk a copy.
    auto observers = observers_;
    for (auto& [id, o] : observers)
        if (o.onWakeup) o.onWakeup();
}

}  // namespace quorrel::view
