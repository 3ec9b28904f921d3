#pragma once
// A host-fed terminal session that collects what the terminal writes back to the program, and a
// way to ask the terminal a question and wait for its answer.

#include <QByteArray>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <memory>
#include <mutex>

#include "QuorrelTerminal/InMemoryTerminalSession.h"
#include "QuorrelTerminal/TerminalView.h"

namespace quorrel::view::test_support {

struct HostFedReplies {
    std::mutex lock;
    QByteArray replies;
    std::shared_ptr<InMemoryTerminalSession> session = std::make_shared<InMemoryTerminalSession>(
        [this](const QByteArray& b) {
            std::lock_guard g(lock);
            replies += b;
        },
        nullptr);

    // Writes `question` as the program's output and waits for a reply holding `final` (frames
    // for up to 30 s); empty when none came.
    QByteArray ask(TerminalView& view, const QByteArray& question, char final) {
        {
            std::lock_guard g(lock);
            replies.clear();
        }
        session->receive(question);
        QSignalSpy frames(&view, &TerminalView::frameReady);
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 30000) {
            {
                std::lock_guard g(lock);
                if (replies.contains(final)) return replies;
            }
            frames.wait(50);
        }
        return {};
    }
};

}  // namespace quorrel::view::test_support
