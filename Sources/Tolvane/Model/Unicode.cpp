#include "Tolvane/Model/Unicode.h"

#include <utf8proc.h>

#include <cstdlib>
#include <functional>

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

    std::string out;
    out.reserve(text.size() + 8);
    bool rightToLeft = false;
    const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    utf8proc_ssize_t at = 0;
    const auto size = static_cast<utf8proc_ssize_t>(text.size());
    while (at < size) {
        utf8proc_int32_t c = 0;
        const utf8proc_ssize_t n = utf8proc_iterate(bytes + at, size - at, &c);
        if (n <= 0) {
            appendUtf8(out, replacementCharacter);
            ++at;
            continue;
        }
        at += n;
        if (c < 0x20) {
            appendUtf8(out, 0x2400 + c);  // the control pictures: ␀ … ␟
        } else if (c == 0x7F) {
            appendUtf8(out, 0x2421);  // ␡
        } else if ((c >= 0x80 && c <= 0x9F) || isDirectionControl(c) || c == 0x2028 || c == 0x2029) {
            appendUtf8(out, replacementCharacter);
        } else {
            rightToLeft = rightToLeft || isRightToLeft(c);
            appendUtf8(out, c);
        }
    }
    if (!rightToLeft) return out;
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
