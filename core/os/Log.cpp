/*
 * Formats log messages and delivers them to syslog, standard error or both. The emit template
 * drops a message early when the destination set is zero; otherwise emitPieces runs the pieces
 * once per active destination, through a Writer that collects text on the heap for syslog or
 * passes it through a small stack buffer to standard error. The logFormat overloads know only the
 * Writer interface, so they serve both. Destinations, handles, the socket and the once-keys are
 * process-wide atomics, while a mutex keeps standard-error lines whole. Until configure has stored
 * a destination set, messages are discarded.
 */
#include "os/Log.h"

#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace quorrel::log {

namespace detail {
std::atomic<std::uint8_t> destinationSet{0};
}  // namespace detail

namespace {

// Generated from the same list as the Scope enumeration, so an enumerator's value is the index of
// its name.
constexpr std::array<std::string_view, scopeCount> kScopeNames = {
#define QUORREL_LOG_SCOPE_NAME(id, text) std::string_view(text),
    QUORREL_LOG_SCOPES(QUORREL_LOG_SCOPE_NAME)
#undef QUORREL_LOG_SCOPE_NAME
};

constexpr std::string_view kSubsystem = "local.quorrel";

std::atomic<int> stderrFd{STDERR_FILENO};
std::atomic<testing::SyslogHook> syslogHook{nullptr};

// A slot goes from null to a handle once and is not replaced or freed afterwards, which lets
// callers keep the pointer without a lock.
std::array<std::atomic<SyslogHandle*>, scopeCount> handleSlots{};

constexpr std::uint32_t kEmptyKey = 0xFFFFFFFFu;
#define QUORREL_E4 kEmptyKey, kEmptyKey, kEmptyKey, kEmptyKey
// Spelled out because zero is an ordinary key: a zero-initialised table would look as if key 0 had
// been claimed in every slot.
std::array<std::atomic<std::uint32_t>, 16> onceKeys{{QUORREL_E4, QUORREL_E4, QUORREL_E4, QUORREL_E4}};
#undef QUORREL_E4

// Standard error through a 64-byte buffer on the caller's stack; no heap.
class StderrWriter final : public Writer {
public:
    explicit StderrWriter(int fd) noexcept : fd_(fd) {}

    // Copies as much as fits and flushes whenever the buffer is full. A 150-byte piece goes out as
    // 64 and 64 bytes, and the last 22 wait for more text or the final flush.
    void write(std::string_view bytes) noexcept override {
        while (!bytes.empty() && !failed_) {
            const std::size_t n = std::min(bytes.size(), buf_.size() - len_);
            std::memcpy(buf_.data() + len_, bytes.data(), n);
            len_ += n;
            bytes.remove_prefix(n);
            if (len_ == buf_.size()) flush();
        }
    }

    void flush() noexcept {
        std::size_t off = 0;
        while (off < len_ && !failed_) {
            // A write may take only part of the buffer, so the loop continues from the offset
            // reached. An interrupted call is repeated; any other failure, or a zero result, sets
            // the failed flag, and the rest of the message is dropped.
            const ssize_t w = ::write(fd_, buf_.data() + off, len_ - off);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                failed_ = true;
                break;
            }
            off += static_cast<std::size_t>(w);
        }
        len_ = 0;
    }

private:
    int fd_;
    std::array<char, 64> buf_{};
    std::size_t len_ = 0;
    bool failed_ = false;
};

// The syslog text, on the process heap; out of memory only marks it failed.
class HeapWriter final : public Writer {
public:
    explicit HeapWriter(std::size_t initial) noexcept {
        // The minimum of 16 keeps the capacity above zero, which the doubling in reserve relies on
        // to make progress.
        cap_ = initial < 16 ? 16 : initial;
        data_ = static_cast<char*>(std::malloc(cap_));
        if (!data_) failed_ = true;
    }
    ~HeapWriter() { std::free(data_); }
    HeapWriter(const HeapWriter&) = delete;
    HeapWriter& operator=(const HeapWriter&) = delete;

    void write(std::string_view bytes) noexcept override {
        if (failed_ || bytes.empty()) return;
        // The extra byte keeps room for the NUL that finish appends.
        if (!reserve(len_ + bytes.size() + 1)) return;
        std::memcpy(data_ + len_, bytes.data(), bytes.size());
        len_ += bytes.size();
    }

