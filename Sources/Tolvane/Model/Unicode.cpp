#include "Tolvane/Model/Unicode.h"

#include <utf8proc.h>

#include <cstdlib>
#include <functional>
#include <vector>

namespace tolvane {

namespace {

bool isAscii(std::string_view text) {
    for (unsigned char c : text) {
        if (c >= 0x80) return false;
    }
    return true;
}

void appendUtf8(std::string& out, utf8proc_int32_t code) {
    utf8proc_uint8_t bytes[4];
    const utf8proc_ssize_t n = utf8proc_encode_char(code, bytes);
    out.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(n));
}

constexpr utf8proc_int32_t replacementCharacter = 0xFFFD;
constexpr utf8proc_int32_t firstStrongIsolate = 0x2068;
constexpr utf8proc_int32_t popDirectionalIsolate = 0x2069;

// Embeddings, overrides and isolates: any of them could escape or redirect our isolate.
bool isDirectionControl(utf8proc_int32_t c) { return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069); }

bool isRightToLeft(utf8proc_int32_t c) {
    const auto bidi = utf8proc_get_property(c)->bidi_class;
    return bidi == UTF8PROC_BIDI_CLASS_R || bidi == UTF8PROC_BIDI_CLASS_AL || bidi == UTF8PROC_BIDI_CLASS_AN;
}

// Characters that draw nothing (or a blank) and have no place in a name: with them two names
// can look the same, or a name can look empty. Direction marks are not among them: they fix
// the order of right-to-left text, and the label is isolated around them.
bool isInvisible(utf8proc_int32_t c) {
    switch (c) {
    case 0x00AD:  // soft hyphen
    case 0x034F:  // combining grapheme joiner
    case 0x115F:  // Hangul fillers
    case 0x1160:
    case 0x3164:
    case 0xFFA0:
    case 0x17B4:  // Khmer inherent vowels
    case 0x17B5:
    case 0x180E:  // Mongolian vowel separator
    case 0x2800:  // braille pattern blank
    case 0xFEFF:  // zero-width no-break space
        return true;
    default: break;
    }
    return (c >= 0x200B && c <= 0x200D) ||    // zero-width space, (non-)joiner
           (c >= 0x2060 && c <= 0x2065) ||    // word joiner, invisible operators
           (c >= 0x206A && c <= 0x206F) ||    // deprecated format characters
           (c >= 0xFFF9 && c <= 0xFFFB) ||    // interlinear annotation
           (c >= 0x1BCA0 && c <= 0x1BCA3) ||  // shorthand format controls
           (c >= 0x1D173 && c <= 0x1D17A) ||  // musical format characters
           (c >= 0xE0000 && c <= 0xE007F);    // tags
}

bool isDirectionMark(utf8proc_int32_t c) { return c == 0x200E || c == 0x200F || c == 0x061C; }

bool isIdeograph(utf8proc_int32_t c) {
    return (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0x20000 && c <= 0x3FFFF);
}

// The supplementary variation selectors pick a form of an ideograph; after anything else they
// select nothing and draw nothing.
bool isStrayVariationSelector(const std::vector<utf8proc_int32_t>& code, size_t at) {
    const utf8proc_int32_t c = code[at];
    return c >= 0xE0100 && c <= 0xE01EF && !(at > 0 && isIdeograph(code[at - 1]));
}

bool isPictographic(utf8proc_int32_t c) {
    const auto bound = utf8proc_get_property(c)->boundclass;
    return bound == UTF8PROC_BOUNDCLASS_EXTENDED_PICTOGRAPHIC || bound == UTF8PROC_BOUNDCLASS_E_BASE ||
           bound == UTF8PROC_BOUNDCLASS_E_BASE_GAZ || bound == UTF8PROC_BOUNDCLASS_GLUE_AFTER_ZWJ;
}

// A zero-width joiner between two pictographs (a modifier or variation selector may follow
// the first) joins them into one picture, so it hides nothing.
bool joinsPictographs(const std::vector<utf8proc_int32_t>& code, size_t at) {
    if (at + 1 >= code.size() || !isPictographic(code[at + 1])) return false;
    size_t before = at;
    while (before > 0 && utf8proc_get_property(code[before - 1])->boundclass == UTF8PROC_BOUNDCLASS_EXTEND) --before;
    return before > 0 && isPictographic(code[before - 1]);
}

// The code points of the text; each byte that starts no valid sequence is one U+FFFD.
std::vector<utf8proc_int32_t> codePoints(std::string_view text) {
    std::vector<utf8proc_int32_t> code;
    code.reserve(text.size());
    const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    utf8proc_ssize_t at = 0;
    const auto size = static_cast<utf8proc_ssize_t>(text.size());
    while (at < size) {
        utf8proc_int32_t c = 0;
        const utf8proc_ssize_t n = utf8proc_iterate(bytes + at, size - at, &c);
        code.push_back(n > 0 ? c : replacementCharacter);
        at += n > 0 ? n : 1;
    }
    return code;
}

}  // namespace

std::string foreignLabel(std::string_view text) {
    bool plain = true;
    for (unsigned char c : text) {
        if (c >= 0x80 || c < 0x20 || c == 0x7F) {
            plain = false;
            break;
        }
    }
    if (plain) return std::string(text);

    const auto code = codePoints(text);
    std::string out;
    out.reserve(text.size() + 8);
    bool isolate = false;
    for (size_t i = 0; i < code.size(); ++i) {
        const utf8proc_int32_t c = code[i];
        if (c < 0x20) {
            appendUtf8(out, 0x2400 + c);  // the control pictures: ␀ … ␟
        } else if (c == 0x7F) {
            appendUtf8(out, 0x2421);  // ␡
        } else if ((c >= 0x80 && c <= 0x9F) || isDirectionControl(c) || c == 0x2028 || c == 0x2029 ||
                   (isInvisible(c) && !(c == 0x200D && joinsPictographs(code, i))) ||
                   isStrayVariationSelector(code, i)) {
            appendUtf8(out, replacementCharacter);
        } else {
            // Isolated, neither right-to-left letters nor a direction mark reach the text around.
            isolate = isolate || isRightToLeft(c) || isDirectionMark(c);
            appendUtf8(out, c);
        }
    }
    if (!isolate) return out;
    std::string isolated;
    appendUtf8(isolated, firstStrongIsolate);
    isolated += out;
    appendUtf8(isolated, popDirectionalIsolate);
    return isolated;
}

std::string nfc(std::string_view text) {
    if (isAscii(text)) return std::string(text);
    utf8proc_uint8_t* out = nullptr;
    const auto options = static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE);
    const utf8proc_ssize_t n = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(text.data()),
                                            static_cast<utf8proc_ssize_t>(text.size()), &out, options);
    if (n < 0 || out == nullptr) {
        std::free(out);
        return std::string(text);
    }
    std::string result(reinterpret_cast<const char*>(out), static_cast<size_t>(n));
    std::free(out);
    return result;
}

bool unicodeEquals(std::string_view a, std::string_view b) {
    if (a == b) return true;
    if (isAscii(a) && isAscii(b)) return false;
    return nfc(a) == nfc(b);
}

bool blankText(std::string_view text) { return text.find_first_not_of(" \t\r\n\v\f") == std::string_view::npos; }

size_t unicodeHash(std::string_view text) {
    if (isAscii(text)) return std::hash<std::string_view>{}(text);
    return std::hash<std::string>{}(nfc(text));
}

}  // namespace tolvane
