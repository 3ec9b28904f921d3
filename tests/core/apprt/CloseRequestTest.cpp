/*
 * Checks the decision whether closing a surface needs a confirmation, then the hand-off of the
 * close request to the host. The table combines facts that pull in opposite directions, which
 * fixes their precedence: read-only beats an exited child, that beats the configured choice, and
 * that beats what the screen shows. The hand-off passes the view pointer and the answer through
 * unchanged.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "apprt/CloseRequest.h"
#include "support/core/LogCapture.h"

using namespace quorrel;
using namespace quorrel::apprt;
using Confirm = config::ConfirmCloseSurface;

TEST(CloseRequest, WhenClosingNeedsConfirmation) {
    struct Case {
        const char* name;
        CloseFacts facts;
        bool want;
    };
    const Case cases[] = {
        {"shell at a prompt", {.cursorRowIsPrompt = true}, false},
        {"typing at the prompt", {.cursorContentIsOutput = false}, false},
        {"program producing output", {}, true},
        {"full-screen program", {.alternateScreen = true, .cursorRowIsPrompt = true}, true},
        {"read-only always asks", {.readonly = true, .childExited = true, .confirm = Confirm::false_}, true},
        {"exited child never asks", {.childExited = true, .confirm = Confirm::always}, false},
        {"confirmation off", {.confirm = Confirm::false_, .alternateScreen = true}, false},
        {"confirmation always", {.confirm = Confirm::always, .cursorRowIsPrompt = true}, true},
    };
    for (const Case& c : cases) EXPECT_EQ(needsConfirmQuit(c.facts), c.want) << c.name;
}

TEST(CloseRequest, GoesToTheHostOrIsLogged) {
    // Static, because the callback is a plain C function pointer and its lambda cannot capture
    // locals.
    static void* seenUserdata = nullptr;
    // -1 tells a callback that never ran from one that was given false.
    static int seenConfirm = -1;
    quorrel_runtime_callbacks_s cb{};
    cb.close_surface = [](void* ud, bool confirm) {
        seenUserdata = ud;
        seenConfirm = confirm;
    };
    int view = 0;
    requestClose(cb, &view, true);
    EXPECT_EQ(seenUserdata, &view);
    EXPECT_EQ(seenConfirm, 1);

    testsupport::LogCapture logs;
    // Without a callback the request has nowhere to go and must end in a log line, not in a call
    // through null.
    cb.close_surface = nullptr;
    requestClose(cb, &view, false);
    EXPECT_THAT(logs.stderrLines(),
                ::testing::Contains("info(embedded_window): runtime embedder does not support closing a surface"));
}
