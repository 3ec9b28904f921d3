// The C library's POSIX regex functions, taking precedence over the ones
// oniguruma also exports. The GL driver (Mesa) matches its configuration
// with regcomp/regexec; resolved half to oniguruma and half to the C library
// (the sanitizers intercept regexec by its glibc version) the two disagree
// on the regex_t layout and the driver hangs. The core itself uses only
// oniguruma's own interface.

#include <dlfcn.h>
#include <regex.h>

#include <atomic>

namespace {

void* libcSymbol(const char* name, const char* version) noexcept {
    static void* const libc = dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (libc == nullptr) return nullptr;
    void* f = dlvsym(libc, name, version);
    return f != nullptr ? f : dlsym(libc, name);
}

}  // namespace

extern "C" {

int regcomp(regex_t* preg, const char* pattern, int cflags) {
    using Fn = int (*)(regex_t*, const char*, int);
    static const auto f = reinterpret_cast<Fn>(libcSymbol("regcomp", "GLIBC_2.2.5"));
    return f != nullptr ? f(preg, pattern, cflags) : REG_ESPACE;
}

int regexec(const regex_t* preg, const char* string, size_t nmatch, regmatch_t pmatch[], int eflags) {
    using Fn = int (*)(const regex_t*, const char*, size_t, regmatch_t*, int);
    static const auto f = reinterpret_cast<Fn>(libcSymbol("regexec", "GLIBC_2.3.4"));
    return f != nullptr ? f(preg, string, nmatch, pmatch, eflags) : REG_NOMATCH;
}

void regfree(regex_t* preg) {
    using Fn = void (*)(regex_t*);
    static const auto f = reinterpret_cast<Fn>(libcSymbol("regfree", "GLIBC_2.2.5"));
    if (f != nullptr) f(preg);
}

}  // extern "C"

namespace quorrel {
// Referenced by the GPU device so the linker keeps this object; every
// renderer thread touches it, hence atomic.
std::atomic<int> posixRegexShimAnchor{0};
}  // namespace quorrel
