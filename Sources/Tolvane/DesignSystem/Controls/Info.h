#pragma once

#include <QPointer>
#include <QUrl>
#include <optional>

#include "Tolvane/DesignSystem/Chrome/TPopover.h"
#include "Tolvane/DesignSystem/Controls/TControl.h"
#include "Tolvane/DesignSystem/Controls/TText.h"
#include "Tolvane/DesignSystem/TType.h"

namespace tolvane {

enum class InfoSize { sm, md };

// Which explanations deserve a visible info button: those that speak of a risk.
struct InfoPurpose {
    static bool isRisk(const QString& text);
};

struct InfoOptions {
    std::optional<QString> code;
    std::optional<QUrl> link;
    QString linkLabel = QStringLiteral("Learn more");
    InfoSize size = InfoSize::md;
};

// The small round info button that opens a popover with an explanation, an optional code
// block and an optional link.
class Info : public TControl {
    Q_OBJECT
public:
    using Options = InfoOptions;
    explicit Info(QString text, Options options = {}, QWidget* parent = nullptr);
    ~Info() override;

    const QString& text() const { return text_; }
    const std::optional<QString>& code() const { return options_.code; }
    InfoSize size() const { return options_.size; }
    bool isOpen() const { return open_; }
    TPopover* popover() const { return popover_; }
    void toggle();
    QColor glyphColor() const;

    QSize sizeHint() const override { return {18, 18}; }
    QSize minimumSizeHint() const override { return sizeHint(); }
    double ringRadius() const override { return 3; }
    void accessiblePress() override { toggle(); }
    bool activatedBy(int qtKey) const override {
        return qtKey == Qt::Key_Space || qtKey == Qt::Key_Return || qtKey == Qt::Key_Enter;
    }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* buildContent();
    QString text_;
    Options options_;
    bool open_ = false;
    QPointer<TPopover> popover_;
};

struct TLabelOptions {
    std::optional<QString> info;
    std::optional<QString> code;
    TType style = TType::captionMedium;
    TText::Color color = P::TokenName::text2;
};

// The one-line caption of a control with its optional info button. A risk explanation gets
// the button; any other explanation becomes the label's tooltip.
class TLabel : public QWidget {
    Q_OBJECT
public:
    using Options = TLabelOptions;
    explicit TLabel(QString text, Options options = {}, QWidget* parent = nullptr);
    TText* textView() const { return text_; }
    Info* infoButton() const { return info_; }

private:
    void relayout();
    TText* text_;
    Info* info_ = nullptr;
};

}  // namespace tolvane
