#pragma once

#include <string>
#include <string_view>

namespace tolvane {

// Canonical composition (NFC) of UTF-8 text; text that is not valid UTF-8 comes back unchanged.
std::string nfc(std::string_view text);

// True when the two texts are canonically equivalent ("é" precomposed equals "e" + combining acute).
bool unicodeEquals(std::string_view a, std::string_view b);

// A hash that agrees with unicodeEquals.
size_t unicodeHash(std::string_view text);

}  // namespace tolvane
