#pragma once

// The Providers settings pane: the model-provider endpoints of one host, each with Test,
// Fetch models, Remove and Use model, and a form that adds one. The API key goes to the
// backend on standard input only and is emptied when sent and when the pane is hidden.

#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

#include "Tolvane/Model/Envelope.h"
#include "Tolvane/Model/Models.h"

class QVBoxLayout;

namespace tolvane {

class TButton;
class TField;
class TSecretField;
class TolvaneStore;

class ProvidersSettings : public QWidget {
    Q_OBJECT
public:
    explicit ProvidersSettings(TolvaneStore& store, std::optional<std::string> fixture = std::nullopt,
                               QWidget* parent = nullptr);

    // The model ids of the form's "Models" text: split at commas, blanks trimmed, empties dropped.
    static std::vector<std::string> modelIDs(const std::string& text);

    QCoro::Task<void> load();
    void chooseHost(const std::string& host);
    // Runs one row command; `controller` commands carry the host in their own words.
    void perform(std::vector<std::string> args, std::string success, bool controller);
    void save();
    // "Remove" asks for a second press within 4 s before it deletes anything.
    void remove(const std::string& id);

    const std::string& host() const { return host_; }
    const std::vector<ProviderRecord>& providers() const { return providers_; }
    bool busy() const { return busy_; }
    const std::optional<Envelope>& failure() const { return failure_; }
    const QString& command() const { return command_; }
    const QString& message() const { return message_; }
    TField* idField() const { return id_; }
    TField* nameField() const { return name_; }
    TField* urlField() const { return url_; }
    TSecretField* keyField() const { return key_; }
    TField* modelsField() const { return models_; }
    TButton* saveButton() const { return save_; }
    void setWireAPI(std::string wire);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    static QCoro::Task<void> loadTask(QPointer<ProvidersSettings> self, TolvaneStore& store);
    static QCoro::Task<void> runTask(QPointer<ProvidersSettings> self, TolvaneStore& store,
                                     std::vector<std::string> words, std::optional<std::string> host,
                                     std::optional<std::string> input, std::string success);
    void applyFixture();
    void fail(const Envelope& envelope, QString command);
    void refresh();
    void refreshSave();

    TolvaneStore& store_;
    std::optional<std::string> fixture_;
    std::vector<ProviderRecord> providers_;
    std::string host_;
    std::string wireAPI_ = "responses";
    bool busy_ = false;
    std::optional<Envelope> failure_;
    QString command_;
    QString message_;
    int generation_ = 0;
    std::optional<std::string> armed_;
    QVBoxLayout* list_ = nullptr;
    QWidget* listBody_ = nullptr;
    QVBoxLayout* status_ = nullptr;
    QWidget* statusBody_ = nullptr;
    QWidget* form_ = nullptr;
    QWidget* wireHolder_ = nullptr;
    TField* id_ = nullptr;
    TField* name_ = nullptr;
    TField* url_ = nullptr;
    TSecretField* key_ = nullptr;
    TField* models_ = nullptr;
    TButton* save_ = nullptr;
};

}  // namespace tolvane
