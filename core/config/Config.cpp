#include "config/Config.h"

#include <array>
#include <new>
#include <type_traits>

namespace quorrel::config {

namespace {

constexpr std::string_view kOsNames[] = {
    "freestanding", "other",       "contiki", "fuchsia",  "hermit",    "managarm",   "haiku",   "hurd",    "illumos",
    "linux",        "plan9",       "rtems",   "serenity", "dragonfly", "freebsd",    "netbsd",  "openbsd", "driverkit",
    "ios",          "maccatalyst", "macos",   "tvos",     "visionos",  "watchos",    "windows", "uefi",    "3ds",
    "ps3",          "ps4",         "ps5",     "psp",      "vita",      "emscripten", "wasi",    "amdhsa",  "amdpal",
    "cuda",         "mesa3d",      "nvcl",    "opencl",   "opengl",    "vulkan",
};
static_assert(std::size(kOsNames) == 42);

constexpr std::array<std::string_view, configKeyCount> kKeyNames = {
#define QUORREL_CONFIG_NAME(member, key, Type, def) std::string_view(key),
    QUORREL_CONFIG_KEYS(QUORREL_CONFIG_NAME)
#undef QUORREL_CONFIG_NAME
};

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {
    using type = T;
};

// Types whose parser decides what a key given without "=" means.
template <class T>
constexpr bool handlesMissing =
    std::is_same_v<T, WindowDecoration> || std::is_same_v<T, BackgroundBlur> || std::is_same_v<T, input::KeyRemapSet> ||
    std::is_same_v<T, Keybinds> || std::is_same_v<T, RepeatableCommandPaletteEntry> ||
    std::is_same_v<T, std::optional<Theme>> || std::is_same_v<T, std::optional<Command>> ||
    std::is_same_v<T, std::optional<WorkingDirectory>> || std::is_same_v<T, std::optional<ColorList>>;

// Optional types parsed in place when already present.
template <class U>
constexpr bool compoundOptional = std::is_same_v<U, Theme> || std::is_same_v<U, Command> ||
                                  std::is_same_v<U, WorkingDirectory> || std::is_same_v<U, ColorList>;

template <class U>
U makeFresh(Mr mr) {
    if constexpr (std::is_constructible_v<U, Mr>) return U(mr);
    else return U{};
}

// Parses a present value into a plain value of type U.
template <class U>
Result parseInto(U& out, Mr mr, OptText text) {
    if constexpr (std::is_same_v<U, bool>) {
        auto b = Config::parseBool(*text);
        if (!b) return fail(ConfigError::InvalidValue);
        out = *b;
    } else if constexpr (ConfigEnum<U>) {
        auto e = parseEnum<U>(*text);
        if (!e) return fail(ConfigError::InvalidValue);
        out = *e;
    } else if constexpr (std::is_integral_v<U>) {
        auto n = parseInt<U>(*text);
        if (!n) return fail(ConfigError::InvalidValue);
        out = *n;
    } else if constexpr (std::is_floating_point_v<U>) {
        auto f = parseFloat<U>(*text);
        if (!f) return fail(ConfigError::InvalidValue);
        out = *f;
    } else if constexpr (std::is_same_v<U, RGB>) {
        auto c = RGB::parse(*text);
        if (!c) return fail(ConfigError::InvalidValue);
        out = *c;
    } else if constexpr (std::is_same_v<U, std::string_view>) {
        out = dupZ(mr, *text);
    } else if constexpr (std::is_same_v<U, Keybinds>) {
        return Config::parseKeybind(out, mr, text);
    } else if constexpr (std::is_same_v<U, input::KeyRemapSet>) {
        return Config::parseKeyRemap(out, mr, text);
    } else if constexpr (std::is_same_v<U, RepeatableLink>) {
        return fail(ConfigError::NotImplemented);
    } else {
        return U::parse(out, mr, text);
    }
    return {};
}

template <class T, class MakeDefault>
Result applyField(T& field, Mr mr, OptText value, MakeDefault&& makeDefault) {
    if (!value) {
        if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, std::optional<bool>>) {
            value = "t";
        } else if constexpr (std::is_same_v<T, RepeatableLink>) {
            return fail(ConfigError::NotImplemented);
        } else if constexpr (!handlesMissing<T>) {
            return fail(ConfigError::ValueRequired);
        }
    } else if (value->empty()) {
        if constexpr (std::is_same_v<T, Keybinds>) return Config::defaultKeybinds(field, mr);
        else if constexpr (std::is_same_v<T, RepeatableCommandPaletteEntry>)
            return CommandPalette::defaultEntries(field, mr);
        else if constexpr (std::is_same_v<T, RepeatableLink>) field.list.clear();
        else field = makeDefault();
        return {};
    }
    if constexpr (std::is_same_v<T, std::optional<Path>>) {
        return parsePath(field, mr, value);
    } else if constexpr (IsOptional<T>::value) {
        using U = typename IsOptional<T>::type;
        if constexpr (compoundOptional<U>) {
            if (field) return parseInto<U>(*field, mr, value);
        }
        U fresh = makeFresh<U>(mr);
        auto r = parseInto<U>(fresh, mr, value);
        if (!r) return r;
        field.emplace(std::move(fresh));
        return {};
    } else if constexpr (std::is_same_v<T, bool> || ConfigEnum<T> || std::is_arithmetic_v<T> ||
                         std::is_same_v<T, RGB> || std::is_same_v<T, std::string_view>) {
        T fresh{};
        auto r = parseInto<T>(fresh, mr, value);
        if (r) field = fresh;
        return r;
    } else {
        return parseInto<T>(field, mr, value);
    }
}

template <class T>
constexpr std::span<const std::string_view> validValuesOf() {
    if constexpr (ConfigEnum<T>) return EnumTraits<T>::names;
    else if constexpr (std::is_same_v<T, WindowDecoration>) return WindowDecoration::names;
    else return {};
}

constexpr std::array<std::span<const std::string_view>, configKeyCount> kValidValues = {
#define QUORREL_CONFIG_VALID(member, key, Type, def) validValuesOf<Type>(),
    QUORREL_CONFIG_KEYS(QUORREL_CONFIG_VALID)
#undef QUORREL_CONFIG_VALID
};

}  // namespace

