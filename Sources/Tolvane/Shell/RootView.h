#pragma once

// The content of the main window: the setup screen, the settings content or the split view of
// sidebar and detail, with the toast, the palette and the sheets floating above.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "Tolvane/DesignSystem/Chrome/WindowChrome.h"
#include "Tolvane/Shell/Placeholders.h"
#include "Tolvane/Shell/RootModel.h"
#include "Tolvane/Sidebar/SidebarView.h"

class QSplitter;

namespace tolvane {

class DetailView;
class ShellState;
class SidebarView;
class TSheetStage;
class TToast;
class TolvaneStore;

struct RootViewHooks {
    std::function<void(bool open)> settingsOpen;  // show or order out the settings window
    std::function<void()> offerTour;              // the first-run setup just finished
};

class RootView : public TWindowBackground {
    Q_OBJECT
public:
    RootView(TolvaneStore& store, ShellState& shell, RootViewHooks hooks = {}, QWidget* parent = nullptr);
    ~RootView() override;

    QString title() const { return RootModel::title(store_, shell_); }
    RootContent contentKind() const { return kind_; }
    TSheetStage* sheetStage() const { return stage_; }
    TToast* toastView() const { return toast_; }
    QWidget* paletteView() const { return palette_; }
    SidebarView* sidebar() const { return sidebar_; }
    // The sidebar column: the sidebar inset on the sidebar background.
    QWidget* sidebarColumn() const { return sidebarColumn_; }
    QWidget* detailColumn() const { return detailColumn_; }
    std::optional<std::string> presentedSheet() const { return sheetID_; }
    // The sidebar filter, or the sidebar list, takes the keyboard (the sidebar is shown first).
    void focusFilter();
    void focusList();

Q_SIGNALS:
    void titleChanged(const QString& title);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void storeChanged(int field);
    void refreshContent();
    void refreshToast();
    void refreshSheet();
    void refreshPalette();
    void refreshColumns();
    void placeOverlays();
    void showSidebar();

    TolvaneStore& store_;
    ShellState& shell_;
    RootViewHooks hooks_;
    RootContent kind_ = RootContent::working;
    std::optional<int> shownStep_;
    bool built_ = false;
    std::optional<int> lastOnboarding_;
    QPointer<QWidget> content_;
    QPointer<QSplitter> split_;
    QPointer<SidebarView> sidebar_;
    QPointer<QWidget> sidebarColumn_;
    QPointer<QWidget> detailColumn_;
    QPointer<TToast> toast_;
    QPointer<QWidget> palette_;
    QPointer<QWidget> paletteReturnFocus_;  // where the keyboard was when the palette opened
    TSheetStage* stage_;
    std::optional<std::string> sheetID_;
    QString lastTitle_;
};

}  // namespace tolvane
