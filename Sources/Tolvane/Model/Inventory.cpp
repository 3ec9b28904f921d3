/*
 * Ranks checks by urgency and picks one host's report out of a reply that covers several hosts.
 * Sorting reduces each check to a lower-case grade and then to a number, while the report lookup
 * descends two object levels before decoding.
 */
#include "Tolvane/Model/Inventory.h"

#include <utf8proc.h>

#include <algorithm>

namespace tolvane {

namespace {

std::string lowercased(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        utf8proc_int32_t cp = 0;
        const auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + i),
                                        static_cast<utf8proc_ssize_t>(text.size() - i), &cp);
        if (n <= 0) {  // not UTF-8: keep the byte as it is
            out.push_back(text[i++]);
            continue;
        }
        // A code point takes at most four bytes in UTF-8. Its lower-case form may differ in
        // length, so the input advances by n, not by written.
        utf8proc_uint8_t buffer[4];
        const auto written = utf8proc_encode_char(utf8proc_tolower(cp), buffer);
        out.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(written));
        i += static_cast<size_t>(n);
    }
    return out;
}

}  // namespace

std::string grade(const Check& check) {
    return lowercased(check.level ? *check.level : check.status ? *check.status : gradeInfo);
}

int gradeRank(std::string_view grade) {
    if (grade == gradeFail) return 0;
    if (grade == gradeWait) return 1;
    if (grade == gradeWarn) return 2;
    // Pass ranks behind the fallback 3, so an unrecognised grade sorts together with info and
    // ahead of the passes.
    if (grade == gradePass) return 4;
    return 3;
}

std::vector<Check> sortedByGrade(std::vector<Check> checks) {
    std::stable_sort(checks.begin(), checks.end(),
                     [](const Check& a, const Check& b) { return gradeRank(grade(a)) < gradeRank(grade(b)); });
    return checks;
}

std::optional<CheckReport> hostCheckReport(const JSONValue& data, std::string_view hostID) {
    const JSONValue* hosts = data.member("hosts");
    if (!hosts) return std::nullopt;
    const JSONValue* report = hosts->member(hostID);
    if (!report) return std::nullopt;
    return report->decode<CheckReport>();
}

}  // namespace tolvane
