#pragma once
// A copy of environment variables: name to value, names compared exactly.
// Operations that read the environment take one of these rather than the
// process environment, so callers (and tests) decide what they see.

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace quorrel {

class EnvMap {
public:
    // From entries "NAME=value": the name is the text before the first "=".
    static EnvMap fromProcess();

    // The value (an empty one included), or nothing when the name is absent.
    std::optional<std::string_view> get(std::string_view name) const;
    void put(std::string name, std::string value);
    void remove(std::string_view name);

    // Calls `f(name, value)` for every entry.
    template <class F>
    void forEach(F&& f) const {
        for (const auto& [name, value] : vars_) f(std::string_view(name), std::string_view(value));
    }

private:
    std::map<std::string, std::string, std::less<>> vars_;
};

}  // namespace quorrel
