/*
 * Exposes the static Config functions as free functions over a raw pointer, logging load and
 * finalize errors before passing them on. A record from configNew belongs to the caller until
 * configFree.
 */
#include "config/ConfigApi.h"

#include <new>

#include "os/Log.h"

namespace quorrel::config::api {

Config* configNew() {
    auto c = Config::makeDefault();
    if (!c) return nullptr;
    // nothrow turns a failed allocation of the record into nullptr instead of an exception.
    return new (std::nothrow) Config(std::move(*c));
}

// Deleting nullptr does nothing, so the result of a failed configNew may be passed too.
void configFree(Config* config) { delete config; }

Result configLoadFile(Config* config, const char* path) {
    auto r = Config::loadOptionalFile(*config, path);
    if (!r)
        log::emit(log::Scope::config, log::Level::error, "error loading config from file path=", path,
                  " err=", log::ErrorValue(r.error()));
    return r;
}

Result configFinalize(Config* config) {
    auto r = Config::finalize(*config);
    if (!r)
        log::emit(log::Scope::config, log::Level::error, "error finalizing config err=", log::ErrorValue(r.error()));
    return r;
}

std::uint32_t diagnosticsCount(const Config* config) { return static_cast<std::uint32_t>(config->_diagnostics.size()); }

const char* diagnostic(const Config* config, std::uint32_t index) { return config->_diagnostics.line(index).data(); }

}  // namespace quorrel::config::api
