// The chat views run against user defaults in memory, so that a choice they remember (the
// explorer switch, say) never reaches the settings of whoever runs the tests.
#include <gtest/gtest.h>

#include <memory>

#include "Tolvane/Platform/Preferences.h"

namespace {

class ChatTestDefaults : public ::testing::Environment {
public:
    // Before any test: the shared states keep a reference to the defaults they first see.
    void SetUp() override { tolvane::Preferences::setStandard(std::make_unique<tolvane::MemoryPreferences>()); }
};

[[maybe_unused]] auto* const chatTestDefaults = ::testing::AddGlobalTestEnvironment(new ChatTestDefaults);

}  // namespace
