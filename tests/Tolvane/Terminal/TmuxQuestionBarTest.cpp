// The tmux question under a terminal: asked through the terminal's callbacks, it shows the
// holder's name without taking the keys, is reached by its chord (which the program never sees),
// answers with the question's id, and goes when the core closes it.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QLayout>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <cstring>
#include <mutex>

#include "Tolvane/DesignSystem/AccessibleEvents.h"
#include "Tolvane/DesignSystem/Controls/TButton.h"
#include "Tolvane/Terminal/TerminalHost.h"
#include "Tolvane/Terminal/TmuxQuestionBar.h"

namespace tolvane {
namespace {

using Answer = std::pair<std::uint64_t, bool>;

// A fixture terminal with the keys, whose program input and answers are kept.
struct AskedTerminal {
    std::mutex lock;
    QByteArray input;
    std::vector<Answer> answers;
    std::vector<QAccessible::Event> alerts;
    TerminalHost host{{.term = {"h", "t", "t", false}, .mock = true, .fixtureInput = [this](const QByteArray& bytes) {
                           std::lock_guard g(lock);
                           input += bytes;
                       }}};
    TmuxQuestionBar& bar = *host.tmuxQuestionBar();
    TolvaneQuorrelView& view = *host.view();

    AskedTerminal() {
        host.answerTmuxQuestion = [this](std::uint64_t id, bool follow) { answers.emplace_back(id, follow); };
        AccessibleEvents::setListener([this](QAccessibleEvent* e) {
            if (e->object() == &bar && e->type() == QAccessible::Alert) alerts.push_back(e->type());
        });
        host.resize(640, 360);
        host.show();
        QApplication::setActiveWindow(&host);
        view.setFocus();
    }
    ~AskedTerminal() { AccessibleEvents::setListener(nullptr); }

    // The core's action, through the terminal's own callbacks.
    void post(std::uint64_t id, quorrel_tmux_question_state_e state, const char* holder = nullptr) {
        quorrel_action_s a{};
        a.tag = QUORREL_ACTION_TMUX_QUESTION;
        a.action.tmux_question = {id, holder, holder ? std::uint32_t(std::strlen(holder)) : 0u, state};
        view.coordinator().bridge().handleAction(a);
    }
    QByteArray typed() {
        std::lock_guard g(lock);
        return input;
    }
    // Frames run until the program has been sent `bytes` in all, for at most 30 s.
    bool sent(const QByteArray& bytes) {
        QSignalSpy frames(&view, &quorrel::view::TerminalView::frameReady);
        QElapsedTimer clock;
        clock.start();
        while (typed().size() < bytes.size() && clock.elapsed() < 30000) frames.wait(20);
        return typed() == bytes;
    }
    bool ready() {
        QSignalSpy frames(&view, &quorrel::view::TerminalView::frameReady);
        QElapsedTimer clock;
        clock.start();
        while (view.screenText().trimmed().isEmpty() && clock.elapsed() < 30000) frames.wait(50);
        return !view.screenText().trimmed().isEmpty();
    }
    QWidget* keys() const { return QApplication::focusWidget(); }
    void chord(QWidget* to) { QTest::keyClick(to, Qt::Key_Y, Qt::ControlModifier | Qt::ShiftModifier); }
};

QStringList childNames(QObject* object) {
    QStringList out;
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(object);
    for (int i = 0; iface && i < iface->childCount(); ++i)
        if (QAccessibleInterface* c = iface->child(i); c && !c->state().invisible) out << c->text(QAccessible::Name);
    return out;
}

TEST(TmuxQuestionBar, AQuestionShowsUnderTheTerminalAndTheChordTakesTheKeysWithoutTheProgramSeeingIt) {
    AskedTerminal t;
    ASSERT_TRUE(t.ready());
    ASSERT_EQ(t.keys(), &t.view);
    const int viewTop = t.view.mapTo(&t.host, QPoint()).y();
    EXPECT_FALSE(t.bar.isVisible());

    t.post(41, QUORREL_TMUX_QUESTION_OPEN, "ssh studio");
    ASSERT_TRUE(t.bar.isVisible());
    EXPECT_EQ(t.bar.message(), QStringLiteral("ssh studio started tmux control mode"));
    EXPECT_EQ(t.bar.question(), 41u);
    EXPECT_EQ(t.keys(), &t.view) << "the terminal keeps the keys";
    // Under the terminal, in room of its own: the rows keep their top, no row is covered.
    t.host.layout()->activate();
    EXPECT_EQ(t.view.mapTo(&t.host, QPoint()).y(), viewTop);
    EXPECT_GE(t.bar.y(), t.view.mapTo(&t.host, QPoint(0, t.view.height())).y());
    EXPECT_EQ(t.bar.geometry().bottom(), t.host.rect().bottom());

    // Told to a screen reader as an alert, with its buttons named and the chord said.
    EXPECT_EQ(t.alerts.size(), 1u);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&t.bar);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::AlertMessage);
    EXPECT_EQ(iface->text(QAccessible::Name), t.bar.message());
    EXPECT_EQ(TmuxQuestionBar::chordText(), QStringLiteral("Ctrl+Shift+Y"));
    EXPECT_TRUE(iface->text(QAccessible::Description).contains(QStringLiteral("Ctrl+Shift+Y")));
    EXPECT_TRUE(childNames(&t.bar).contains(QStringLiteral("Follow")));
    EXPECT_TRUE(childNames(&t.bar).contains(QStringLiteral("Ignore")));

