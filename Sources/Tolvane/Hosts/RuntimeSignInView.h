#pragma once

// The sign-in rows of agent runtimes: one runtime on one host with its state and the one
// action that fits it, the device code, the sign-in page and the browser return code while an
// attempt runs, and any failure; the list of a host's runtimes; and a fixed preview of two.

#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Tolvane/DesignSystem/Controls/TField.h"
#include "Tolvane/Model/Envelope.h"
#include "Tolvane/Model/RuntimeRow.h"

class QUrl;
class QVBoxLayout;

namespace tolvane {

class RuntimeSignInModel;
class TButton;

class TolvaneStore;

struct RuntimeSignInRowOptions {
    std::optional<std::string> target;  // the blocked unit's session target ("Restart session")
    bool loginBlocked = false;
    std::optional<double> blockedSince;
    std::optional<std::string> blockedFingerprint;
    bool operator==(const RuntimeSignInRowOptions&) const = default;
};

class RuntimeSignInView : public QWidget {
    Q_OBJECT
public:
    RuntimeSignInView(TolvaneStore& store, std::string host, std::string runtime, RuntimeSignInRowOptions options = {},
                      QWidget* parent = nullptr);
    ~RuntimeSignInView() override;

    // Opens a sign-in page in the browser; tests put their own here.
    static std::function<void(const QUrl&)>& openURL();
    // "Claude Code" for claude, else the id with each word capitalised.
    static std::string runtimeName(const std::string& runtime);

    RuntimeSignInModel& model() const { return *model_; }
    // The header's state text and the buttons shown now, by label.
    QString stateText() const;
    TButton* button(const QString& label) const;
    TField* returnCodeField() const { return field_; }
    QWidget* errorBlock() const { return errorBlock_; }
    const std::optional<double>& firstBlockedSince() const { return firstBlockedSince_; }
    // Changes who the row is for; a new block identity starts a new block time.
    void setOptions(RuntimeSignInRowOptions options);
    // One status poll, as the two-second wait runs it.
    void poll();
    bool pollScheduled() const { return pollScheduled_; }
    // Waits two seconds on the store's clock, then polls; a newer schedule or a stop drops it.
    void schedulePoll();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();
    void rebuild();
    void syncCodeLine();
    void follow();
    void stopPolling();
    void openBrowser();
    void submitCode();
    void restart();
    static QCoro::Task<void> restartTask(QPointer<RuntimeSignInView> self, TolvaneStore* store,
                                         std::vector<std::string> words, std::string host);
    std::optional<double> since() const;
    std::string blockIdentity() const;
    QWidget* header();
    QWidget* activeFlow();
    QWidget* failureBlock();
    TButton* signInAction();
    TButton* addButton(TButton* button);

    TolvaneStore& store_;
    std::string host_;
    std::string runtime_;
    RuntimeSignInRowOptions options_;
    std::shared_ptr<RuntimeSignInModel> model_;
    std::optional<double> firstBlockedSince_;
    QString returnCode_;
    std::optional<std::string> lastURL_;
    std::string pollKey_;
    int pollGeneration_ = 0;
    bool pollScheduled_ = false;
    QVBoxLayout* box_;
    QPointer<QWidget> body_;
    QPointer<QWidget> tail_;
    QPointer<QWidget> codeLine_;
    QPointer<TField> field_;
    QPointer<TButton> continue_;
    QPointer<QWidget> errorBlock_;
    std::vector<QPointer<TButton>> buttons_;
    bool shown_ = false;
    bool restarting_ = false;
};

class HostRuntimeSignIns : public QWidget {
    Q_OBJECT
public:
    HostRuntimeSignIns(TolvaneStore& store, std::string host, bool loginBlocked, QWidget* parent = nullptr);

    bool loading() const { return loading_; }
    const std::vector<RuntimeRow>& runtimes() const { return runtimes_; }
    const std::optional<Envelope>& failure() const { return failure_; }
    const std::vector<RuntimeSignInView*>& rows() const { return rows_; }
    // `runtimes ls` for the host; the list is replaced as a whole, failed replies included.
    QCoro::Task<void> load();
    void startLoad();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();

    TolvaneStore& store_;
    std::string host_;
    bool loginBlocked_;
    std::vector<RuntimeRow> runtimes_;
    std::optional<Envelope> failure_;
    bool loading_ = true;
    QVBoxLayout* box_;
    QPointer<QWidget> body_;
    std::vector<RuntimeSignInView*> rows_;
};

// "Box A" with the codex and claude rows of host "box-a", for preview screens.
class RuntimeSignInPreview : public QWidget {
    Q_OBJECT
public:
    explicit RuntimeSignInPreview(TolvaneStore& store, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace tolvane
