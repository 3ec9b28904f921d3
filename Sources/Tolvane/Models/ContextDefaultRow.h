#pragma once

// The default context limit of one runtime, on all hosts or one host: a share of the window,
// a token count or "auto", written with `models ctx` on Return.

#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Tolvane/Bridge/CLICommands.h"
#include "Tolvane/Model/Models.h"

namespace tolvane {

class TField;
class TText;
class TolvaneStore;

namespace DefaultContextSelection {

struct Initial {
    std::string context;  // a token count
    std::string percent;  // a share, or "auto"
};
// The field's text from the stored defaults: the configured count, the derived share, or the
// runtime's placeholder ("auto" for codex, "70" otherwise).
Initial initial(const std::string& runtime, const std::optional<DefaultRow>& defaults);
// "models ctx <runtime> <value>", or the failure envelope when a word would read as an option.
CLICommands::Line argv(const std::string& runtime, const std::string& context, const std::string& percent);
// For typed text: a count above 100, else the text as a share ("auto" stays "auto"). Text that
// is no number goes with "%" too, for the backend to judge; an emptied field sends "auto".
CLICommands::Line argv(const std::string& runtime, const std::string& field);
// The value word of typed text in that line.
std::string value(const std::string& field);
// Trimmed of spaces and tabs, lower-cased, without "%".
std::string normalized(const std::string& text);
// An optional sign and digits within 64 bits.
std::optional<long long> number(const std::string& normalized);

}  // namespace DefaultContextSelection

class ContextDefaultRow : public QWidget {
    Q_OBJECT
public:
    ContextDefaultRow(TolvaneStore& store, std::string runtime, std::optional<std::string> host,
                      std::optional<DefaultRow> defaults, QWidget* parent = nullptr);

    void setDefaults(std::optional<DefaultRow> defaults);
    const std::string& field() const { return field_; }
    void setField(const std::string& text);
    // "%" for a share, then "= 140K" for the stored limit, two spaces apart.
    std::string trailing() const;
    void save();
    bool saved() const { return saved_; }
    const std::string& message() const { return message_; }
    TField* editor() const { return editor_; }

private:
    void refresh();
    static QCoro::Task<void> write(QPointer<ContextDefaultRow> self, TolvaneStore* store,
                                   std::vector<std::string> words, std::optional<std::string> host);

    TolvaneStore& store_;
    std::string runtime_;
    std::optional<std::string> host_;
    std::optional<DefaultRow> defaults_;
    std::string field_;
    bool saved_ = false;
    std::string message_;
    int generation_ = 0;
    bool seeded_ = false;
    TField* editor_;
    TText* savedMark_;
    TText* note_;
};

}  // namespace tolvane
