/*
 * Shows the slash commands that match a draft, or why there are none, and handles the keys that
 * work on them. The popup picks its state once, when it is built, and fills its column for that
 * state with a footer last; it connects to no change signal, so new matches or a finished load
 * need a new popup. The selected row is an index kept in ComposerCommands, which the key handler
 * moves and the constructor reads. Both must therefore get the matches in the same order.
 * Completion by key writes the draft, while a pressed row calls the callback it was given.
 */
#include "Tolvane/Chat/SlashPopup.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <set>

#include "Tolvane/Bridge/CLI.h"
#include "Tolvane/Chat/ChatStyle.h"
#include "Tolvane/Conversation/ChatSession.h"
#include "Tolvane/DesignSystem/Chrome/Elevation.h"
#include "Tolvane/DesignSystem/Controls/TButton.h"
#include "Tolvane/DesignSystem/Controls/TText.h"
#include "Tolvane/DesignSystem/Surfaces/StateBlock.h"
#include "Tolvane/DesignSystem/Surfaces/TCount.h"
#include "Tolvane/DesignSystem/TType.h"
#include "Tolvane/DesignSystem/ToolTips.h"
#include "Tolvane/Keyboard/ChordText.h"
#include "Tolvane/Keyboard/ShellNotifications.h"
#include "Tolvane/Keyboard/Shortcuts.h"
#include "Tolvane/Platform/QtText.h"

namespace tolvane {

namespace {

using T = P::TokenName;

// The new widget owns the layout but has no parent yet; adding it to the popup's column gives it
// one.
QWidget* padded(QLayout* layout, int pad) {
    auto* w = new QWidget;
    w->setLayout(layout);
    layout->setContentsMargins(pad, pad, pad, pad);
    return w;
}

}  // namespace

// ---- Row ----

TSlashRow::TSlashRow(ComposerCommand command, bool selected, std::function<void()> action, QWidget* parent)
    : TPressable(parent), command_(std::move(command)), selected_(selected), action_(std::move(action)) {
    // Together with the list's spacing of 2 this makes the 48 per row that listHeight counts on.
    setFixedHeight(46);
    const bool unsupported = command_.behavior == "unsupported";
    // An unsupported command stays in the list, painted at half opacity, but cannot be activated.
    setEnabled(!unsupported);
    setAccessibleName(accessibility(command_));
    setAccessibleDescription(selected_ ? QStringLiteral("Selected") : QString());
    setToolTip(plainToolTip(tooltip(command_)));
    setFocusPolicy(Qt::StrongFocus);
}

QString TSlashRow::accessibility(const ComposerCommand& c) {
    return QStringLiteral("/") + q(c.name) + QStringLiteral(", ") + q(c.description) + QStringLiteral(", ") +
           q(c.source) + (c.behavior == "terminal" ? QStringLiteral(", opens in Terminal") : QString());
}

QString TSlashRow::tooltip(const ComposerCommand& c) {
    // A description "Review changes" with the hint "[path]" gives "Review changes · [path]".
    return c.argument_hint.empty() ? q(c.description) : q(c.description) + QStringLiteral(" · ") + q(c.argument_hint);
}

QSize TSlashRow::sizeHint() const { return {280, 46}; }

void TSlashRow::paintEvent(QPaintEvent*) {
    const double z = ChatStyle::zoom();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) p.setOpacity(0.5);
    const auto preview = tPreviewState(this);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
    // Selection comes before hover, so the selected row keeps its fill under the pointer.
    if (selected_ || preview == TPreviewState::pressed) {
        p.fillPath(shape, ChatStyle::color(T::active));
    } else if (hover() || preview == TPreviewState::hover) {
        p.fillPath(shape, ChatStyle::color(T::hover));
    }
    if (selected_) {
        p.setPen(QPen(ChatStyle::color(T::borderStrong), 1));
        p.drawPath(shape);
    }
    // Trailing: the source badge, and "Terminal" before it.
    const QFont caption = tolvane::font(TType::caption, z);
    const QFontMetricsF cm(caption);
    // The right edge moves left past each trailing part, and the texts get what remains. In a row
    // 300 wide with a 40 wide source, the badge spans 240 to 292 and the edge moves to 232; a 45
    // wide "Terminal" then spans 187 to 232 and moves it to 179.
    double right = width() - 8;
    const QString source = q(command_.source);
    const double badgeWidth = cm.horizontalAdvance(source) + 12;
    const QRectF badge(right - badgeWidth, (height() - cm.height() - 4) / 2, badgeWidth, cm.height() + 4);
    QPainterPath badgeShape;
    badgeShape.addRoundedRect(badge, 3, 3);
    p.fillPath(badgeShape, ChatStyle::color(T::inset));
    p.setPen(QPen(ChatStyle::color(T::border), 1));
    p.drawPath(badgeShape);
    p.setFont(caption);
    p.setPen(ChatStyle::color(T::text2));
    p.drawText(badge, Qt::AlignCenter, source);
    right = badge.left() - 8;
    if (command_.behavior == "terminal") {
        const double w = cm.horizontalAdvance(QStringLiteral("Terminal"));
        p.drawText(QRectF(right - w, 0, w, height()), Qt::AlignVCenter, QStringLiteral("Terminal"));
        right -= w + 8;
    }
    const QFont title = tolvane::font(TType::bodyMedium, z);
    const QFont detail = tolvane::font(TType::small, z);
    // The texts start at 8, so an edge at 179 leaves them 171. A row too narrow for its trailing
    // parts gives 0, not a negative width.
    const double textWidth = std::max(0.0, right - 8);
    p.setFont(title);
    p.setPen(ChatStyle::color(T::text));
    p.drawText(QRectF(8, 5, textWidth, height() / 2.0 - 3), Qt::AlignLeft | Qt::AlignBottom,
               QFontMetricsF(title).elidedText(QStringLiteral("/") + q(command_.name), Qt::ElideRight, textWidth));
    p.setFont(detail);
    p.setPen(ChatStyle::color(T::text2));
    p.drawText(QRectF(8, height() / 2.0 + 1, textWidth, height() / 2.0 - 6), Qt::AlignLeft | Qt::AlignTop,
               QFontMetricsF(detail).elidedText(q(command_.description), Qt::ElideRight, textWidth));
    if ((hasFocus() && ringShown()) || preview == TPreviewState::focus) paintRingInside(p);
}

