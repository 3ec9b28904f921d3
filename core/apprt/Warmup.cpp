#include "apprt/Warmup.h"

#include "font/FontDiscovery.h"
#include "font/SharedGridSet.h"
#include "os/Log.h"
#include "os/Thread.h"

namespace quorrel::apprt {

namespace {

namespace log = quorrel::log;

// Opens the colour emoji font once: the first lookup through the font
// configuration library builds its caches, which is slow.
void fontWarmupMain(void*) {
    os::AltSignalStack altStack;
    font::FontDiscovery discovery;
    font::OwnedDescriptor want;
    want.family = font::BuiltinFonts{}.emojiFamily;
    want.size = 12;
    auto found = discovery.discover(want.view());
    if (!found) return;
    if (auto face = found->next()) (void)face->load(font::FontSize{});
}

}  // namespace

void startWarmupThreads() {
    if (auto t = os::startThread(fontWarmupMain, nullptr, true); !t)
        log::emit(log::Scope::app, log::Level::warning,
                  "font warmup thread spawn failed err=", log::ErrorValue(t.error()));
}

}  // namespace quorrel::apprt
