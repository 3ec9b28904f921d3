#pragma once

#include <string>
#include <string_view>

namespace tolvane {

// Canonical composition (NFC) of UTF-8 text; text that is not valid UTF-8 comes back unchanged.
std::string nfc(std::string_view text);

// True when the two texts are canonically equivalent ("é" precomposed equals "e" + combining acute).
bool unicodeEquals(std::string_view a, std::string_view b);

// True when the text is empty or only spaces, tabs and line breaks.
bool blankText(std::string_view text);

// A hash that agrees with unicodeEquals.
size_t unicodeHash(std::string_view text);

// Text from outside (a host label, a unit name, a backend message) made safe to show inside a
// label of our own: control characters become visible symbols (a line feed is "␊", so a name
// never makes a two-line row), explicit direction controls and characters that draw nothing
// (zero-width spaces and joiners, soft hyphens, fillers, braille blanks, tags, a supplementary
// variation selector that follows no ideograph) become U+FFFD, invalid UTF-8 becomes U+FFFD, and
// text that holds right-to-left letters or direction marks (kept: they fix its order) is wrapped
// in a first-strong isolate so it can never reorder the text around it. Plain left-to-right text
// comes back unchanged.
std::string foreignLabel(std::string_view text);

}  // namespace tolvane
