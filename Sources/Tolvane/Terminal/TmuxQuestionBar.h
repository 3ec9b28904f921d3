// The bar under a terminal that asks whether to follow the tmux control mode a program holding
// the terminal started (Follow, Ignore), or says that such a session was refused for saying too
// much while it waited. It never takes the keys by itself: the user reaches it with the chord
// it shows, and Escape hands them back to the terminal.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

#include "Tolvane/DesignSystem/Chrome/WindowChrome.h"

class QKeyEvent;

namespace tolvane {

class TButton;
class TText;

class TmuxQuestionBar : public TokenBackground {
    Q_OBJECT
public:
    explicit TmuxQuestionBar(QWidget* parent = nullptr);

    // A new question replaces the one shown, whatever it was.
    void ask(std::uint64_t id, const QString& holder);
    // The session of `id` was refused; a refusal of an older question than the one shown is stale.
    void refuse(std::uint64_t id);
    // The question went away (answered elsewhere, the session or its holder ended); another id
    // than the one shown changes nothing.
    void close(std::uint64_t id);

    enum class Mode { hidden, asking, refused };
    Mode mode() const { return mode_; }
    std::optional<std::uint64_t> question() const { return id_; }
    QString message() const;
    // The chord that moves the keys here from the terminal, as shown ("Ctrl+Shift+Y").
    static QString chordText();
    // Whether `key` is that chord.
    static bool isChord(const QKeyEvent& key);
    // Whether the keys are in the bar.
    bool holdsKeys() const;
    // Moves the keys to the first button.
    void takeKeys();

    TButton* followButton() const { return follow_; }
    TButton* ignoreButton() const { return ignore_; }
    TButton* dismissButton() const { return dismiss_; }

    // Follow (true) or Ignore (false) for the question `id`; the bar is gone by then.
    std::function<void(std::uint64_t id, bool follow)> onAnswer;
    // The keys go back to the terminal: Escape, or the bar went away while it held them.
    std::function<void()> onReturnKeys;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void answer(bool follow);
    void finish();
    void present(Mode mode);
    bool leavesBar(const QKeyEvent& key) const;

    Mode mode_ = Mode::hidden;
    std::optional<std::uint64_t> id_;
    QString holder_;
    TText* text_ = nullptr;
    TButton* follow_ = nullptr;
    TButton* ignore_ = nullptr;
    TButton* dismiss_ = nullptr;
};

}  // namespace tolvane
