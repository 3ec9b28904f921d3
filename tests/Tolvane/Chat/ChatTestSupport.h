#pragma once

// A chat session over the store's fakes with the bundled transcript, and helpers to show and
// drive views on the offscreen platform.

#include <QApplication>
#include <QWidget>
#include <fstream>
#include <sstream>

#include "Tolvane/Conversation/ConversationTestSupport.h"

namespace tolvane::testing {

inline TranscriptPage fixtureTranscript() {
    std::ifstream in(std::string(TOLVANE_TEST_FIXTURES) + "/chat/transcript.json");
    std::stringstream text;
    text << in.rdbuf();
    return *parseJSON<TranscriptPage>(text.str());
}

inline void pump() {
    for (int i = 0; i < 8; ++i) QApplication::processEvents();
}

struct ChatViewFixture : ChatFixture {
    ChatViewFixture() {
        open();
        deliver({TranscriptLine{TranscriptLine::Page{fixtureTranscript()}}});
    }
    void addEvent(const std::string& id, const std::string& text) {
        TranscriptEvent e;
        e.id = id;
        e.kind = "assistant";
        e.text = text;
        deliver({TranscriptLine{TranscriptLine::Event{e}}});
    }
};

// Shows a widget at a size and lets it lay out.
inline void show(QWidget& widget, int width, int height) {
    widget.resize(width, height);
    widget.show();
    pump();
}

}  // namespace tolvane::testing