std::span<const std::string_view> osNames() { return kOsNames; }

Config::Config(std::pmr::memory_resource* upstream)
    : ConfigArenaHolder{upstream, std::make_unique<std::pmr::monotonic_buffer_resource>(upstream), nullptr},
// mr_ is set by the base's own initialiser below before any field reads it.
#define QUORREL_CONFIG_INIT(member, key, Type, def) member((mr_ = _arena.get(), def)),
      QUORREL_CONFIG_KEYS(QUORREL_CONFIG_INIT)
#undef QUORREL_CONFIG_INIT
          _diagnostics(mr_),
      _replay_steps(mr_) {
}

std::expected<Config, ConfigError> Config::makeDefault(std::pmr::memory_resource* upstream) {
    try {
        Config c(upstream);
        if (auto r = defaultKeybinds(c.keybind, c.mr_); !r) return fail(r.error());
        if (auto r = CommandPalette::defaultEntries(c.command_palette_entry, c.mr_); !r) return fail(r.error());
        c.link.list.push_back(
            ConfigLink{defaultLinkRegex, {LinkHighlightKind::hoverMods, input::InputMods::super}, LinkAction::open});
        return c;
    } catch (const std::bad_alloc&) {
        return fail(ConfigError::OutOfMemory);
    }
}

Config& Config::operator=(Config&& other) noexcept {
    if (this != &other) {
        // Fields must go before the arena they live in, so rebuild in place
        // rather than assigning member by member.
        std::destroy_at(this);
        std::construct_at(this, std::move(other));
    }
    return *this;
}

void Config::deinit(Config& config) {
    // Rebuilt empty over a fresh arena: the assignment drops every field before
    // the arena they live in, and nothing of the record points into it after.
    try {
        config = Config(config._upstream ? config._upstream : std::pmr::get_default_resource());
    } catch (const std::bad_alloc&) {
        // Keep the old record whole rather than half of it.
    }
}

std::span<const std::string_view> Config::keyNames() { return kKeyNames; }

std::optional<std::size_t> Config::keyIndex(std::string_view key) {
    for (std::size_t i = 0; i < kKeyNames.size(); ++i)
        if (kKeyNames[i] == key) return i;
    return std::nullopt;
}

std::optional<bool> Config::parseBool(std::string_view t) {
    if (t == "true" || t == "t" || t == "T" || t == "1") return true;
    if (t == "false" || t == "f" || t == "F" || t == "0") return false;
    return std::nullopt;
}

void Config::writeValidValues(std::string_view key, std::string& out) {
    const auto idx = keyIndex(key);
    if (!idx) return;
    const auto names = kValidValues[*idx];
    if (names.empty()) return;
    out += ", valid values are: ";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i) out += ", ";
        out += names[i];
    }
}

Result Config::parseIntoField(Config& config, std::string_view key, OptText value) {
    const auto idx = keyIndex(key);
    if (!idx) return fail(ConfigError::InvalidField);
    Mr mr_ = config.mr_;
    try {
        std::size_t i = 0;
#define QUORREL_CONFIG_DISPATCH(member, key, Type, def) \
    if (i++ == *idx) return applyField<Type>(config.member, mr_, value, [&] { return def; });
        QUORREL_CONFIG_KEYS(QUORREL_CONFIG_DISPATCH)
#undef QUORREL_CONFIG_DISPATCH
    } catch (const std::bad_alloc&) {
        return fail(ConfigError::OutOfMemory);
    }
    return fail(ConfigError::InvalidField);
}

}  // namespace quorrel::config
