/*
 * Exports a selection as text plus a byte-to-cell map, both filled by one selectionString call so
 * that their indexes agree; running out of memory comes back as WriteFailed instead of escaping
 * noexcept.
 */
#include "terminal/export/ScreenText.h"

#include <new>

namespace quorrel {

std::expected<ScreenText, WriteError> ScreenText::of(const Screen& screen, const Selection& selection,
                                                     std::pmr::memory_resource* alloc) noexcept {
    try {
        ScreenText out(alloc);
        auto text = selectionString(screen, selection, false, &out.map);
        if (!text) return std::unexpected(text.error());
        out.text.assign(*text);
        return out;
    } catch (const std::bad_alloc&) {
        return std::unexpected(WriteError::WriteFailed);
    }
}

}  // namespace quorrel