    // A key typed meanwhile is the program's; the chord is the bar's, and Escape gives the keys
    // back without answering.
    QTest::keyClick(&t.view, Qt::Key_A);
    ASSERT_TRUE(t.sent("a"));
    t.chord(&t.view);
    EXPECT_EQ(t.keys(), t.bar.followButton());
    QTest::keyClick(t.keys(), Qt::Key_Escape);
    EXPECT_EQ(t.keys(), &t.view);
    EXPECT_TRUE(t.bar.isVisible());
    t.chord(&t.view);
    t.chord(t.keys());  // the chord again also goes back
    EXPECT_EQ(t.keys(), &t.view);
    QTest::keyClick(&t.view, Qt::Key_B);
    EXPECT_TRUE(t.sent("ab")) << t.typed().toStdString();
    EXPECT_TRUE(t.answers.empty());
}

TEST(TmuxQuestionBar, FollowAndIgnoreAnswerTheQuestionShownAndGiveTheKeysBack) {
    struct Case {
        const char* name;
        bool follow;
        bool byKeyboard;
    };
    for (const Case c : {Case{"Follow by Space", true, true}, Case{"Ignore by Space", false, true},
                         Case{"Follow clicked", true, false}, Case{"Ignore clicked", false, false}}) {
        SCOPED_TRACE(c.name);
        AskedTerminal t;
        t.post(5, QUORREL_TMUX_QUESTION_OPEN, "docker exec -it box bash");
        t.post(6, QUORREL_TMUX_QUESTION_OPEN, "ssh -p 2222 far");  // one question at a time
        EXPECT_EQ(t.bar.message(), QStringLiteral("ssh -p 2222 far started tmux control mode"));
        TButton* button = c.follow ? t.bar.followButton() : t.bar.ignoreButton();
        if (c.byKeyboard) {
            t.chord(&t.view);
            if (!c.follow) QTest::keyClick(t.keys(), Qt::Key_Tab);
            ASSERT_EQ(t.keys(), button);
            QTest::keyClick(button, Qt::Key_Space);
        } else {
            QTest::mouseClick(button, Qt::LeftButton);
        }
        EXPECT_EQ(t.answers, (std::vector<Answer>{{6, c.follow}}));
        EXPECT_FALSE(t.bar.isVisible());
        EXPECT_EQ(t.keys(), &t.view);
        t.post(6, QUORREL_TMUX_QUESTION_CLOSED);  // the core's word after the answer
        EXPECT_FALSE(t.bar.isVisible());
        EXPECT_EQ(t.answers.size(), 1u);
    }
}

