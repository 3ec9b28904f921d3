#pragma once

// The self-test row of the General settings: runs `tour --runtime stub`, which starts and
// removes two temporary units, and shows each step with its outcome and duration.

#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <optional>

#include "Tolvane/Model/SelfTestResult.h"

class QVBoxLayout;

namespace tolvane {

class TButton;
class TolvaneStore;

class SelfTestView : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* command = "tolvane tour --runtime stub --json";

    explicit SelfTestView(TolvaneStore& store, QWidget* parent = nullptr);

    QCoro::Task<void> run();
    bool running() const { return running_; }
    const std::optional<SelfTestResult>& result() const { return result_; }
    const std::optional<QString>& failure() const { return failure_; }
    const std::optional<QString>& hint() const { return hint_; }
    // "Running…", "Failed", "Passed" or empty.
    QString headerState() const;
    TButton* runButton() const { return button_; }

private:
    static QCoro::Task<void> runTask(QPointer<SelfTestView> self);
    void rebuild();

    TolvaneStore& store_;
    bool running_ = false;
    std::optional<SelfTestResult> result_;
    std::optional<QString> failure_;
    std::optional<QString> hint_;
    QVBoxLayout* column_;
    QWidget* body_ = nullptr;
    TButton* button_ = nullptr;
};

}  // namespace tolvane
