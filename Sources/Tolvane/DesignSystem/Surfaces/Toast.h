#pragma once

// The transient message card: a tone stripe, the message, an optional hint and copyable
// command, action buttons with key hints, and an optional close button.

#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "Tolvane/DesignSystem/ColorLookup.h"

namespace tolvane {

class TButton;
class TIconButton;
class TText;

// One action button of a toast or a banner.
struct TToastAction {
    QString id;
    QString label;
    std::optional<QString> key;  // display only
    std::function<void()> action;
};

// The stripe's token: the tone's dot colour (accent for info, text3 for neutral).
P::TokenName toastStripe(Tone tone);

struct TToastContent {
    Tone tone = Tone::ok;
    QString message;
    std::optional<QString> hint;
    std::optional<QString> command;
    std::vector<TToastAction> actions;
    std::function<void()> onClose;
};

class TToast : public QWidget {
    Q_OBJECT
public:
    explicit TToast(TToastContent content, QWidget* parent = nullptr);

    const TToastContent& content() const { return content_; }
    // Puts the command on the clipboard, as Copy and ⇧⌘C do.
    void copyCommand() const;
    const std::vector<TButton*>& actionButtons() const { return buttons_; }
    TIconButton* closeButton() const { return close_; }
    TButton* copyButton() const { return copy_; }
    TText* messageView() const { return message_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    TToastContent content_;
    TText* message_ = nullptr;
    std::vector<TButton*> buttons_;
    TIconButton* close_ = nullptr;
    TButton* copy_ = nullptr;
};

}  // namespace tolvane
