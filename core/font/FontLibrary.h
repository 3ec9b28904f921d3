#pragma once
// The process's FreeType library. Opening and closing faces goes through its
// mutex (FreeType requires that per library); each face is then used by one
// thread at a time, which the owning grid's exclusive lock guarantees.

#include <mutex>

struct FT_LibraryRec_;

namespace quorrel::font {

FT_LibraryRec_* freetypeLibrary() noexcept;
std::mutex& freetypeMutex() noexcept;

}  // namespace quorrel::font
