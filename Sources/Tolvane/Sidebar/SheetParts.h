#pragma once

// Pieces the sidebar's own sheets share: their content column and the error block of a failed
// backend command with its copyable command line.

#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Tolvane/Model/Envelope.h"

class QWidget;

namespace tolvane {

class ErrorBlock;

namespace SheetParts {

// The key hint of a sheet's primary button: the first alternate chord of the table's row.
std::optional<QString> primaryKey();
// A widget with a margin-less vertical layout, spaced `spacing` x zoom.
QWidget* column(double spacing);
// The reply's message (else `fallback`) and hint, and "tolvane " with the full command line.
ErrorBlock* errorBlock(const Envelope& reply, const std::string& fallback, const std::vector<std::string>& words,
                       const std::string& host, std::function<void()> retry = {});

}  // namespace SheetParts
}  // namespace tolvane
