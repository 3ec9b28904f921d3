#pragma once

// The one Settings window: 720 wide, 480 to 800 high, its frame kept under "TolvaneSettings";
// it presents the store's sheets over itself while it is open.

#include <QPointer>
#include <QWidget>
#include <optional>
#include <string>

#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane {

class TSheetStage;
class TolvaneStore;

class ShellSettingsWindow : public QWidget {
    Q_OBJECT
public:
    // The one instance, made on first use.
    static ShellSettingsWindow& shared();
    explicit ShellSettingsWindow(QWidget* parent = nullptr);
    ~ShellSettingsWindow() override;

    void setStore(TolvaneStore* store);
    // Fronts the window; a hidden one gets fresh settings content first.
    void show(TolvaneStore& store);
    void orderOut();
    TSheetStage* sheetStage() const { return stage_; }
    std::optional<std::string> presentedSheet() const { return sheetID_; }
    int contentGeneration() const { return generation_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    // Hands the keys to the main window when no other window took them.
    void giveKeysBack();
    void refreshSheet();
    void saveFrame();
    QPointer<TolvaneStore> store_;
    QPointer<QWidget> content_;
    TSheetStage* stage_;
    std::optional<std::string> sheetID_;
    int generation_ = 0;
    bool created_ = false;
    QMetaObject::Connection storeConnection_;
};

}  // namespace tolvane
