#pragma once
// Helpers shared by the configuration tests: a fresh record, files in a
// private temporary directory, and a swap of the process-wide state.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "config/Config.h"
#include "config/GlobalState.h"
#include "config/Loader.h"

namespace quorrel::config::testing {

inline Result set(Config& c, std::string_view key, OptText value) { return Config::parseIntoField(c, key, value); }

inline Result args(Config& c, std::vector<std::string_view> list) { return Config::parseArgs(c, list); }

inline Config fresh() {
    auto c = Config::makeDefault();
    EXPECT_TRUE(c.has_value());
    return std::move(*c);
}

inline std::vector<std::string> diagnostics(const Config& c) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < c._diagnostics.size(); ++i) out.emplace_back(c._diagnostics.line(i));
    return out;
}

// A private directory removed again at the end of the test.
class TempDir {
public:
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "quorrel-config-XXXXXX").string();
        char* made = ::mkdtemp(tmpl.data());
        EXPECT_NE(made, nullptr);
        path_ = std::filesystem::canonical(tmpl);
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    const std::filesystem::path& path() const { return path_; }
    std::string write(const std::string& name, const std::string& content) const {
        const auto p = path_ / name;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << content;
        return p.string();
    }

private:
    std::filesystem::path path_;
};

// Replaces the process-wide state for one test.
class GlobalStateScope {
public:
    explicit GlobalStateScope(GlobalState state = {}) : saved_(std::move(globalState())) {
        globalState() = std::move(state);
    }
    ~GlobalStateScope() { globalState() = std::move(saved_); }
    GlobalState& state() { return globalState(); }

private:
    GlobalState saved_;
};

// Sets an environment variable for one test.
class EnvScope {
public:
    EnvScope(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) ::setenv(name, value, 1);
        else ::unsetenv(name);
    }
    ~EnvScope() {
        if (old_) ::setenv(name_.c_str(), old_->c_str(), 1);
        else ::unsetenv(name_.c_str());
    }

private:
    std::string name_;
    std::optional<std::string> old_;
};

}  // namespace quorrel::config::testing