void TSlashRow::activate() {
    if (isEnabled()) runAction(action_);
}

// ---- Popup ----

SlashPopup::State SlashPopup::state(const ComposerCommands& commands, const std::vector<ComposerCommand>& matches) {
    // The order matters: while the list loads or after it failed the matches can be empty too, and
    // that must not read as "no commands".
    if (commands.loading()) return State::loading;
    if (commands.failure()) return State::error;
    if (matches.empty()) return State::empty;
    return State::list;
}

QString SlashPopup::sectionTitle(const std::string& group) {
    if (group == "builtin") return QStringLiteral("Runtime commands");
    if (group == "skill") return QStringLiteral("Skills");
    // Every group other than the two above falls under this title.
    return QStringLiteral("Custom commands");
}

// Five rows in two groups need 240 + 52 + 12 = 304; with a maximum of 200 the list gets 200 and
// scrolls. Distinct groups are counted, which equals the headers shown as long as the rows of a
// group stand together.
double SlashPopup::listHeight(const std::vector<ComposerCommand>& matches, double maximum) {
    std::set<std::string> groups;
    for (const auto& m : matches) groups.insert(m.group);
    return std::min(maximum,
                    48.0 * static_cast<double>(matches.size()) + 26.0 * static_cast<double>(groups.size()) + 12);
}

