/*
 * Builds complete colour themes from a handful of base colours and checks that they are readable.
 * The AppTheme constructor starts from the token table, overwrites the derived colours with mix(),
 * then pushes foregrounds and accent fills toward white or black until contrastRatio() is high
 * enough, and last sets the terminal colours. AppThemes creates its list once on first use, finds
 * themes in it by id, and reports any pair of colours that still falls short. Colours are packed
 * as 0xRRGGBB throughout.
 */
#include "Tolvane/DesignSystem/AppTheme.h"

#include <cmath>
#include <initializer_list>

namespace tolvane {

using enum P::TokenName;

namespace {

// Shared by the constructor's passes and validationFailures(), so that the audit measures what the
// passes aim for.
constexpr double minimumContrast = 4.5;
// Bounds the search: 64 steps of 0.04 cover about 93% of the way to the extreme, since 0.96^64 is
// about 0.07.
constexpr int maximumSteps = 64;
constexpr double stepWeight = 0.04;

bool passesAll(ColorValue color, std::initializer_list<ColorValue> backgrounds) {
    // A ratio of exactly the minimum passes, and so does an empty list.
    for (ColorValue bg : backgrounds) {
        if (contrastRatio(color, bg) < minimumContrast) return false;
    }
    return true;
}

// Moves a colour toward the extreme in small steps until it reads against every background.
// A colour that never gets there keeps its last step; the audit reports it.
ColorValue searchContrast(ColorValue color, ColorValue extreme, std::initializer_list<ColorValue> backgrounds) {
    for (int step = 0; step < maximumSteps; ++step) {
        // Tested before the first step, so a colour that already reads well is returned unchanged.
        if (passesAll(color, backgrounds)) break;
        // On a dark theme 0x909090 steps to 0x949494: 0.96 * 144 + 0.04 * 255 = 148.44. Rounding
        // stops a channel 12 short of the extreme, where a step is worth only 0.48.
        color = AppTheme::mix(color, extreme, stepWeight);
    }
    return color;
}

// Turns one sRGB channel into linear light; `shift` is 16 for red, 8 for green and 0 for blue.
// Near black the curve is a straight line, above it a power: 0x80 gives about 0.216.
double linearChannel(ColorValue color, int shift) {
    const double v = static_cast<double>((color >> shift) & 0xFF) / 255.0;
    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

}  // namespace

std::string hexColor(ColorValue color) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out(6, '0');
    // Filled from the last digit backwards, so small values keep their leading zeros: 0x0C1220
    // gives "0C1220". Bits above the lowest 24 are ignored.
    for (int i = 5; i >= 0; --i) {
        out[static_cast<std::size_t>(i)] = digits[color & 0xF];
        color >>= 4;
    }
    return out;
}

double relativeLuminance(ColorValue color) {
    // The weights add up to 1, so black gives 0 and white gives 1.
    return 0.2126 * linearChannel(color, 16) + 0.7152 * linearChannel(color, 8) + 0.0722 * linearChannel(color, 0);
}

double contrastRatio(ColorValue a, ColorValue b) {
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    // Sorting the two makes the order of the arguments irrelevant. Equal colours give 1, black and
    // white give 1.05 / 0.05 = 21.
    const double lighter = la > lb ? la : lb;
    const double darker = la > lb ? lb : la;
    return (lighter + 0.05) / (darker + 0.05);
}

// Blends each channel separately: t = 0 gives `a`, t = 1 gives `b`.
ColorValue AppTheme::mix(ColorValue a, ColorValue b, double t) {
    auto channel = [&](int shift) -> ColorValue {
        const double ca = static_cast<double>((a >> shift) & 0xFF);
        const double cb = static_cast<double>((b >> shift) & 0xFF);
        const long v = std::lround((1.0 - t) * ca + t * cb);
        // The clamp matters for a `t` outside 0 to 1, where a channel could otherwise spill into
        // its neighbour.
        return static_cast<ColorValue>(v < 0 ? 0 : v > 255 ? 255 : v) << shift;
    };
    return channel(16) | channel(8) | channel(0);
}

// The order of the steps below matters: table values, derived colours, text pass, accent pass,
// terminal. The gradient is only stored and does not affect any other colour.
AppTheme::AppTheme(std::string id, std::string name, std::string family, bool dark, const ThemeBase& base,
                   std::vector<ColorValue> ansi, std::optional<ColorValue> gradient)
    : id(std::move(id)), name(std::move(name)), family(std::move(family)), isDark(dark), gradient(gradient) {
    // Dark themes gain contrast by getting lighter, light themes by getting darker.
    const ColorValue extreme = dark ? 0xFFFFFF : 0x000000;

    // Comes first, because it would overwrite the theme's own colours. Tokens not set below, such
    // as okFg and okSoft, keep the table's value for the light or dark side.
    for (const P::Token& row : P::tokens()) chrome[row.token] = dark ? row.dark : row.light;

    // Derived from the parameters only, never from values the passes below change.
    chrome[canvas] = base.canvas;
    chrome[sidebar] = base.sidebar;
    chrome[surface] = base.surface;
    chrome[inset] = base.inset;
    // For "tolvane-dark" each channel is 0.965 * 27 + 0.035 * 235 = 34.28, which gives 0x222222.
    chrome[raised] = dark ? mix(base.surface, base.text, 0.035) : base.surface;
    chrome[hover] = mix(base.sidebar, base.text, 0.045);
    chrome[active] = mix(base.sidebar, base.text, 0.10);
    // Copies an entry set just above, so it must stay after it.
    chrome[selection] = chrome[active];
    chrome[border] = mix(base.surface, base.text, 0.11);
    chrome[borderStrong] = mix(base.surface, base.text, 0.22);
    chrome[pill] = dark ? mix(base.inset, base.text, 0.13) : base.inset;
    chrome[pillBorder] = mix(base.inset, base.text, 0.22);
    chrome[text] = base.text;
    chrome[text2] = base.secondary;
    chrome[text3] = base.muted;
    chrome[text4] = mix(base.sidebar, base.text, 0.35);
    chrome[accent] = base.accent;
    chrome[accentHover] = mix(base.accent, extreme, 0.10);
    chrome[accentActive] = mix(base.accent, extreme, 0.18);
    chrome[accentText] = base.accent;
    chrome[accentSoft] = mix(base.canvas, base.accent, dark ? 0.16 : 0.08);
    // Sits at the opposite end from `extreme`, so moving a fill toward the extreme raises its
    // contrast with this colour.
    chrome[onAccent] = dark ? 0x101116 : 0xFFFFFF;

    // Text pass: each foreground against the surfaces it is drawn on.
    for (P::TokenName fg : {text2, text3, accent, accentText, okFg, warnFg, badFg}) {
        // The canvas is already in the list, so it adds no test for most tokens; a status
        // foreground is tested against its own soft fill instead.
        ColorValue eighth = base.canvas;
        if (fg == okFg) eighth = chrome[okSoft];
        if (fg == warnFg) eighth = chrome[warnSoft];
        if (fg == badFg) eighth = chrome[badSoft];
        // No background in this list is itself changed by the pass, so the order of the
        // foregrounds makes no difference.
        chrome[fg] = searchContrast(chrome[fg], extreme,
                                    {base.canvas, base.sidebar, base.surface, chrome[hover], base.inset, chrome[active],
                                     chrome[accentSoft], eighth});
    }
    // Accent pass: the accent fills against the content drawn on them.
    for (P::TokenName fill : {accent, accentHover, accentActive}) {
        // `accent` starts from its text pass result and can only move further the same way.
        // accentText is not touched here, so the two may end up different.
        chrome[fill] = searchContrast(chrome[fill], extreme, {chrome[onAccent]});
    }

    terminal.background = base.canvas;
    terminal.foreground = base.text;
    // Read after both passes, so the cursor has the adjusted accent, while the selection below is
    // mixed from the base accent.
    terminal.cursor = chrome[accent];
    terminal.selection = mix(base.sidebar, base.accent, dark ? 0.28 : 0.18);
    terminal.ansi = std::move(ansi);
}

QColor AppTheme::color(P::TokenName name) const {
    const ColorValue v = chrome[name];
    // Unpacks the channels into an opaque colour.
    return QColor::fromRgb(static_cast<int>((v >> 16) & 0xFF), static_cast<int>((v >> 8) & 0xFF),
                           static_cast<int>(v & 0xFF));
}

TerminalConfiguration TerminalPalette::configuration() const {
    TerminalConfiguration config = TerminalConfiguration()
                                       .background(hexColor(background))
                                       .foreground(hexColor(foreground))
                                       .cursorColor(hexColor(cursor))
                                       .selectionBackground(hexColor(selection))
                                       .selectionForeground(hexColor(foreground));
    // The position in `ansi` is the terminal's colour number, so the order of a theme's list is
    // significant.
    for (std::size_t i = 0; i < ansi.size(); ++i) config = config.palette(static_cast<int>(i), hexColor(ansi[i]));
    return config;
}

namespace AppThemes {

namespace {

// The order here is the order in which all() lists the themes. The dark flag of an entry has to
// match its base colours, as it selects the table column, the mix weights and the direction of the
// contrast search.
std::vector<AppTheme> builtIn() {
    std::vector<AppTheme> themes;
    // Room for all entries up front, so that adding one does not move those before it.
    themes.reserve(10);
    themes.emplace_back(
        "tolvane-dark", "Tolvane Dark", "Neutral charcoal", true,
        ThemeBase{0x111111, 0x181818, 0x1B1B1B, 0x222222, 0xEBEBEB, 0xABABAB, 0x909090, 0x9CB5CE},
        std::vector<ColorValue>{0x171820, 0xE9767B, 0x68BD91, 0xD9B16C, 0x8F9CF1, 0xBF94DD, 0x73C2CD, 0xD9DDE7,
                                0x737989, 0xFF9B9E, 0x91D5B1, 0xF0CF93, 0xB2BCFF, 0xD9B8F2, 0x9BDCE4, 0xF5F6FA});
    themes.emplace_back(
        "tolvane-light", "Tolvane Light", "Neutral paper", false,
        ThemeBase{0xFCFCFC, 0xF2F2F2, 0xFFFFFF, 0xEBEBEB, 0x202020, 0x606060, 0x6B6B6B, 0x3F647F},
        std::vector<ColorValue>{0x282A35, 0xAD3546, 0x28734D, 0x92651C, 0x4D59CD, 0x8953AC, 0x216E83, 0xCBD0DA,
                                0x747887, 0xC34255, 0x36875F, 0xA5782D, 0x616DDE, 0xA16ABF, 0x37869A, 0xE6E9F0});
    themes.emplace_back(
        "midnight", "Midnight", "Deep blue", true,
        ThemeBase{0x0C1220, 0x111A2C, 0x172239, 0x1B2942, 0xE3EBF9, 0xA7B8D3, 0x8D9FBF, 0x91B8FA},
        std::vector<ColorValue>{0x121B2B, 0xED8795, 0x7AC7AC, 0xDBBB7B, 0x82ACED, 0xB8A0EC, 0x79C9DA, 0xCAD7ED,
                                0x647A9B, 0xF7A0AC, 0x9BDCC2, 0xF0D19D, 0xA5C8FF, 0xD2BEFF, 0xA0E0ED, 0xF1F6FF});
    themes.emplace_back(
        "graphite", "Graphite", "Carbon neutral", true,
        ThemeBase{0x171819, 0x1E2022, 0x252729, 0x2D3033, 0xF0F1F2, 0xB1B7BC, 0x9AA2A9, 0xABC6DA},
        std::vector<ColorValue>{0x1D2023, 0xDF8B90, 0x98BBA3, 0xC8B58A, 0x9EBCD1, 0xB8A3C8, 0x96C4CA, 0xCFD4D9,
                                0x7A858F, 0xF3A9AD, 0xB5D1BE, 0xE2CFAB, 0xBCD6EA, 0xD0BDDF, 0xB3DDE2, 0xF5F7F9});
    themes.emplace_back(
        "velvet", "Velvet", "Violet nocturne", true,
        ThemeBase{0x211E2E, 0x282437, 0x302B42, 0x393149, 0xF2EDF8, 0xBEB2D2, 0xA99BC0, 0xC1A0F4},
        std::vector<ColorValue>{0x282337, 0xED7D9B, 0x8FD7AA, 0xDECC8E, 0xABACFA, 0xD69DE5, 0x86D3DF, 0xE2D9F0,
                                0x857593, 0xFFA2B9, 0xB1EDC4, 0xF4E2AE, 0xC6C5FF, 0xEDBAF7, 0xAAE9F1, 0xFAF5FF});
    themes.emplace_back(
        "fjord", "Fjord", "Arctic slate", true,
        ThemeBase{0x252D38, 0x2D3744, 0x34404F, 0x3C495B, 0xE9EFF4, 0xBAC8D4, 0xA7B6C7, 0x9BD2DC},
        std::vector<ColorValue>{0x2C3542, 0xD28B97, 0xA5C6A1, 0xD8C493, 0x92B4D4, 0xB4A0C7, 0x95C9CC, 0xD5DFE8,
                                0x708297, 0xEAA4AF, 0xC0DEBA, 0xF1DFAD, 0xB0CFEA, 0xD2BCE2, 0xB1E3E5, 0xF0F6FC});
    themes.emplace_back(
        "solar-dark", "Solar Dark", "Petrol and parchment", true,
        ThemeBase{0x09272F, 0x103039, 0x183A43, 0x20454D, 0xE2EBE4, 0xB2C7C4, 0x9DB5B2, 0x82C6DD},
        std::vector<ColorValue>{0x0C2D35, 0xDB7E76, 0xA4B973, 0xCFB36C, 0x79B4D5, 0xB79BCB, 0x71C0B9, 0xD0DDD2,
                                0x688D8E, 0xF2988F, 0xC1D58F, 0xEACD89, 0x9BCFEA, 0xD1B7E2, 0x93DBD2, 0xF1F1DA});
    themes.emplace_back(
        "solar-light", "Solar Light", "Paper and sea glass", false,
        ThemeBase{0xF9F4E5, 0xF0EAD8, 0xFFFBEF, 0xE7E1D0, 0x304B52, 0x536C70, 0x657A7A, 0x256C9A},
        std::vector<ColorValue>{0x304B52, 0xAD4548, 0x526F32, 0x93631F, 0x256C9A, 0x8B599E, 0x267976, 0xD5D3C1,
                                0x7E8D8A, 0xC15A58, 0x6B8742, 0xAA7B35, 0x4085B1, 0xA773B6, 0x429390, 0xF7F2DD});
    themes.emplace_back(
        "grove", "Grove", "Earthy olive", true,
        ThemeBase{0x24251F, 0x2C2E26, 0x35372E, 0x404237, 0xEEEAD9, 0xC4C4AA, 0xB1B396, 0xA7C5B3},
        std::vector<ColorValue>{0x2A2C23, 0xDB897D, 0xAFBE7C, 0xD5BA77, 0x8CB7B1, 0xBF9AB4, 0x95BFA2, 0xDCD8C3,
                                0x83856D, 0xF2A294, 0xC9D99A, 0xEED69A, 0xABD2CB, 0xD9B6CE, 0xB2DABD, 0xF9F2DC});
    // The one entry that passes a gradient; the others leave it empty.
    themes.emplace_back(
        "cyber-wave", "Cyber Wave", "Electric dusk", true,
        ThemeBase{0x171329, 0x201A35, 0x2A2342, 0x352C50, 0xF4EDFF, 0xC8B9DC, 0xB3A2CD, 0xC5A0FF},
        std::vector<ColorValue>{0x221932, 0xF183BA, 0x89DFBB, 0xDCC990, 0x93ADFA, 0xE394F2, 0x7ADBE2, 0xE8D9FA,
                                0x8870A4, 0xFFA8D4, 0xAFF6D5, 0xF4E1AF, 0xB6C9FF, 0xF9B7FF, 0xA2F2F6, 0xFCF5FF},
        ColorValue{0x252747});
    return themes;
}

}  // namespace

const std::vector<AppTheme>& all() {
    // Built on the first call and constant from then on, so references to the list and pointers
    // from find() stay valid while the program runs.
    static const std::vector<AppTheme> themes = builtIn();
    return themes;
}

// Exact, case-sensitive match; an unknown id gives null, which the caller has to handle.
const AppTheme* find(std::string_view id) {
    for (const AppTheme& theme : all()) {
        if (theme.id == id) return &theme;
    }
    return nullptr;
}

std::vector<std::string> validationFailures() { return validationFailures(all()); }

// Returns one line per problem, and an empty list when every theme passes.
std::vector<std::string> validationFailures(const std::vector<AppTheme>& themes) {
    std::vector<std::string> lines;
    for (const AppTheme& theme : themes) {
        // The chrome holds every token by construction; only the terminal colours can be short.
        if (theme.terminal.ansi.size() != 16) lines.push_back(theme.id + ": incomplete palette");
        // Includes `text`, which the constructor takes from the base colours without adjusting it,
        // so a poor choice there shows up only here.
        for (P::TokenName fg : {text, text2, text3, accent, accentText, okFg, warnFg, badFg}) {
            for (P::TokenName bg : {canvas, sidebar, surface, hover, inset, active}) {
                // A colour whose search ran out of steps is reported here. The line names the
                // theme, the foreground and the background.
                if (contrastRatio(theme.chrome[fg], theme.chrome[bg]) < minimumContrast) {
                    lines.push_back(theme.id + ": " + std::string(P::name(fg)) + " on " + std::string(P::name(bg)));
                }
            }
        }
        for (P::TokenName fill : {accent, accentHover, accentActive}) {
            // Here the fill is the background and the content drawn on it the foreground, as in
            // the accent pass.
            if (contrastRatio(theme.chrome[onAccent], theme.chrome[fill]) < minimumContrast) {
                lines.push_back(theme.id + ": onAccent on " + std::string(P::name(fill)));
            }
        }
    }
    return lines;
}

}  // namespace AppThemes

}  // namespace tolvane