TEST(TmuxQuestionBar, TheCoreClosesTheQuestionOrSaysTheSessionWasRefused) {
    AskedTerminal t;
    ASSERT_TRUE(t.ready());
    t.post(3, QUORREL_TMUX_QUESTION_OPEN, "ssh studio");
    t.chord(&t.view);
    t.post(2, QUORREL_TMUX_QUESTION_CLOSED);  // not the question shown
    EXPECT_TRUE(t.bar.isVisible());
    t.post(3, QUORREL_TMUX_QUESTION_CLOSED);
    EXPECT_FALSE(t.bar.isVisible());
    EXPECT_EQ(t.keys(), &t.view) << "the keys the bar held go back to the terminal";

    t.post(4, QUORREL_TMUX_QUESTION_OPEN, "ssh studio");
    t.post(4, QUORREL_TMUX_QUESTION_TOO_LARGE);
    ASSERT_TRUE(t.bar.isVisible());
    EXPECT_EQ(t.bar.message(), QStringLiteral("The tmux session of ssh studio was refused: it sent more than can be "
                                              "held while waiting for your answer"));
    EXPECT_TRUE(childNames(&t.bar).contains(QStringLiteral("Dismiss")));
    EXPECT_FALSE(childNames(&t.bar).contains(QStringLiteral("Follow")));
    EXPECT_EQ(t.alerts.size(), 3u) << "the refusal is told too";
    EXPECT_EQ(t.keys(), &t.view);
    t.chord(&t.view);
    EXPECT_EQ(t.keys(), t.bar.dismissButton());
    QTest::keyClick(t.keys(), Qt::Key_Space);
    EXPECT_FALSE(t.bar.isVisible());
    EXPECT_EQ(t.keys(), &t.view);
    EXPECT_TRUE(t.answers.empty());

    // With no question the chord is the program's again.
    t.chord(&t.view);
    EXPECT_EQ(t.keys(), &t.view);
    QSignalSpy frames(&t.view, &quorrel::view::TerminalView::frameReady);
    for (int i = 0; i < 300 && t.typed().isEmpty(); ++i) frames.wait(100);
    EXPECT_FALSE(t.typed().isEmpty());
}

TEST(TmuxQuestionBar, AnAnswerThatClosesAsksAgainOrTakesThePaneAwayLeavesNothingDangling) {
    {
        // The core's word comes back inside the answer: the closed question is the old one and
        // the new one shows.
        AskedTerminal t;
        t.post(8, QUORREL_TMUX_QUESTION_OPEN, "ssh studio");
        t.host.answerTmuxQuestion = [&t](std::uint64_t id, bool follow) {
            t.answers.emplace_back(id, follow);
            t.post(8, QUORREL_TMUX_QUESTION_CLOSED);
            t.post(9, QUORREL_TMUX_QUESTION_OPEN, "ssh again");
        };
        t.chord(&t.view);
        QTest::keyClick(t.keys(), Qt::Key_Space);
        EXPECT_EQ(t.answers, (std::vector<Answer>{{8, true}}));
        ASSERT_TRUE(t.bar.isVisible());
        EXPECT_EQ(t.bar.question(), 9u);
    }
    {
        // The answer takes the pane away with its bar, from the bar's own button.
        auto* host = new TerminalHost({.term = {"h", "t", "t", false}, .mock = true});
        QPointer<TerminalHost> alive(host);
        std::vector<Answer> answers;
        host->answerTmuxQuestion = [host, &answers](std::uint64_t id, bool follow) {
            answers.emplace_back(id, follow);
            delete host;
        };
        host->resize(640, 360);
        host->show();
        quorrel_action_s a{};
        a.tag = QUORREL_ACTION_TMUX_QUESTION;
        a.action.tmux_question = {11, "ssh", 3, QUORREL_TMUX_QUESTION_OPEN};
        host->view()->coordinator().bridge().handleAction(a);
        host->tmuxQuestionBar()->ignoreButton()->accessiblePress();  // as a screen reader presses it
        EXPECT_EQ(answers, (std::vector<Answer>{{11, false}}));
        EXPECT_TRUE(alive.isNull());
    }
}

}  // namespace
}  // namespace tolvane
