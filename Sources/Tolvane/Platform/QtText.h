#pragma once
// UTF-8 text of the backend records as Qt strings.

#include <QString>
#include <string>

namespace tolvane {

inline QString q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace tolvane
