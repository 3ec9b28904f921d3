// Real programs replayed: the bytes vim, less, htop, git, ls and a nested tmux wrote into a tmux
// pane, fed to the terminal, must leave the screen tmux showed (text, colours, attributes and
// the cursor). scripts/record-sessions records them again.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "VtFixture.h"

namespace quorrel::testing {
namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// What the comparison looks at of a cell.
struct Look {
    std::uint32_t cp = ' ';
    Style style;
    bool erased = false;  // holds no text, at most a background colour
    bool operator==(const Look& o) const { return cp == o.cp && style == o.style; }
};

std::string describe(const Style& s) {
    auto color = [](const Color& c) -> std::string {
        switch (c.tag) {
        case ColorTag::none: return "-";
        case ColorTag::palette: return std::to_string(c.value[0]);
        case ColorTag::rgb:
            return "#" + std::to_string(c.value[0]) + "," + std::to_string(c.value[1]) + "," +
                   std::to_string(c.value[2]);
        }
        return "?";
    };
    return "fg " + color(s.fg_color) + " bg " + color(s.bg_color) + " flags " + std::to_string(s.flags);
}

// Decodes one UTF-8 sequence at `i` (the capture is valid UTF-8).
std::uint32_t decode(std::string_view s, std::size_t& i) {
    const auto b = std::uint8_t(s[i++]);
    int more = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
    std::uint32_t cp = more == 3 ? b & 0x07 : more == 2 ? b & 0x0F : more == 1 ? b & 0x1F : b;
    while (more-- > 0 && i < s.size()) cp = (cp << 6) | (std::uint8_t(s[i++]) & 0x3F);
    return cp;
}

// Applies the SGR parameters tmux writes in a capture to `s`.
void applySgr(Style& s, const std::vector<int>& p) {
    for (std::size_t i = 0; i < p.size(); ++i) {
        const int v = p[i];
        auto extended = [&](Color& c) {
            if (i + 2 < p.size() && p[i + 1] == 5) {
                c = Color::palette(std::uint8_t(p[i + 2]));
                i += 2;
            } else if (i + 4 < p.size() && p[i + 1] == 2) {
                c = Color::rgb(std::uint8_t(p[i + 2]), std::uint8_t(p[i + 3]), std::uint8_t(p[i + 4]));
                i += 4;
            }
        };
        if (v == 0) s = Style{};
        else if (v == 1) s.flags |= Style::bold;
        else if (v == 2) s.flags |= Style::faint;
        else if (v == 3) s.flags |= Style::italic;
        else if (v == 4) s.setUnderline(UnderlineStyle::single);
        else if (v == 5) s.flags |= Style::blink;
        else if (v == 7) s.flags |= Style::inverse;
        else if (v == 8) s.flags |= Style::invisible;
        else if (v == 9) s.flags |= Style::strikethrough;
        else if (v == 22) s.flags &= ~(Style::bold | Style::faint);
        else if (v == 23) s.flags &= ~Style::italic;
        else if (v == 24) s.setUnderline(UnderlineStyle::none);
        else if (v == 27) s.flags &= ~Style::inverse;
        else if (v >= 30 && v <= 37) s.fg_color = Color::palette(std::uint8_t(v - 30));
        else if (v == 38) extended(s.fg_color);
        else if (v == 39) s.fg_color = Color{};
        else if (v >= 40 && v <= 47) s.bg_color = Color::palette(std::uint8_t(v - 40));
        else if (v == 48) extended(s.bg_color);
        else if (v == 49) s.bg_color = Color{};
        else if (v == 53) s.flags |= Style::overline;
        else if (v >= 90 && v <= 97) s.fg_color = Color::palette(std::uint8_t(v - 90 + 8));
        else if (v >= 100 && v <= 107) s.bg_color = Color::palette(std::uint8_t(v - 100 + 8));
    }
}

// A blank cell that shows nothing but the default background.
bool plain(const Look& l) {
    return l.cp == ' ' && l.style.bg_color.tag == ColorTag::none && !(l.style.flags & Style::inverse) &&
           l.style.underline() == UnderlineStyle::none;
}

// tmux prints a row up to its last written cell: cells erased with a background colour after
// it do not show in a capture.
void trim(std::vector<Look>& row) {
    while (!row.empty() && (plain(row.back()) || row.back().erased)) row.pop_back();
}

// The rows of a capture-pane -p -e; the pen carries over from row to row.
std::vector<std::vector<Look>> parseCapture(std::string_view text) {
    std::vector<std::vector<Look>> rows(1);
    Style pen;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == '\n') {
            rows.emplace_back();
            ++i;
        } else if (text[i] == '\x1b' && i + 1 < text.size() && text[i + 1] == '[') {
            std::size_t j = i + 2;
            std::vector<int> params{0};
            while (j < text.size() && (std::isdigit(std::uint8_t(text[j])) || text[j] == ';' || text[j] == ':')) {
                if (text[j] == ';' || text[j] == ':') params.push_back(0);
                else params.back() = params.back() * 10 + (text[j] - '0');
                ++j;
            }
            if (j < text.size() && text[j] == 'm') applySgr(pen, params);
            i = j + 1;
        } else {
            rows.back().push_back({decode(text, i), pen});
        }
    }
    if (rows.back().empty()) rows.pop_back();
    for (auto& row : rows) trim(row);
    return rows;
}

