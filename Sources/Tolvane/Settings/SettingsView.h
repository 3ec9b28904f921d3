#pragma once

// The settings window's content: a rail of six panes, a hairline, and the pane that the
// store's settings tab names under its heading. Ctrl+1 to Ctrl+6 choose a pane; Ctrl+W and
// Escape close the window it fills.

#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>
#include <string>

#include "Tolvane/DesignSystem/Controls/TControl.h"

class QVBoxLayout;

namespace tolvane {

class Preferences;
class TolvaneStore;

// Views that come from the layers above, handed in by the shell.
struct SettingsParts {
    std::function<QWidget*(TolvaneStore&, QWidget* parent)> hostsPane;
    std::function<QWidget*(QWidget* parent)> lockup;
    // The preview harness's providers fixture.
    std::optional<std::string> providersFixture;
};

class RailRow : public TPressable {
    Q_OBJECT
public:
    RailRow(QString title, QString key, std::function<void()> action, QWidget* parent = nullptr);
    const QString& title() const { return title_; }
    bool selected() const { return selected_; }
    void setSelected(bool on);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    void accessibleState(QAccessible::State& state) const override { state.selected = selected_; }
    // While hovered, the key cap, where it fits beside the whole title.
    bool capShown() const;
    // The title as painted: whole unless the row is too narrow even without the cap.
    QString shownTitle() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void activate() override;

private:
    QFont titleFont() const;
    QRectF inner() const;

    QString title_;
    QString key_;
    std::function<void()> action_;
    bool selected_ = false;
};

class SettingsView : public QWidget {
    Q_OBJECT
public:
    static constexpr std::array<const char*, 6> panes{"General", "Appearance", "Defaults",
                                                      "Hosts",   "Providers",  "About"};

    explicit SettingsView(TolvaneStore& store, SettingsParts parts = {}, QWidget* parent = nullptr);

    // The pane shown: one of the six, or "About" for any other tab.
    QString paneKind() const;
    QWidget* pane() const { return pane_; }
    const std::array<RailRow*, 6>& railRows() const { return rows_; }
    QWidget* rail() const { return rail_; }
    QWidget* tourStage() const { return stage_; }
    // Sets the store's tab to pane n (1 to 6).
    void choose(int n);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // Tab follows the screen: the pane's controls are put in the chain in layout order first,
    // whatever parts the pane made anew since.
    bool focusNextPrevChild(bool next) override;

private:
    void buildRail();
    void closeOwnWindow();
    void refreshPane();
    void refreshTour();

    TolvaneStore& store_;
    SettingsParts parts_;
    bool login_ = false;
    QWidget* rail_ = nullptr;
    std::array<RailRow*, 6> rows_{};
    QVBoxLayout* detail_ = nullptr;
    QWidget* heading_ = nullptr;
    QPointer<QWidget> pane_;
    QPointer<QWidget> paneScroll_;
    QPointer<QWidget> stage_;
    std::string shownTab_;
};

}  // namespace tolvane
