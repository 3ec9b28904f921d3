#pragma once
// A host for surface tests: one app with a host-managed surface whose program is the
// test itself. Bytes the terminal sends to the program, actions, clipboard writes and
// close requests are recorded; waits are bounded and end on what they wait for.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "apprt/EmbeddedApp.h"
#include "apprt/EmbeddedSurface.h"
#include "quorrel.h"

namespace quorrel::apprt::testing {

// Key events as the host sends them.
inline quorrel_input_key_s keyOf(quorrel_input_action_e action, std::uint32_t keycode, const char* text,
                                 std::uint32_t unshifted, int mods) {
    return {action, quorrel_input_mods_e(mods), QUORREL_MODS_NONE, keycode, text, unshifted, false};
}
inline quorrel_input_key_s press(std::uint32_t keycode, const char* text, std::uint32_t unshifted, int mods = 0) {
    return keyOf(QUORREL_INPUT_PRESS, keycode, text, unshifted, mods);
}
inline quorrel_input_key_s release(std::uint32_t keycode, std::uint32_t unshifted, int mods = 0) {
    return keyOf(QUORREL_INPUT_RELEASE, keycode, nullptr, unshifted, mods);
}

struct HostAction {
    quorrel_target_s target;
    quorrel_action_tag_e tag;
    quorrel_action_u payload;
    std::string text;  // a title, pwd or needle, copied during the callback
};

struct SurfaceHost {
    std::mutex mutex;
    std::condition_variable changed;
    std::string received;  // what the terminal sent to the program (io thread)
    std::vector<HostAction> actions;
    std::vector<std::string> clipboard;  // text/plain of every write
    std::vector<bool> closeRequests;     // needs_confirm of each
    bool answer = false;                 // what the action callback reports
    std::atomic<int> wakeups{0};
    std::function<void(const HostAction&)> onAction;  // after the action is recorded

    quorrel_runtime_callbacks_s callbacks() {
        quorrel_runtime_callbacks_s cb{};
        cb.userdata = this;
        cb.wakeup = [](void* ud) {
            auto* h = static_cast<SurfaceHost*>(ud);
            ++h->wakeups;
            h->changed.notify_all();
        };
        cb.action = [](quorrel_app_t app, quorrel_target_s target, quorrel_action_s a) {
            auto* h = static_cast<SurfaceHost*>(quorrel_app_userdata(app));
            HostAction r{target, a.tag, a.action, {}};
            if (a.tag == QUORREL_ACTION_SET_TITLE || a.tag == QUORREL_ACTION_PWD ||
                a.tag == QUORREL_ACTION_START_SEARCH)
                r.text = a.action.set_title.title ? a.action.set_title.title : "";
            if (a.tag == QUORREL_ACTION_TMUX_QUESTION && a.action.tmux_question.holder)
                r.text.assign(a.action.tmux_question.holder, a.action.tmux_question.holder_len);
            h->actions.push_back(r);
            if (h->onAction) h->onAction(r);
            return h->answer;
        };
        cb.write_clipboard = [](void* ud, quorrel_clipboard_e, const quorrel_clipboard_content_s* c, size_t n, bool) {
            auto* h = static_cast<SurfaceHost*>(ud);
            for (size_t i = 0; i < n; ++i)
                if (std::string_view(c[i].mime) == "text/plain")
                    h->clipboard.emplace_back(reinterpret_cast<const char*>(c[i].data), c[i].len);
        };
        cb.close_surface = [](void* ud, bool confirm) {
            static_cast<SurfaceHost*>(ud)->closeRequests.push_back(confirm);
        };
        return cb;
    }

    // An app with this host's callbacks, and surface options that point at this host.
    quorrel_app_t newApp(const std::string& configText);
    quorrel_surface_config_s surfaceOptions() {
        quorrel_surface_config_s o = quorrel_surface_config_new();
        o.platform_tag = QUORREL_PLATFORM_MACOS;
        o.platform.view = this;
        o.userdata = this;
        return o;
    }

    std::vector<quorrel_action_tag_e> tags() const {
        std::vector<quorrel_action_tag_e> t;
        for (const auto& a : actions) t.push_back(a.tag);
        return t;
    }
    const HostAction* last(quorrel_action_tag_e tag) const {
        for (auto it = actions.rbegin(); it != actions.rend(); ++it)
            if (it->tag == tag) return &*it;
        return nullptr;
    }
};

// A configuration made from text; empty text gives the defaults.
inline quorrel_config_t configFromText(const std::string& text) {
    quorrel_config_t c = quorrel_config_new();
    if (!text.empty()) {
        char path[] = "/tmp/quorrel-surface-config-XXXXXX";
        const int fd = ::mkstemp(path);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(::write(fd, text.data(), text.size()), ssize_t(text.size()));
        ::close(fd);
        quorrel_config_load_file(c, path);
        ::unlink(path);
    }
    quorrel_config_finalize(c);
    EXPECT_EQ(quorrel_config_diagnostics_count(c), 0u) << quorrel_config_get_diagnostic(c, 0).message;
    return c;
}

inline quorrel_app_t SurfaceHost::newApp(const std::string& configText) {
    quorrel_config_t c = configFromText(configText);
    const auto cb = callbacks();
    quorrel_app_t app = quorrel_app_new(&cb, c);
    quorrel_config_free(c);
    return app;
}

struct SurfaceFixture {
    SurfaceHost host;
    quorrel_app_t app = nullptr;
    quorrel_surface_t surface = nullptr;

    explicit SurfaceFixture(const std::string& configText = "") {
        app = host.newApp(configText);
        quorrel_surface_config_s o = host.surfaceOptions();
        o.backend = QUORREL_SURFACE_IO_HOST_MANAGED;
        o.receive_buffer = [](void* ud, const std::uint8_t* bytes, size_t len) {
            auto* h = static_cast<SurfaceHost*>(ud);
            std::lock_guard lock(h->mutex);
            h->received.append(reinterpret_cast<const char*>(bytes), len);
            h->changed.notify_all();
        };
        surface = quorrel_surface_new(app, &o);
        EXPECT_NE(surface, nullptr);
    }
    ~SurfaceFixture() {
        if (surface) quorrel_surface_free(surface);
        quorrel_app_tick(app);
        quorrel_app_free(app);
    }

    EmbeddedSurface& core() { return *EmbeddedSurface::from(surface); }

    bool action(std::string_view text) { return quorrel_surface_binding_action(surface, text.data(), text.size()); }

    // Program output; fed from a thread of its own, as the host's feeding thread is
    // never the one that ticks.
    void feed(std::string_view bytes) {
        std::thread t([&] {
            quorrel_surface_write_buffer(surface, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        });
        t.join();
        quorrel_app_tick(app);
    }

    // Everything the terminal sent to the program since the last call: a marker
    // written last shows that everything before it has arrived.
    std::string takeSent() {
        static constexpr std::string_view marker = "\x01\x02end";
        queueMarker();
        std::unique_lock lock(host.mutex);
        host.changed.wait_for(lock, std::chrono::seconds(20),
                              [&] { return host.received.find(marker) != std::string::npos; });
        const auto at = host.received.find(marker);
        std::string out = at == std::string::npos ? "<timeout>" + host.received : host.received.substr(0, at);
        host.received.clear();
        return out;
    }

private:
    // Dropped like any write while the surface is read-only; it counts as no
    // key from the user.
    void queueMarker() { core().queuePointerWrite({reinterpret_cast<const std::uint8_t*>("\x01\x02end"), 5}); }
};

}  // namespace quorrel::apprt::testing
