#pragma once

// Pieces the sidebar's own sheets share: their content column and the error block of a failed
// backend command with its copyable command line.

#include <QPointer>
#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Tolvane/Model/Envelope.h"

class QBoxLayout;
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

// The error block of a sheet whose command is built from what the operator types: after a failure
// it names the command for the text typed now, so a corrected name is what gets copied.
class FollowingErrorBlock {
public:
    void fail(Envelope reply);
    // Shows the block in `box` for `typed` (built again only when that changed); nothing before a
    // failure.
    void show(QBoxLayout* box, const std::string& typed, const std::string& fallback,
              const std::vector<std::string>& words, const std::string& host);
    ErrorBlock* block() const { return block_; }
    const std::optional<Envelope>& reply() const { return reply_; }

private:
    std::optional<Envelope> reply_;
    std::string typed_;
    QPointer<ErrorBlock> block_;
};

}  // namespace SheetParts
}  // namespace tolvane
