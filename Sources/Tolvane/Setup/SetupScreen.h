#pragma once

// The first-run setup screen: what is about to happen, the five checks of this machine with
// their quick fixes, the last failure next to its row, and the buttons that set up and check
// again. It probes when shown and when the step changes, and relaunches the store when the
// application becomes active again.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Tolvane/Model/Inventory.h"
#include "Tolvane/Setup/SetupModel.h"

class QLayout;
class QVBoxLayout;

namespace tolvane {

class TButton;
class TolvaneStore;

namespace SetupScreenText {
QString subtitle(int step);
QString title(SetupRow::Kind kind);
QString primaryLabel(int step, const std::vector<SetupRow>& rows);
std::optional<QString> primaryBlock(const SetupModel& model, const std::vector<SetupRow>& rows);
bool onlyTmuxLeft(int step, const std::vector<SetupRow>& rows);
// The status without a leading "installed · ", for narrow rows.
QString narrowStatus(const SetupRow& row);
// The host whose runtimes the sign-in rows drive: the first local inventory host's id, else "".
std::string signInHost(const std::vector<InventoryHost>& inventory);
// Runtime rows that can sign in show the sign-in view in place of the plain row.
bool showsSignIn(const SetupRow& row);
}  // namespace SetupScreenText

struct SetupScreenParts {
    // The product mark of the heading.
    std::function<QWidget*(QWidget* parent)> mark;
    // Opens a chosen file; answers the path or nothing (tests answer without a panel).
    std::function<std::optional<QString>(QWidget* parent)> choosePythonFile;
    std::function<void()> openTerminal;
    // The sign-in row of a runtime on a host; without it runtime rows stay plain.
    std::function<QWidget*(const std::string& host, const std::string& runtime, QWidget* parent)> signIn;
};

class SetupScreen : public QWidget {
    Q_OBJECT
public:
    SetupScreen(TolvaneStore& store, int step, SetupScreenParts parts = {}, std::shared_ptr<SetupModel> model = nullptr,
                QWidget* parent = nullptr);
    ~SetupScreen() override;

    int step() const { return step_; }
    void setStep(int step);
    const std::shared_ptr<SetupModel>& model() const { return model_; }
    std::vector<SetupRow> rows() const;
    TButton* primaryButton() const { return primary_; }
    TButton* checkAgainButton() const { return checkAgain_; }

    void startSetup();
    void checkAgain();
    void choosePython();
    // The application became active again: relaunch unless busy or in mock mode.
    void activated();

private:
    // A sign-in row kept across rebuilds, so an attempt under way keeps its typed code and focus.
    struct SignInSlot {
        std::string host;
        QPointer<QWidget> view;
    };

    void rebuild();
    void scheduleRebuild();
    void clearBody();
    void addChecks(QVBoxLayout* column, const std::vector<SetupRow>& rows);
    QWidget* signInView(const SetupRow& row, std::map<std::string, SignInSlot>& kept);
    QWidget* failureBox();
    QLayout* passedLine(const std::vector<SetupRow>& rows);
    static QCoro::Task<void> checkAgainTask(std::shared_ptr<SetupModel> model, QPointer<SetupScreen> self,
                                            TolvaneStore& store, int step);
    static QCoro::Task<void> choosePythonTask(std::shared_ptr<SetupModel> model, std::string path);

    TolvaneStore& store_;
    int step_;
    SetupScreenParts parts_;
    std::shared_ptr<SetupModel> model_;
    QVBoxLayout* column_ = nullptr;
    QWidget* body_ = nullptr;
    TButton* primary_ = nullptr;
    TButton* checkAgain_ = nullptr;
    std::map<std::string, SignInSlot> signIns_;
    bool rebuildQueued_ = false;
};

}  // namespace tolvane
