/*
 * Reads the self-test's reply into typed steps and formats a step's time. A required member that
 * is missing or of the wrong type rejects the whole reply, while an optional one is just left
 * unset.
 */
#include "Tolvane/Model/SelfTestResult.h"

#include <cmath>
#include <cstdint>

namespace tolvane {

std::optional<SelfTestResult> SelfTestResult::decode(const JSONValue& data) {
    const JSONValue* steps = data.member("steps");
    // An empty array passes and gives a result with no steps, which differs from no result.
    if (!steps || !steps->asArray()) return std::nullopt;
    SelfTestResult result;
    for (const JSONValue& element : *steps->asArray()) {
        const JSONValue* name = element.member("name");
        const JSONValue* ok = element.member("ok");
        if (!name || !name->asString() || !ok || !ok->asBool()) return std::nullopt;
        Step step{*name->asString(), *ok->asBool(), std::nullopt, std::nullopt};
        if (const JSONValue* ms = element.member("ms"); ms && ms->asNumber()) step.ms = *ms->asNumber();
        if (const JSONValue* detail = element.member("detail"); detail && detail->asString())
            step.detail = *detail->asString();
        result.steps.push_back(std::move(step));
    }
    return result;
}

std::optional<std::string> SelfTestResult::duration(std::optional<double> ms) {
    // Converting a value outside the 64-bit range is undefined: such a duration is not shown.
    if (!ms || !std::isfinite(*ms) || std::fabs(*ms) >= 9.2e18) return std::nullopt;
    // The cast drops the fraction, so 0.7 reads "0 ms".
    return std::to_string(static_cast<std::int64_t>(*ms)) + " ms";
}

}  // namespace tolvane
