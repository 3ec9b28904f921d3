#pragma once

// One long-running backend child whose standard output is read as it comes: started in its own
// process group, ended with SIGTERM and then SIGKILL, never left behind as a zombie.

#include <sys/types.h>

#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "Tolvane/Bridge/Shell.h"

class QObject;
class QSocketNotifier;
class QTimer;

namespace tolvane {

class StreamChild {
public:
    struct Callbacks {
        std::function<void(std::string_view)> chunk;  // bytes of standard output, in order
        std::function<void()> end;                    // standard output reached its end
        std::function<void(int)> exit;                // termination status; output read so far is delivered first
    };

    // `context` is the object on whose thread the child is watched; callbacks run there.
    StreamChild(QObject* context, double killGrace) : context_(context), killGrace_(killGrace) {}
    ~StreamChild() { stop(); }

    StreamChild(const StreamChild&) = delete;
    StreamChild& operator=(const StreamChild&) = delete;

    // Starts `executable` with `args`; standard input is a pipe held open, standard error the
    // null device. The error is the errno of the failed start.
    std::expected<void, int> start(const std::string& executable, const std::vector<std::string>& args,
                                   const Environment& env, Callbacks callbacks);
    // Writes to the child's standard input without blocking; the error is the errno.
    std::expected<void, int> write(std::string_view bytes);
    // Lets go of the child: closes the pipes and ends a child that still runs. No callback follows.
    void stop();
    bool running() const { return pid_ > 0; }

private:
    bool readAvailable(int rounds);
    void checkExit();

    QObject* const context_;
    const double killGrace_;
    Callbacks callbacks_;
    pid_t pid_ = -1;
    int pidfd_ = -1;
    bool reaped_ = false;
    int stdin_ = -1;
    int stdout_ = -1;
    QSocketNotifier* readNotifier_ = nullptr;
    QSocketNotifier* exitNotifier_ = nullptr;
    QTimer* exitPoll_ = nullptr;
};

}  // namespace tolvane
