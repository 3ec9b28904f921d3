#pragma once
// Captures what the core's log sink writes, for assertions on log lines.
//
//   quorrel::testsupport::LogCapture logs;            // stderr + syslog on
//   quorrel::log::pageListSplitCloneFailed(quorrel::Error::OutOfMemory);
//   EXPECT_THAT(logs.stderrLines(), testing::Contains(
//       "error(page_list): error cloning rows for split err=error.OutOfMemory"));
//
// While a capture lives, standard-error lines go to a memory file instead of
// fd 2 and syslog records are kept instead of sent. The once-per-key set is
// emptied on entry, so once-only warnings show again in each test. Only one
// capture may exist at a time; the destructor puts everything back.

#include <cstdint>
#include <string>
#include <vector>

#include "os/Log.h"

namespace quorrel::testsupport {

class LogCapture {
public:
    struct Record {
        std::string tag;  // "local.quorrel/<scope>"
        log::SyslogType type;
        std::string text;
    };

    explicit LogCapture(std::uint8_t destinations = log::destStderr | log::destSyslog);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Everything written to standard error so far, byte for byte.
    std::string stderrText() const;
    // The standard-error lines without their "\n" (a last unterminated piece too).
    std::vector<std::string> stderrLines() const;
    // The syslog records so far, in order.
    std::vector<Record> syslogRecords() const;
    // Only the syslog texts.
    std::vector<std::string> syslogTexts() const;

    // Forgets what was captured.
    void clear();

private:
    int fd_ = -1;
    std::uint8_t savedDestinations_ = 0;
};

}  // namespace quorrel::testsupport
