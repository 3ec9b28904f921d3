#pragma once

// The filter field pinned above the sidebar list, bound to the shell's filter text and its
// focus flag.

#include <QWidget>

class QLineEdit;

namespace tolvane {

class ShellState;

class SidebarFilter : public QWidget {
    Q_OBJECT
public:
    explicit SidebarFilter(ShellState& shell, QWidget* parent = nullptr);
    ~SidebarFilter() override;
    QLineEdit* field() const { return field_; }
    bool clearVisible() const;
    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void pull();
    QRectF clearRect() const;

    ShellState& shell_;
    QLineEdit* field_;
    bool hover_ = false;
};

}  // namespace tolvane
