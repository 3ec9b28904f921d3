/*
 * Starts threads with fixed stack settings and tries to give each an alternate signal stack while
 * its body runs. startThread passes the body and its argument in a heap-allocated Start;
 * trampoline, on the new thread, takes that over, installs the stack and calls the body.
 */
#include "os/Thread.h"

#include <sys/mman.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <new>

namespace quorrel::os {

AltSignalStack::AltSignalStack() noexcept {
    stack_t current{};
    if (::sigaltstack(nullptr, &current) != 0) return;
    // A stack someone else installed (a sanitizer runtime, say) stays theirs.
    if (!(current.ss_flags & SS_DISABLE)) return;
    void* mem = ::mmap(nullptr, altSignalStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mem == MAP_FAILED) return;
    stack_t ours{};
    ours.ss_sp = mem;
    ours.ss_size = altSignalStackSize;
    if (::sigaltstack(&ours, nullptr) != 0) {
        ::munmap(mem, altSignalStackSize);
        return;
    }
    // Set only once the stack is installed, so a null mem_ tells the destructor there is nothing
    // to undo.
    mem_ = mem;
}

AltSignalStack::~AltSignalStack() {
    if (!mem_) return;
    stack_t off{};
    // The stack must be disabled before it is unmapped, or a signal could be delivered onto
    // missing memory.
    off.ss_flags = SS_DISABLE;
    ::sigaltstack(&off, nullptr);
    ::munmap(mem_, altSignalStackSize);
}

namespace {

struct Start {
    void (*body)(void*);
    void* arg;
};

void* trampoline(void* p) {
    Start start = *static_cast<Start*>(p);
    // Freed before the body runs, so a body that never returns holds no Start.
    delete static_cast<Start*>(p);
    AltSignalStack altStack;
    start.body(start.arg);
    return nullptr;
}

}  // namespace

std::expected<pthread_t, Error> startThread(void (*body)(void*), void* arg, bool detached) {
    auto* start = new (std::nothrow) Start{body, arg};
    if (!start) return std::unexpected(Error::OutOfMemory);
    pthread_attr_t attr;
    if (::pthread_attr_init(&attr) != 0) {
        delete start;
        return std::unexpected(Error::Unexpected);
    }
    ::pthread_attr_setstacksize(&attr, threadStackSize);
    ::pthread_attr_setguardsize(&attr, threadGuardSize);
    if (detached) ::pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t thread{};
    const int rc = ::pthread_create(&thread, &attr, &trampoline, start);
    ::pthread_attr_destroy(&attr);
    if (rc != 0) {
        // No thread exists to take Start over, so it is still owned here; after a success only
        // trampoline may free it.
        delete start;
        return std::unexpected(rc == EAGAIN ? Error::SystemResources : Error::Unexpected);
    }
    return thread;
}

}  // namespace quorrel::os