SlashPopup::SlashPopup(ComposerCommands& commands, std::vector<ComposerCommand> matches, QString recovery,
                       double maximumHeight, std::function<void(const ComposerCommand&)> complete,
                       std::function<void()> retry, QWidget* parent)
    : QWidget(parent), state_(state(commands, matches)) {
    setAccessibleName(QStringLiteral("Commands and skills"));
    if (parent) new ElevationShadow(this, Elevation::raised, 10);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    switch (state_) {
    case State::loading: {
        auto* box = new QVBoxLayout;
        box->addWidget(new TText(QStringLiteral("Loading commands…"), TType::body, T::text2));
        column->addWidget(padded(box, 16));
        break;
    }
    case State::error: {
        // The error state is chosen only when a failure is set, so it can be dereferenced here.
        const auto& failure = *commands.failure();
        // A failure may carry no error, and an error may lack its message or its hint; each text
        // falls back on its own.
        const CLIError* error = failure.error ? &*failure.error : nullptr;
        ErrorBlockContent content;
        content.message = error && error->message ? q(*error->message) : QStringLiteral("Could not load commands");
        content.hint = error && error->hint ? q(*error->hint) : QStringLiteral("Check the host connection and retry.");
        content.command = recovery;
        auto* box = new QVBoxLayout;
        box->setSpacing(8);
        box->addWidget(new ErrorBlock(content));
        // A refused name gets no Retry button; the block still shows the recovery command.
        if (!Envelopes::refusedName(failure)) {
            auto* row = new QHBoxLayout;
            row->addWidget(new TButton(QStringLiteral("Retry"), {TButtonKind::quiet, TButtonSize::sm}, retry));
            row->addStretch(1);
            box->addLayout(row);
        }
        column->addWidget(padded(box, 12));
        break;
    }
    case State::empty: {
        auto* box = new QVBoxLayout;
        box->setSpacing(4);
        // Tells a unit without commands from a typed word that matches none of them.
        const bool none = commands.rows().empty();
        box->addWidget(
            new TText(none ? QStringLiteral("No commands available") : QStringLiteral("No matching commands"),
                      TType::body, T::text));
        box->addWidget(new TText(none ? QStringLiteral("This unit has no commands or skills to show.")
                                      : QStringLiteral("Try a shorter command name."),
                                 TType::small, T::text2));
        column->addWidget(padded(box, 16));
        break;
    }
    case State::list: {
        auto* list = new QWidget;
        auto* stack = new QVBoxLayout(list);
        stack->setContentsMargins(6, 6, 6, 6);
        stack->setSpacing(2);
        for (size_t i = 0; i < matches.size(); ++i) {
            // A header opens the list and stands at each change of group: builtin, builtin, skill
            // gives two headers.
            if (i == 0 || matches[i].group != matches[i - 1].group) {
                const QString title = sectionTitle(matches[i].group);
                headers_.push_back(title);
                auto* header = new TSectionHeader(title);
                header->setContentsMargins(8, 0, 8, 0);
                stack->addWidget(header);
            }
            // The row's action holds copies of the command and the callback, because it runs long
            // after this constructor's arguments are gone.
            const auto command = matches[i];
            stack->addWidget(new TSlashRow(command, commands.selected() == static_cast<int>(i),
                                           [complete, command] { complete(command); }));
        }
        scroll_ = new QScrollArea;
        scroll_->setAccessibleName(QStringLiteral("Commands"));
        scroll_->setFrameShape(QFrame::NoFrame);
        scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll_->setWidgetResizable(true);
        scroll_->setWidget(list);
        scroll_->viewport()->setAutoFillBackground(false);
        scroll_->setFixedHeight(static_cast<int>(listHeight(matches, maximumHeight)));
        // Must come before rows() below: it makes the scroll area a child of the popup, and rows()
        // finds only descendants.
        column->addWidget(scroll_);
        const int selected = commands.selected();
        if (selected >= 0 && static_cast<size_t>(selected) < matches.size()) {
            // The list has not been shown yet; sizing it now gives its rows the positions that
            // ensureWidgetVisible needs.
            list->adjustSize();
            if (auto* row = rows()[static_cast<size_t>(selected)]) scroll_->ensureWidgetVisible(row, 0, 0);
        }
        break;
    }
    }
    // Footer: the key hints.
    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(12, 8, 12, 8);
    footer->setSpacing(8);
    // Moving and completing need rows, so only the list names those keys; Close is offered in
    // every state.
    if (state_ == State::list) {
        footer->addWidget(new TText(QStringLiteral("↑↓ Navigate"), TType::caption, T::text3));
        footer->addWidget(
            new TText(chordLabel(QStringLiteral("⇥ ⏎")) + QStringLiteral(" Complete"), TType::caption, T::text3));
    }
    footer->addStretch(1);
    footer->addWidget(
        new TText(chordLabel(Shortcuts::keyText(ShortcutID::slashClose).value_or(QString())) + QStringLiteral(" Close"),
                  TType::caption, T::text3));
    auto* footerView = new QWidget;
    footerView->setLayout(footer);
    // The footer has to stay the last item of the column, since paintEvent takes that item's top
    // for the hairline.
    column->addWidget(footerView);
}

