/*
 * Log output lands in two stores with separate locks: an anonymous memory file read under
 * log::stderrLock(), and a file-wide vector under recordsLock. The vector is global because the
 * syslog hook is a plain function with no capture object to reach. The constructor readies both
 * stores before it redirects the sink, and the readers return copies, so logging may go on while a
 * test inspects them.
 */
#include "support/core/LogCapture.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>

namespace quorrel::testsupport {

namespace {

std::mutex recordsLock;
std::vector<LogCapture::Record> records;
bool active = false;

void keepRecord(const log::SyslogHandle* handle, log::SyslogType type, const char* text) {
    std::lock_guard g(recordsLock);
    records.push_back({handle->tag, type, text});
}

}  // namespace

LogCapture::LogCapture(std::uint8_t destinations) {
    if (active) std::abort();  // one capture at a time
    active = true;
    fd_ = ::memfd_create("log-capture", MFD_CLOEXEC);
    if (fd_ < 0) std::abort();
    savedDestinations_ = log::destinations();
    {
        std::lock_guard g(recordsLock);
        records.clear();
    }
    log::testing::resetOnceKeys();
    log::testing::setStderrFd(fd_);
    log::testing::setSyslogHook(&keepRecord);
    log::testing::setDestinations(destinations);
}

LogCapture::~LogCapture() {
    log::testing::setDestinations(savedDestinations_);
    log::testing::setSyslogHook(nullptr);
    {
        // Wait out any line still being written to our file.
        std::lock_guard g(log::stderrLock());
        log::testing::setStderrFd(STDERR_FILENO);
    }
    ::close(fd_);
    active = false;
}

std::string LogCapture::stderrText() const {
    std::lock_guard g(log::stderrLock());
    std::string out;
    char buf[4096];
    off_t off = 0;
    while (true) {
        // pread takes its own offset, so reading leaves the descriptor's file position, which
        // writers through fd_ share, untouched.
        const ssize_t n = ::pread(fd_, buf, sizeof buf, off);
        if (n <= 0) break;
        out.append(buf, static_cast<std::size_t>(n));
        off += n;
    }
    return out;
}

// Empty lines are kept, but a final newline adds none: "a\n\nb\n" gives "a", "", "b".
std::vector<std::string> LogCapture::stderrLines() const {
    const std::string text = stderrText();
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t nl = text.find('\n', start);
        if (nl == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    return lines;
}

std::vector<LogCapture::Record> LogCapture::syslogRecords() const {
    std::lock_guard g(recordsLock);
    return records;
}

std::vector<std::string> LogCapture::syslogTexts() const {
    std::vector<std::string> out;
    for (const Record& r : syslogRecords()) out.push_back(r.text);
    return out;
}

void LogCapture::clear() {
    {
        std::lock_guard g(log::stderrLock());
        // ftruncate doesn't move the file position; without the lseek, the next write would land
        // at the old offset behind a run of zero bytes.
        if (::ftruncate(fd_, 0) != 0 || ::lseek(fd_, 0, SEEK_SET) != 0) std::abort();
    }
    std::lock_guard g(recordsLock);
    records.clear();
}

}  // namespace quorrel::testsupport