    // The NUL-terminated text, or null when building it failed.
    const char* finish() noexcept {
        // The text still belongs to the writer and is freed with it, so it must be used while the
        // writer is alive.
        if (failed_ || !reserve(len_ + 1)) return nullptr;
        data_[len_] = '\0';
        return data_;
    }

private:
    bool reserve(std::size_t need) noexcept {
        if (need <= cap_) return true;
        // Capacity doubles until the request fits: with 60 bytes held in 64, adding 10 needs 71
        // and grows to 128.
        std::size_t cap = cap_ * 2;
        while (cap < need) cap *= 2;
        char* grown = static_cast<char*>(std::realloc(data_, cap));
        // A failed realloc leaves the old block allocated. data_ still points to it, so the
        // destructor frees it.
        if (!grown) {
            failed_ = true;
            return false;
        }
        data_ = grown;
        cap_ = cap;
        return true;
    }

    char* data_ = nullptr;
    std::size_t len_ = 0;
    std::size_t cap_ = 0;
    bool failed_ = false;
};

std::string_view trimBlanks(std::string_view s) noexcept {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// One datagram socket for the process, created on first use.
int syslogSocket() noexcept {
    static std::atomic<int> sock{-1};
    int fd = sock.load(std::memory_order_acquire);
    if (fd >= 0) return fd;
    // A failure is not remembered; the next message tries to create the socket again.
    fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    int expected = -1;
    // Two threads may both have created a socket. The loser closes its own and returns the
    // winner's, which the failed exchange has put into expected.
    if (!sock.compare_exchange_strong(expected, fd, std::memory_order_acq_rel)) {
        ::close(fd);
        return expected;
    }
    return fd;
}

// Together with syslogType this shifts the names by one step: Level::error travels as fault and is
// sent as LOG_ERR, while Level::warning travels as error and is sent as LOG_WARNING.
int syslogSeverity(SyslogType type) noexcept {
    switch (type) {
    case SyslogType::fault: return LOG_ERR;
    case SyslogType::error: return LOG_WARNING;
    case SyslogType::info: return LOG_INFO;
    }
    return LOG_INFO;
}

}  // namespace

std::string_view levelWord(Level level) noexcept {
    switch (level) {
    case Level::error: return "error";
    case Level::warning: return "warning";
    case Level::info: return "info";
    }
    return "info";
}

std::string_view scopeName(Scope scope) noexcept {
    const auto i = static_cast<std::size_t>(scope);
    // A value outside the table, such as count_, yields "default" instead of reading past the end.
    return i < kScopeNames.size() ? kScopeNames[i] : std::string_view("default");
}

SyslogType syslogType(Level level) noexcept {
    switch (level) {
    case Level::error: return SyslogType::fault;
    case Level::warning: return SyslogType::error;
    case Level::info: return SyslogType::info;
    }
    return SyslogType::info;
}

// ---------------------------------------------------------------------------

std::uint8_t destinations() noexcept { return detail::destinationSet.load(std::memory_order_relaxed); }

