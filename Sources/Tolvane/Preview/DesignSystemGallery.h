#pragma once

// The design system at work on one page: every colour token, type style, button, glyph and
// sample of the other controls and surfaces, each under a section title. Only the preview
// harness shows it.

#include <QPointer>
#include <QWidget>
#include <string>
#include <vector>

namespace tolvane {

class TField;
class TToggleRow;
class TRadioRow;

class DesignSystemGallery : public QWidget {
    Q_OBJECT
public:
    explicit DesignSystemGallery(QWidget* parent = nullptr);

    // The page's own state, edited only by its input samples.
    struct State {
        std::string text;
        std::string filled = "planner";
        std::string area;
        bool on = true;
        bool off = false;
        std::string segment = "Lane";
        std::string theme = "System";
        bool expanded = true;
        double zoomLevel = 0;
        std::string radio = "ask";
    };
    const State& state() const { return state_; }

    // "80%" to "140%" for a stepper value.
    static QString zoomText(double value);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Rebuilt from the state whenever the zoom step changes.
    void rebuild();
    QWidget* section(const QString& title, QWidget* content);
    QWidget* swatches();
    QWidget* typeScale();
    QWidget* buttons();
    QWidget* glyphs();
    QWidget* segmented();
    QWidget* inputs();
    QWidget* marks();
    QWidget* rows();
    QWidget* keyCaps();
    QWidget* toasts();
    QWidget* states();
    void setText(const QString& text);
    void setOn(bool on);
    void setOff(bool off);
    void setRadio(const std::string& value);

    State state_;
    double z_ = 1;
    QPointer<QWidget> body_;
    std::vector<QPointer<TField>> textFields_;
    std::vector<QPointer<TToggleRow>> onToggles_;
    std::vector<QPointer<TToggleRow>> offToggles_;
    std::vector<std::pair<std::string, QPointer<TRadioRow>>> radios_;
};

}  // namespace tolvane
