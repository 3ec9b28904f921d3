#pragma once

// The design system at work on one page: every colour token, type style, button, glyph and
// sample of the other controls and surfaces, each under a section title.

#include <QWidget>
#include <string>

namespace tolvane {

class DesignSystemGallery : public QWidget {
    Q_OBJECT
public:
    explicit DesignSystemGallery(QWidget* parent = nullptr);

    // The page's own state, edited only by its samples.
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

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();
    State state_;
    QWidget* body_ = nullptr;
};

}  // namespace tolvane
