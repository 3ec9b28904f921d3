#pragma once

// One stored default model and effort of a runtime and role, on all hosts or one host, written
// with `config set` as soon as it changes.

#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Tolvane/Model/Envelope.h"
#include "Tolvane/Model/ModelSelection.h"
#include "Tolvane/Model/Models.h"

namespace tolvane {

class EffortControl;
class ModelPopup;
class TText;
class TolvaneStore;
class WindowCaption;

// The message under a settings editor: the error's message, else the warnings joined by " · ".
std::string replyMessage(const Envelope& reply);

class DefaultModelCell : public QWidget {
    Q_OBJECT
public:
    struct Options {
        std::string runtime;
        std::string role;
        std::optional<std::string> host;
        std::vector<ModelEntry> models;
        bool inherited = false;
        std::function<void()> onSaved;
    };
    DefaultModelCell(TolvaneStore& store, Options options, std::optional<DefaultRow> defaults,
                     QWidget* parent = nullptr);

    // Seeds the shown values from the stored ones; nothing is written.
    void setDefaults(std::optional<DefaultRow> defaults);
    // A reloaded roster; the shown values stay.
    void setModels(std::vector<ModelEntry> models);
    // The operator's choices, as the popup and the effort control make them.
    void chooseModel(const std::string& model);
    void chooseEffort(const std::string& effort);
    // Records the real context window of the chosen model.
    void recordWindow(std::int64_t tokens);

    const ModelSelection& selection() const { return selection_; }
    const std::optional<ModelSelection>& seeded() const { return seeded_; }
    const std::string& message() const { return message_; }
    WindowCaption* windowCaption() const { return caption_; }

private:
    void save(const std::string& field, const std::string& value);
    void send(const std::string& field);
    void refresh();
    static QCoro::Task<void> write(QPointer<DefaultModelCell> self, TolvaneStore* store, std::string field,
                                   std::vector<std::string> words, std::optional<std::string> host);

    TolvaneStore& store_;
    Options options_;
    std::optional<DefaultRow> defaults_;
    ModelSelection selection_;
    std::optional<ModelSelection> seeded_;
    std::string message_;
    // One write per field at a time; a value chosen meanwhile is sent when it returns.
    std::map<std::string, bool> writing_;
    std::map<std::string, std::string> queued_;
    ModelPopup* popup_;
    EffortControl* effort_;
    WindowCaption* caption_ = nullptr;
    TText* note_;
};

}  // namespace tolvane
