#pragma once
// The fake backend tool that app tests run, and reading what it wrote.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace tolvane::testing {

inline const std::string fakeTool = std::string(TOLVANE_TEST_SUPPORT) + "/tolvane";

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace tolvane::testing