std::uint8_t parseDestinations(std::optional<std::string_view> value) noexcept {
    if (!value) return destSyslog;
    const std::string_view v = *value;
    // The boolean words count only as the entire value, in exactly these spellings. Inside a comma
    // list they are unknown entries.
    if (v == "1" || v == "t" || v == "T" || v == "true") return destSyslog | destStderr;
    if (v == "0" || v == "f" || v == "F" || v == "false") return 0;

    // Entries modify a set that starts with syslog on, from left to right: "stderr" gives 3, and
    // "stderr,no-macos" goes from 3 to 1, which is standard error alone.
    std::uint8_t set = destSyslog;
    std::string_view rest = v;
    while (true) {
        const std::size_t comma = rest.find(',');
        std::string_view entry = trimBlanks(rest.substr(0, comma));
        bool off = false;
        if (entry.starts_with("no-")) {
            off = true;
            entry.remove_prefix(3);
        }
        std::uint8_t bit = 0;
        // A trailing comma also counts as a bad entry, since it leaves an empty one: "stderr,"
        // ends as syslog only.
        if (entry == "macos") bit = destSyslog;
        else if (entry == "stderr") bit = destStderr;
        else return destSyslog;  // one bad entry spoils the whole value
        set = off ? static_cast<std::uint8_t>(set & ~bit) : static_cast<std::uint8_t>(set | bit);
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return set;
}

void configure(std::optional<std::string_view> quorrelLog) noexcept {
    detail::destinationSet.store(destSyslog, std::memory_order_relaxed);
    detail::destinationSet.store(parseDestinations(quorrelLog), std::memory_order_relaxed);
}

std::recursive_mutex& stderrLock() noexcept {
    // Constructed on first use, which the language makes thread-safe. Because the mutex is
    // recursive, a logFormat that logs in turn while emitPieces holds it does not deadlock its own
    // thread.
    static std::recursive_mutex lock;
    return lock;
}

// ---------------------------------------------------------------------------
// Value forms

void logFormat(Writer& w, std::string_view text) noexcept { w.write(text); }

void logFormat(Writer& w, const char* text) noexcept {
    // A null pointer adds nothing to the message; string_view could not be built from one.
    if (text) w.write(std::string_view(text));
}

void logFormat(Writer& w, ErrorValue e) noexcept {
    w.write("error.");
    w.write(e.name);
}

void logFormat(Writer& w, Tag t) noexcept {
    w.writeChar('.');
    w.write(t.name);
}

void logFormat(Writer& w, UnnamedEnum e) noexcept {
    w.write("@enumFromInt(");
    formatSigned(w, e.value);
    w.writeChar(')');
}

void logFormat(Writer& w, Hex h) noexcept {
    // A 64-bit value has at most 16 hexadecimal digits, so to_chars cannot run out of room and its
    // error code needs no check.
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, h.value, 16);
    w.write(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
}

std::string_view errnoShortName(int value) noexcept {
    const char* name = ::strerrorname_np(value);
    // Drops the leading E, so "ENOTTY" becomes "NOTTY". An unknown value gives an empty view,
    // which the callers take as the cue to print a number. The view points into the C library's
    // constant strings and is not to be freed.
    if (!name || name[0] != 'E' || name[1] == '\0') return {};
    return std::string_view(name + 1);
}

void logFormat(Writer& w, ErrnoName e) noexcept {
    const std::string_view name = errnoShortName(e.value);
    if (name.empty()) formatSigned(w, e.value);
    else w.write(name);
}

void logFormat(Writer& w, ErrnoTag e) noexcept {
    const std::string_view name = errnoShortName(e.value);
    // A value without a name, say 9999, comes out as "@enumFromInt(9999)", whereas the ErrnoName
    // form prints plain "9999".
    if (name.empty()) logFormat(w, UnnamedEnum{e.value});
    else logFormat(w, Tag{name});
}

void logFormat(Writer& w, bool b) noexcept { w.write(b ? "true" : "false"); }

void formatSigned(Writer& w, std::int64_t v) noexcept {
    // The longest 64-bit values take 20 characters, sign included, so 24 are enough here and in
    // formatUnsigned.
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    w.write(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
}

void formatUnsigned(Writer& w, std::uint64_t v) noexcept {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    w.write(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
}

// ---------------------------------------------------------------------------
// Syslog shim

SyslogHandle* syslogCreate(std::string_view subsystem, std::string_view category) noexcept {
    // The caller owns the handle and gives it back through syslogRelease; null means out of
    // memory.
    auto* h = static_cast<SyslogHandle*>(std::malloc(sizeof(SyslogHandle)));
    if (!h) return nullptr;
    std::size_t n = 0;
    auto put = [&](std::string_view s) {
        // Limits each part to the space left before the NUL. n stays at or below 63, so the
        // subtraction cannot wrap; "local.quorrel/" uses 14 bytes, leaving 49 for the category
        // before it is cut.
        const std::size_t take = std::min(s.size(), sizeof h->tag - 1 - n);
        std::memcpy(h->tag + n, s.data(), take);
        n += take;
    };
    put(subsystem);
    put("/");
    put(category);
    h->tag[n] = '\0';
    return h;
}

void syslogRelease(SyslogHandle* handle) noexcept { std::free(handle); }

bool syslogTypeEnabled(const SyslogHandle* handle, SyslogType) noexcept { return handle != nullptr; }

void syslogWithType(const SyslogHandle* handle, SyslogType type, const char* text) noexcept {
    if (!syslogTypeEnabled(handle, type) || !text) return;
    // An installed hook replaces delivery completely: no socket is opened and no header is built.
    // The acquire load pairs with the release store in setSyslogHook.
    if (auto hook = syslogHook.load(std::memory_order_acquire)) {
        hook(handle, type, text);
        return;
    }
    const int fd = syslogSocket();
    if (fd < 0) return;

    // "<PRI>Mmm dd hh:mm:ss TAG[PID]: TEXT": the classic local syslog datagram.
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char head[160];
    // Facility and severity share one number: LOG_USER is 8 and LOG_WARNING is 4, so a warning
    // starts with "<12>".
    const int pri = LOG_USER | syslogSeverity(type);
    const int n =
        std::snprintf(head, sizeof head, "<%d>%s %2d %02d:%02d:%02d %s[%d]: ", pri, kMonths[tm.tm_mon % 12], tm.tm_mday,
                      tm.tm_hour, tm.tm_min, tm.tm_sec, handle->tag, static_cast<int>(::getpid()));
    if (n <= 0) return;
    // snprintf returns the length it wanted, which can exceed the buffer; the limit keeps the send
    // within the 159 characters that were stored.
    const std::size_t headLen = std::min(static_cast<std::size_t>(n), sizeof head - 1);

    // Header and text leave as one datagram without being joined in memory first. The const_cast
    // only satisfies iovec's field type, as sendmsg does not modify the text.
    iovec iov[2] = {{head, headLen}, {const_cast<char*>(text), std::strlen(text)}};
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, "/dev/log", sizeof addr.sun_path - 1);
    // The address goes with every message because the socket is not connected, so a restarted
    // syslog daemon is reached without reopening it. The call does not block: if the receiver's
    // queue is full, the record is dropped.
    msghdr msg{};
    msg.msg_name = &addr;
    msg.msg_namelen = sizeof addr;
    msg.msg_iov = iov;
    msg.msg_iovlen = 2;
    (void)::sendmsg(fd, &msg, MSG_NOSIGNAL | MSG_DONTWAIT);
}

const SyslogHandle* scopeHandle(Scope scope) noexcept {
    // The modulo keeps any scope value inside the array.
    auto& slot = handleSlots[static_cast<std::size_t>(scope) % scopeCount];
    SyslogHandle* h = slot.load(std::memory_order_acquire);
    if (h) return h;
    SyslogHandle* created = syslogCreate(kSubsystem, scopeName(scope));
    if (!created) return nullptr;
    SyslogHandle* expected = nullptr;
    // The tag is filled in before the handle is published, and the acquire loads let other threads
    // read it complete. If the exchange fails, expected holds the handle that is already
    // installed.
    if (slot.compare_exchange_strong(expected, created, std::memory_order_acq_rel, std::memory_order_acquire))
        return created;
    syslogRelease(created);  // another thread installed one first
    return expected;
}

// ---------------------------------------------------------------------------

bool claimOnce(std::uint32_t key) noexcept {
    // The marker for a free slot cannot be claimed, since storing it would leave the slot looking
    // free.
    if (key == kEmptyKey) return false;
    for (auto& slot : onceKeys) {
        std::uint32_t cur = slot.load(std::memory_order_acquire);
        if (cur == key) return false;
        // Slots fill from the front, so a key that is present is met before the first free slot.
        // With 7 and 9 stored, claiming 9 stops at the second slot, while 4 takes the third.
        if (cur != kEmptyKey) continue;
        if (slot.compare_exchange_strong(cur, key, std::memory_order_acq_rel, std::memory_order_acquire)) return true;
        // A failed exchange loads what another thread has just stored. The same key means that
        // thread won the claim; a different key sends the search on to the next slot.
        if (cur == key) return false;
    }
    // All 16 slots hold other keys, so a seventeenth key is refused each time and its message
    // stays unlogged.
    return false;
}

namespace detail {

// The pieces refer to the caller's arguments and are formatted anew for each destination, so a
// logFormat must give the same text when run twice.
void emitPieces(Scope scope, Level level, std::initializer_list<Value> pieces) noexcept {
    const bool scoped = scope != Scope::default_;

    if (destinationSet.load(std::memory_order_relaxed) & destSyslog) {
        // Without a handle only the syslog copy is lost; the standard-error part below still runs.
        if (const SyslogHandle* handle = scopeHandle(scope)) {
            HeapWriter text(64);
            if (scoped) {
                text.write(scopeName(scope));
                text.write(": ");
            }
            for (const Value& v : pieces) v.format(text);
            // finish gives null if memory ran out at any point, so syslog gets the complete text
            // or nothing.
            if (const char* s = text.finish()) syslogWithType(handle, syslogType(level), s);
        }
    }

    if (destinationSet.load(std::memory_order_relaxed) & destStderr) {
        // Held from the first byte to the final flush, because a line longer than 64 bytes takes
        // several write calls that another thread's output could otherwise split.
        std::lock_guard guard(stderrLock());
        StderrWriter out(stderrFd.load(std::memory_order_relaxed));
        out.write(levelWord(level));
        if (scoped) {
            // Gives "warning(os_locale): text" with a scope and "warning: text" without one.
            out.writeChar('(');
            out.write(scopeName(scope));
            out.write("): ");
        } else {
            out.write(": ");
        }
        for (const Value& v : pieces) v.format(out);
        out.writeChar('\n');
        // The writer's destructor does not flush, so the end of the line would be lost without
        // this call.
        out.flush();
    }
}

}  // namespace detail

// ---------------------------------------------------------------------------

namespace testing {
void setDestinations(std::uint8_t set) noexcept { detail::destinationSet.store(set, std::memory_order_relaxed); }
void setStderrFd(int fd) noexcept { stderrFd.store(fd, std::memory_order_relaxed); }
void setSyslogHook(SyslogHook hook) noexcept { syslogHook.store(hook, std::memory_order_release); }
// Makes all keys claimable again, so that one test's claims do not silence the messages of the
// next.
void resetOnceKeys() noexcept {
    for (auto& k : onceKeys) k.store(kEmptyKey, std::memory_order_relaxed);
}
}  // namespace testing

}  // namespace quorrel::log
