/*
 * Creates the process-wide FreeType handle and its mutex on first call; a failed initialisation
 * stays null and is not retried.
 */
#include "font/FontLibrary.h"

#include <ft2build.h>
#include FT_FREETYPE_H

namespace quorrel::font {

FT_LibraryRec_* freetypeLibrary() noexcept {
    static FT_Library library = [] {
        FT_Library lib = nullptr;
        if (FT_Init_FreeType(&lib) != 0) return FT_Library(nullptr);
        return lib;
    }();
    return library;
}

std::mutex& freetypeMutex() noexcept {
    static std::mutex m;
    return m;
}

}  // namespace quorrel::font
