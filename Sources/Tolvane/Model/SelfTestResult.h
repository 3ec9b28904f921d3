#pragma once

// The data of `tour --runtime stub`: the self-test's steps. Strict where the steps are
// required: a missing list, or a step without its name or outcome, reads as no result.

#include <optional>
#include <string>
#include <vector>

#include "Tolvane/Model/JSONValue.h"

namespace tolvane {

struct SelfTestResult {
    struct Step {
        std::string name;
        bool ok = false;
        std::optional<double> ms;
        std::optional<std::string> detail;
        bool operator==(const Step&) const = default;
    };
    std::vector<Step> steps;
    bool operator==(const SelfTestResult&) const = default;

    static std::optional<SelfTestResult> decode(const JSONValue& data);
    // "41 ms" for 41.9; nothing for a value that is not finite or beyond a 64-bit count.
    static std::optional<std::string> duration(std::optional<double> ms);
};

}  // namespace tolvane