std::vector<TSlashRow*> SlashPopup::rows() const {
    // The rows were added to the list one after the other, so their order here is that of the
    // matches. In the other states the result is empty.
    auto found = findChildren<TSlashRow*>();
    return {found.begin(), found.end()};
}

void SlashPopup::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    p.fillPath(shape, ChatStyle::color(T::raised));
    p.setPen(QPen(ChatStyle::color(T::borderStrong), 1));
    p.drawPath(shape);
    // The hairline above the footer.
    if (auto* footer = layout()->itemAt(layout()->count() - 1)->widget()) {
        // Drawn by the popup itself at the footer's top edge, over the fill laid down before.
        p.fillRect(QRectF(0, footer->y(), width(), 1), ChatStyle::color(T::border));
    }
}

// ---- Keys ----

namespace SlashKeys {

QString announcement(const ComposerCommand& c) {
    return QStringLiteral("/") + q(c.name) + QStringLiteral(", ") + q(c.description) + QStringLiteral(", ") +
           q(c.source);
}

bool commandKey(ChatSession& chat, const std::vector<ComposerCommand>& matches, bool open, const QKeyEvent& event,
                const std::function<void(const QString&)>& announce) {
    // A closed popup uses no key, so all of them go on to the composer.
    if (!open) return false;
    auto& commands = chat.composerCommands();
    const int key = event.key();
    if (key == Qt::Key_Escape) {
        // The dismissal is recorded with the draft's present text.
        commands.setDismissed(chat.draft());
        return true;
    }
    const int n = static_cast<int>(matches.size());
    if (key == Qt::Key_Down || key == Qt::Key_Up) {
        // With no matches the arrows are still used up, and the modulo below never sees a zero.
        if (n == 0) return true;
        const int s = commands.selected();
        // Wraps at both ends: with five rows, Down from 4 gives 0 and Up from 0 gives 4. Adding n
        // before the last modulo keeps the index from going negative, as Down from -3 shows: -2,
        // then 3.
        const int next = key == Qt::Key_Down ? ((s + 1) % n + n) % n : ((s + n - 1) % n + n) % n;
        if (next != s) commands.setSelected(next);
        // Announced even when the index did not move, as in a list of one row.
        if (announce) announce(announcement(matches[static_cast<size_t>(next)]));
        return true;
    }
    const bool send = key == Qt::Key_Return || key == Qt::Key_Enter;
    // With no list yet to complete from, Return is the composer's: it sends what was typed once
    // the list is in, rather than being lost and the command running into the next message.
    if (send && commands.loading()) return false;
    if (key == Qt::Key_Tab || send) {
        const int s = commands.selected();
        // The key counts as used even if there is nothing to complete or the command is
        // unsupported, so Return does not send a half-typed command.
        if (s >= 0 && s < n) complete(chat, matches[static_cast<size_t>(s)]);
        return true;
    }
    return false;
}

void complete(ChatSession& chat, const ComposerCommand& command) {
    auto& commands = chat.composerCommands();
    if (commands.loading() || commands.failure() || command.behavior == "unsupported") return;
    // The space ends the command word, so arguments can be typed right after it: "review" becomes
    // "/review ".
    const std::string draft = "/" + command.name + " ";
    chat.setDraft(draft);
    // The same string goes to the draft and to the dismissal, so the two agree down to the
    // trailing space.
    commands.setDismissed(draft);
    ShellNotifications::shared().postFocusTerminal();
}

}  // namespace SlashKeys

}  // namespace tolvane

#include "moc_SlashPopup.cpp"
