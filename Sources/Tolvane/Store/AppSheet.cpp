/*
 * Builds the values that describe a modal sheet and turns each into a text identity. Every sheet
 * starts in a factory that fixes its kind and fills just the payload members that kind uses; id
 * later reads those same members back. The factories and the switch in id therefore have to agree
 * on which optionals are set.
 */
#include "Tolvane/Store/AppSheet.h"

#include <array>
#include <string_view>

namespace tolvane {

namespace {

// Indexed by the numeric value of Kind, so the order here must follow the enum exactly. A kind
// inserted in the middle needs its name at the same position.
constexpr std::array<std::string_view, 15> kindNames = {
    "removeHost", "permissions", "permissionUndo", "models", "hostHealth", "move",      "evacuate",      "details",
    "checks",     "send",        "rename",         "adopt",  "addHost",    "shortcuts", "historySearch",
};

// A payload value as JSON text: quoting keeps values apart whatever they contain.
std::string quoted(const std::string& text) { return dumpJSON(nlohmann::json(text)); }

template <class T>
std::string encoded(const T& value) {
    // A value without JSON text is shown as "?", so an identity can still be formed.
    auto text = toJSONText(value);
    return text ? *text : std::string("?");
}

}  // namespace

// text_ carries the leading string of the payload: a host for most kinds, the move id for details.
AppSheet AppSheet::withHost(Kind kind, std::string host) {
    AppSheet sheet(kind);
    sheet.text_ = std::move(host);
    return sheet;
}

AppSheet AppSheet::withUnit(Kind kind, std::string host, Unit unit) {
    AppSheet sheet = withHost(kind, std::move(host));
    sheet.unit_ = std::move(unit);
    return sheet;
}

AppSheet AppSheet::permissionUndo(std::string host, std::string mode) {
    AppSheet sheet = withHost(Kind::permissionUndo, std::move(host));
    sheet.mode_ = std::move(mode);
    return sheet;
}

AppSheet AppSheet::move(PendingMove move) {
    AppSheet sheet(Kind::move);
    sheet.move_ = std::move(move);
    return sheet;
}

AppSheet AppSheet::checks(std::vector<Check> checks) {
    AppSheet sheet(Kind::checks);
    sheet.checks_ = std::move(checks);
    return sheet;
}

AppSheet AppSheet::adopt(std::string host, OtherPane pane) {
    AppSheet sheet = withHost(Kind::adopt, std::move(host));
    sheet.pane_ = std::move(pane);
    return sheet;
}

// The optionals are dereferenced without a test, relying on the factories: models, send and rename
// set unit_, move sets move_, and adopt sets pane_.
std::string AppSheet::id() const {
    std::string out(kindNames[static_cast<size_t>(kind_)]);
    std::vector<std::string> parts;
    switch (kind_) {
    case Kind::removeHost:
    case Kind::permissions:
    case Kind::hostHealth:
    case Kind::evacuate:
    case Kind::details: parts.push_back(quoted(text_)); break;
    case Kind::permissionUndo:
        parts.push_back(quoted(text_));
        parts.push_back(quoted(mode_.value_or("")));
        break;
    case Kind::models:
    case Kind::send:
    case Kind::rename:
        parts.push_back(quoted(text_));
        parts.push_back(encoded(*unit_));
        break;
    case Kind::move:
        parts.push_back(quoted(move_->source.host));
        parts.push_back(quoted(move_->source.name));
        parts.push_back(quoted(move_->to));
        break;
    case Kind::checks:
        // Each check is a part of its own, so both their order and their number affect the
        // identity; an empty list gives "checks()".
        for (const auto& check : checks_) parts.push_back(encoded(check));
        break;
    case Kind::adopt:
        parts.push_back(quoted(text_));
        parts.push_back(encoded(*pane_));
        break;
    case Kind::addHost:
    case Kind::shortcuts:
    // Kinds without a payload are identified by the bare name, with no parentheses.
    case Kind::historySearch: return out;
    }
    out += "(";
    for (size_t i = 0; i < parts.size(); ++i) out += (i ? "," : "") + parts[i];
    return out + ")";
}

}  // namespace tolvane
