/*
 * Turns a text style into fonts and text settings at a given zoom. One constant table holds the
 * values of each style, and the lookups by style, by name and by metrics all read it; font()
 * scales a row into a QFont, and resolved() adds tracking, letter case and line spacing. Overloads
 * without a zoom factor use the shared one. richText() applies the mono font to inline code in a
 * copy of a document.
 */
#include "Tolvane/DesignSystem/TType.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <vector>

#include "Tolvane/DesignSystem/ZoomState.h"

namespace tolvane {

namespace {

struct Row {
    TType style;
    std::string_view name;
    TTypeMetrics metrics;
};

constexpr QFont::Weight regular = QFont::Normal;
constexpr QFont::Weight medium = QFont::Medium;
constexpr QFont::Weight semibold = QFont::DemiBold;

constexpr std::array<Row, 12> rows = {{
    {TType::display, "display", {20, semibold, false, 24, -0.4, false}},
    {TType::title, "title", {15, semibold, false, 20, -0.2, false}},
    {TType::search, "search", {15, regular, false, 20, 0, false}},
    {TType::heading, "heading", {13, semibold, false, 18, 0, false}},
    {TType::body, "body", {13, regular, false, 18, 0, false}},
    {TType::bodyMedium, "bodyMedium", {13, medium, false, 18, 0, false}},
    {TType::small, "small", {12, regular, false, 16, 0, false}},
    {TType::caption, "caption", {11, regular, false, 14, 0, false}},
    {TType::captionMedium, "captionMedium", {11, medium, false, 14, 0, false}},
    {TType::micro, "micro", {10, semibold, false, 12, 0.6, true}},
    {TType::mono, "mono", {12, regular, true, 16, 0, false}},
    {TType::monoCaption, "monoCaption", {11, regular, true, 14, 0, false}},
}};

constexpr bool rowsInEnumOrder() {
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (static_cast<std::size_t>(rows[i].style) != i) return false;
    }
    return true;
}
// row() uses the enum value as an index with no check, so a table out of step with the enum would
// hand out another style's values; this stops the build instead.
static_assert(rowsInEnumOrder());

const Row& row(TType style) { return rows[static_cast<std::size_t>(style)]; }

// Sizes here are logical pixels; QFont takes points at the screen's logical resolution.
double pointsPerPixel() {
    double dpi = 96.0;
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        if (const QScreen* screen = QGuiApplication::primaryScreen()) dpi = screen->logicalDotsPerInchY();
    }
    // At 96 dpi the factor is 0.75, so body's 13 pixels become 9.75 points; at 72 dpi it is 1 and
    // they stay 13. Without a GUI application or a screen 96 is assumed, and a resolution of 0 or
    // less gives the same 0.75.
    return dpi > 0 ? 72.0 / dpi : 0.75;
}

}  // namespace

std::string_view rawValue(TType style) { return row(style).name; }

std::optional<TType> ttypeFromRaw(std::string_view raw) {
    // The match is exact and case-sensitive: "body" finds its style, "Body" gives nullopt.
    for (const Row& r : rows) {
        if (r.name == raw) return r.style;
    }
    return std::nullopt;
}

const TTypeMetrics& metrics(TType style) { return row(style).metrics; }

QFont font(TType style, double z) {
    const TTypeMetrics& m = metrics(style);
    QFont f = QFontDatabase::systemFont(m.monospaced ? QFontDatabase::FixedFont : QFontDatabase::GeneralFont);
    f.setPointSizeF(m.size * z * pointsPerPixel());
    f.setWeight(m.weight);
    f.setItalic(false);
    return f;
}

QFont font(TType style) { return font(style, tolvane::z()); }

TextStyle TTypeModifier::resolved(double z) const {
    const TTypeMetrics& m = metrics(style);
    // Line spacing is what the line height leaves beyond the size and 4 more, never below 0: body
    // has 18 - 13 - 4 = 1, times z, while caption's 14 - 11 - 4 = -1 becomes 0.
    TextStyle out{font(style, z), m.size * z, m.tracking * z, std::max(0.0, (m.lineHeight - m.size - 4.0) * z),
                  m.upperCase,    true};
    out.font.setLetterSpacing(QFont::AbsoluteSpacing, out.tracking);
    // Set in every style, so a case chosen further out never reaches this text.
    out.font.setCapitalization(m.upperCase ? QFont::AllUppercase : QFont::MixedCase);
    return out;
}

TextStyle textStyle(TType style, double z) { return TTypeModifier{style}.resolved(z); }

TextStyle textStyle(TType style) { return textStyle(style, tolvane::z()); }

std::unique_ptr<QTextDocument> richText(const QTextDocument& markdown, double z) {
    // The clone has no parent, so the returned pointer is its sole owner, and the caller's
    // document stays untouched.
    std::unique_ptr<QTextDocument> copy(markdown.clone());
    const QFont code = font(TType::mono, z);

    // Collect first: changing formats while walking would split the fragments under us.
    std::vector<std::pair<int, int>> spans;
    for (QTextBlock block = copy->begin(); block.isValid(); block = block.next()) {
        if (block.blockFormat().nonBreakableLines()) continue;  // code blocks are not inline code
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.isValid() && fragment.charFormat().fontFixedPitch()) {
                spans.emplace_back(fragment.position(), fragment.length());
            }
        }
    }
    // Merging a format changes no characters, so the positions collected above stay valid from one
    // span to the next.
    for (auto [position, length] : spans) {
        QTextCursor cursor(copy.get());
        cursor.setPosition(position);
        cursor.setPosition(position + length, QTextCursor::KeepAnchor);
        QTextCharFormat format;
        // FontPropertiesAll writes the whole font, not just what was set on it, so a code run
        // inside a heading loses the heading's size and weight. Being merged, the format leaves
        // attributes it does not carry, such as a link's target, as they were.
        format.setFont(code, QTextCharFormat::FontPropertiesAll);
        // Set explicitly so that the run still counts as code if the result goes through
        // richText() again.
        format.setFontFixedPitch(true);
        cursor.mergeCharFormat(format);
    }
    return copy;
}

std::unique_ptr<QTextDocument> richText(const QTextDocument& markdown) { return richText(markdown, tolvane::z()); }

}  // namespace tolvane
