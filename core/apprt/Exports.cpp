// The exported C functions: each catches everything it calls, so no exception
// reaches the host, and answers a failure with a neutral result.

#include <cstdlib>
#include <new>
#include <string_view>
#include <vector>

#include "apprt/EmbeddedApp.h"
#include "apprt/GlobalState.h"
#include "apprt/Guarded.h"
#include "apprt/Warmup.h"
#include "config/ConfigApi.h"
#include "os/Log.h"
#include "quorrel.h"

// The process environment block; quorrel_init hands it to initGlobalState, which copies the
// entries into strings of its own.
extern char** environ;

namespace {

namespace log = quorrel::log;
namespace api = quorrel::config::api;
using quorrel::apprt::EmbeddedApp;
using quorrel::apprt::guarded;
using quorrel::apprt::guardedVoid;
using quorrel::config::Config;

// Undoes the cast made in quorrel_config_new. Nothing checks the handle, so callers must rule out
// null before they dereference the result.
Config* asConfig(quorrel_config_t c) { return static_cast<Config*>(c); }

}  // namespace

extern "C" {

// Returns 0 on success and 1 on failure, whether the failure came back as an error value or as an
// exception caught by `guarded`.
int quorrel_init(size_t argc, char** argv) {
    return guarded(log::Scope::default_, "failed to initialize quorrel error=", 1, [&] {
        std::vector<std::string_view> args;
        // A null `argv` ends the loop at once whatever `argc` says, and null entries are skipped,
        // since a string_view cannot be built from a null pointer. The views borrow the host's
        // strings only until initGlobalState has copied them.
        for (size_t i = 0; i < argc && argv; ++i)
            if (argv[i]) args.emplace_back(argv[i]);
        auto r = quorrel::apprt::initGlobalState(args, environ);
        if (r) return 0;
        // Drops what the failed run had already filled in, such as the environment copy. The error
        // lives in `r`, not in the record, so it can still be logged afterwards.
        quorrel::apprt::globalState() = {};
        log::emit(log::Scope::default_, log::Level::error,
                  "failed to initialize quorrel error=", log::ErrorValue(r.error()));
        return 1;
    });
}

quorrel_config_t quorrel_config_new(void) {
    return guarded<quorrel_config_t>(log::Scope::config, "error allocating config err=", nullptr, [] {
        Config* c = api::configNew();
        // A null result raises no exception, so `guarded` would stay silent; logging here gives
        // the same text as a thrown bad_alloc.
        if (!c)
            log::emit(log::Scope::config, log::Level::error,
                      "error allocating config err=", log::ErrorValue(std::string_view("OutOfMemory")));
        return static_cast<quorrel_config_t>(c);
    });
}

void quorrel_config_load_file(quorrel_config_t config, const char* path) {
    if (!config || !path) return;
    guardedVoid(log::Scope::config,
                "error loading config err=", [&] { (void)api::configLoadFile(asConfig(config), path); });
}

void quorrel_config_finalize(quorrel_config_t config) {
    if (!config) return;
    guardedVoid(log::Scope::config,
                "error finalizing config err=", [&] { (void)api::configFinalize(asConfig(config)); });
}

uint32_t quorrel_config_diagnostics_count(quorrel_config_t config) {
    return config ? api::diagnosticsCount(asConfig(config)) : 0;
}

quorrel_diagnostic_s quorrel_config_get_diagnostic(quorrel_config_t config, uint32_t index) {
    // The message starts as an empty literal, so the host gets a readable string even for a null
    // config or an index without a diagnostic. It must not be freed by the host.
    quorrel_diagnostic_s d{""};
    if (config) {
        const char* m = api::diagnostic(asConfig(config), index);
        if (m) d.message = m;
    }
    return d;
}

void quorrel_config_free(quorrel_config_t config) {
    if (config) api::configFree(asConfig(config));
}

quorrel_app_t quorrel_app_new(const quorrel_runtime_callbacks_s* callbacks, quorrel_config_t config) {
    if (!callbacks || !config) return nullptr;
    return guarded<quorrel_app_t>(log::Scope::embedded_window, "error initializing app err=", nullptr, [&] {
        // Started before the app is created, so the threads are running even when creation fails
        // and the host gets null.
        quorrel::apprt::startWarmupThreads();
        auto app = EmbeddedApp::create(*callbacks, *asConfig(config));
        // Releasing the unique_ptr passes ownership to the host through the handle;
        // quorrel_app_free is where that object is deleted.
        return app ? app.release()->handle() : nullptr;
    });
}

void quorrel_app_free(quorrel_app_t app) {
    delete EmbeddedApp::from(app);
    // Counterpart of startWarmupThreads in quorrel_app_new; the wait comes after the app's
    // destructor has run.
    quorrel::apprt::waitForWarmupThreads();
}

void quorrel_app_tick(quorrel_app_t app) {
    if (!app) return;
    guardedVoid(log::Scope::embedded_window, "error app tick err=", [&] { EmbeddedApp::from(app)->tick(); });
}

void* quorrel_app_userdata(quorrel_app_t app) { return app ? EmbeddedApp::from(app)->callbacks().userdata : nullptr; }

void quorrel_app_set_color_scheme(quorrel_app_t app, quorrel_color_scheme_e scheme) {
    if (!app) return;
    guardedVoid(log::Scope::embedded_window,
                "error setting color scheme err=", [&] { EmbeddedApp::from(app)->setColorScheme(scheme); });
}

void quorrel_app_update_config(quorrel_app_t app, quorrel_config_t config) {
    if (!app || !config) return;
    guardedVoid(log::Scope::embedded_window,
                "error updating config err=", [&] { EmbeddedApp::from(app)->updateConfig(*asConfig(config)); });
}

quorrel_surface_config_s quorrel_surface_config_new(void) {
    quorrel_surface_config_s c{};
    // The other fields stay zero, but a scale is a factor, and 1.0 is the one that leaves sizes
    // unchanged.
    c.scale_factor = 1.0;
    return c;
}

// The struct arrives by value, so the host's own copy still holds the old pointer afterwards and
// must not be passed in again.
void quorrel_string_free(quorrel_string_s string) {
    // Strings handed out by the core come from malloc.
    if (string.ptr) std::free(const_cast<char*>(string.ptr));
}

void quorrel_inspector_metal_shutdown(void) {}

}  // extern "C"