// The terminal's active screen in the same terms (wide characters once, as tmux prints them).
std::vector<Look> screenRow(Term& term, std::uint32_t y) {
    const Pin p = term.pinAt(0, y);
    Page& page = p.node->page();
    const Cell* cells = page.getCells(p.rowPtr());
    std::vector<Look> out;
    for (std::size_t x = 0; x < page.size.cols; ++x) {
        const Cell& c = cells[x];
        if (c.wide() == Wide::spacer_tail) continue;
        Look look;
        look.erased = !c.hasText();
        if (c.hasText() && c.wide() != Wide::spacer_head) look.cp = c.codepoint();
        if (const auto id = c.style_id()) look.style = page.styles.get(page.memory, id);
        // A cell erased with a background colour holds only that colour.
        if (c.content_tag() == ContentTag::bg_color_palette) look.style.bg_color = Color::palette(c.paletteIndex());
        if (c.content_tag() == ContentTag::bg_color_rgb)
            look.style.bg_color = Color::rgb(c.rgb().r, c.rgb().g, c.rgb().b);
        out.push_back(look);
        if (c.hasGrapheme())
            if (auto g = page.lookupGrapheme(&c))
                for (auto cp : *g) out.push_back({cp, look.style, false});
    }
    trim(out);
    return out;
}

std::string text(const std::vector<Look>& row) {
    std::string out;
    for (const auto& l : row) appendUtf8(out, l.cp);
    return out;
}

class RecordedSession : public ::testing::TestWithParam<const char*> {};

TEST_P(RecordedSession, ReplayShowsWhatTmuxShowed) {
    const fs::path dir = fs::path(TOLVANE_TEST_FIXTURES) / "recorded";
    const std::string name = GetParam();
    std::istringstream info(readFile(dir / (name + ".info")));
    int cols = 0, rows = 0, cursorX = -1, cursorY = -1;
    for (std::string key; info >> key;) {
        if (key == "size") info >> cols >> rows;
        else if (key == "cursor") info >> cursorX >> cursorY;
    }
    ASSERT_GT(cols, 0) << name << ".info has no size";

    Vt vt{std::uint16_t(cols), std::uint16_t(rows)};
    vt.feed(readFile(dir / (name + ".bytes")));

    const auto expected = parseCapture(readFile(dir / (name + ".screen")));
    for (int y = 0; y < rows; ++y) {
        const std::vector<Look> want = y < int(expected.size()) ? expected[y] : std::vector<Look>{};
        const std::vector<Look> got = screenRow(vt.term, std::uint32_t(y));
        ASSERT_EQ(text(got), text(want)) << name << " row " << y;
        for (std::size_t x = 0; x < want.size(); ++x)
            ASSERT_EQ(describe(got[x].style), describe(want[x].style))
                << name << " row " << y << " column " << x << " ('" << text({want[x]}) << "')";
    }
    EXPECT_EQ(vt.pos(), std::make_pair(cursorX, cursorY)) << name << " cursor";
}

INSTANTIATE_TEST_SUITE_P(Programs, RecordedSession,
                         ::testing::Values("ls", "git-log", "vim", "less", "htop", "tmux-split"), [](const auto& info) {
                             std::string n = info.param;
                             for (auto& ch : n)
                                 if (ch == '-') ch = '_';
                             return n;
                         });

}  // namespace
}  // namespace quorrel::testing
