#pragma once

// The list of a unit's slash commands and skills above the composer while a "/" word is typed,
// its rows, and the keys that move, complete and dismiss it.

#include <QWidget>
#include <functional>
#include <vector>

#include "Tolvane/Conversation/ComposerCommand.h"
#include "Tolvane/DesignSystem/Controls/TControl.h"

class QKeyEvent;
class QScrollArea;

namespace tolvane {

class ChatSession;
class ComposerCommands;

class TSlashRow : public TPressable {
    Q_OBJECT
public:
    TSlashRow(ComposerCommand command, bool selected, std::function<void()> action, QWidget* parent = nullptr);
    const ComposerCommand& command() const { return command_; }
    bool selected() const { return selected_; }
    static QString accessibility(const ComposerCommand& command);
    static QString tooltip(const ComposerCommand& command);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void activate() override;

private:
    ComposerCommand command_;
    bool selected_;
    std::function<void()> action_;
};

class SlashPopup : public QWidget {
    Q_OBJECT
public:
    enum class State { loading, error, empty, list };

    SlashPopup(ComposerCommands& commands, std::vector<ComposerCommand> matches, QString recovery, double maximumHeight,
               std::function<void(const ComposerCommand&)> complete, std::function<void()> retry,
               QWidget* parent = nullptr);

    static State state(const ComposerCommands& commands, const std::vector<ComposerCommand>& matches);
    static QString sectionTitle(const std::string& group);
    // 48 per row, 26 per distinct group, 12 of padding, at most the maximum.
    static double listHeight(const std::vector<ComposerCommand>& matches, double maximum);
    State shownState() const { return state_; }
    std::vector<TSlashRow*> rows() const;
    std::vector<QString> headers() const { return headers_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    State state_;
    std::vector<QString> headers_;
    QScrollArea* scroll_ = nullptr;
};

namespace SlashKeys {
// The announcement of a highlighted command (tests read it; assistive technology hears it).
QString announcement(const ComposerCommand& command);
// The popup's keys while it is open; true when the key was used. Return is left to the composer
// while the list loads.
bool commandKey(ChatSession& chat, const std::vector<ComposerCommand>& matches, bool open, const QKeyEvent& event,
                const std::function<void(const QString&)>& announce);
// The draft becomes "/name "; nothing while the list loads or failed, or for an unsupported command.
void complete(ChatSession& chat, const ComposerCommand& command);
}  // namespace SlashKeys

}  // namespace tolvane
