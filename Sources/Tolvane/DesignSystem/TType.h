#pragma once

#include <QFont>
#include <array>
#include <memory>
#include <optional>
#include <string_view>

class QTextDocument;

namespace tolvane {

// The twelve text styles, in the order the gallery shows the scale.
enum class TType {
    display,
    title,
    search,
    heading,
    body,
    bodyMedium,
    small,
    caption,
    captionMedium,
    micro,
    mono,
    monoCaption
};

inline constexpr std::array<TType, 12> allTTypes = {
    TType::display, TType::title,   TType::search,        TType::heading, TType::body, TType::bodyMedium,
    TType::small,   TType::caption, TType::captionMedium, TType::micro,   TType::mono, TType::monoCaption,
};

std::string_view rawValue(TType style);
std::optional<TType> ttypeFromRaw(std::string_view raw);

// A style's values at zoom step 0.
struct TTypeMetrics {
    double size;  // pt
    QFont::Weight weight;
    bool monospaced;
    double lineHeight;  // pt; only sets the line spacing
    double tracking;    // pt
    bool upperCase;
};

const TTypeMetrics& metrics(TType style);

// The system font of the style at zoom factor z: size x z, the style's weight and design.
QFont font(TType style, double z);
QFont font(TType style);  // at the shared zoom

// Everything a view sets for text in a style, at one zoom factor.
struct TextStyle {
    QFont font;             // with tracking and letter case set
    double size;            // pt (logical pixels)
    double tracking;        // pt
    double lineSpacing;     // pt added between lines
    bool upperCase;         // false resets a case set further out
    bool monospacedDigits;  // every style asks for tabular digits
};

// The modifier that applies a style to a view's text.
struct TTypeModifier {
    TType style;

    TextStyle resolved(double z) const;
};

TextStyle textStyle(TType style, double z);
TextStyle textStyle(TType style);  // at the shared zoom

// A copy of parsed markdown in which every inline-code run takes the font of `mono`; other
// runs keep their attributes.
std::unique_ptr<QTextDocument> richText(const QTextDocument& markdown, double z);
std::unique_ptr<QTextDocument> richText(const QTextDocument& markdown);

}  // namespace tolvane
