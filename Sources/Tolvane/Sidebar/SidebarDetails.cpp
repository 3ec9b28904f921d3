/*
 * Builds the detail popups of a unit and of a foreign pane. showUnit and showPane first make a
 * body from the data, then wrap it in a popup frame beside the anchor point. Each body is a
 * fixed-width column of labels in which a part whose optional value is absent is left out, so no
 * gap remains. Texts are copied when the body is built, so an open popup does not follow later
 * changes to the unit or pane.
 */
#include "Tolvane/Sidebar/SidebarDetails.h"

#include <QClipboard>
#include <QDateTime>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QVBoxLayout>
#include <memory>

#include "Tolvane/DesignSystem/Activity/ActivityInfo.h"
#include "Tolvane/DesignSystem/Activity/Fmt.h"
#include "Tolvane/DesignSystem/Controls/TButton.h"
#include "Tolvane/DesignSystem/Controls/TChip.h"
#include "Tolvane/DesignSystem/Painting.h"
#include "Tolvane/DesignSystem/TType.h"
#include "Tolvane/Sidebar/SidebarRows.h"
#include "Tolvane/Sidebar/UnitChips.h"

namespace tolvane::SidebarDetails {

namespace {

// A `lines` of 1 turns word wrap off, which the callers that shorten their text to a pixel width
// rely on.
QLabel* label(QWidget* parent, const std::string& text, TType style, P::TokenName color, bool mono = false,
              int lines = 0) {
    auto* view = new QLabel(QString::fromStdString(text), parent);
    view->setTextFormat(Qt::PlainText);  // names and paths from the host, shown as written
    QFont font = tolvane::font(style);
    if (mono) font.setFamily(QStringLiteral("monospace"));
    view->setFont(font);
    QPalette pal = view->palette();
    pal.setColor(QPalette::WindowText, tokenColor(color));
    view->setPalette(pal);
    view->setWordWrap(lines != 1);
    view->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return view;
}

QWidget* popup(QWidget* body, QWidget* owner, QPoint anchor) {
    auto* frame = new QFrame(owner, Qt::Popup);
    // Closing the popup deletes the frame, so a caller that keeps the returned pointer must expect
    // it to dangle after that.
    frame->setAttribute(Qt::WA_DeleteOnClose);
    QPalette pal = frame->palette();
    pal.setColor(QPalette::Window, tokenColor(P::TokenName::raised));
    frame->setPalette(pal);
    frame->setAutoFillBackground(true);
    frame->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    // The frame owns the body from here on and deletes it along with itself.
    body->setParent(frame);
    layout->addWidget(body);
    // The size has to be settled before the move, which uses the height to centre the popup on the
    // anchor. With the anchor at (100, 200) and a height of 120, the frame lands at (106, 140).
    frame->adjustSize();
    frame->move(anchor + QPoint(6, -frame->height() / 2));
    frame->show();
    return frame;
}

QWidget* column(QWidget* parent, int spacing, QVBoxLayout*& layout) {
    auto* body = new QWidget(parent);
    // With margins of 14 on both sides, 272 pixels remain for content, the width to which
    // directory paths are shortened below.
    body->setFixedWidth(300);
    layout = new QVBoxLayout(body);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(spacing);
    return body;
}

}  // namespace

// Only 1 takes the singular; 0 reads "0 things need you".
QString attentionText(int count) {
    if (count == 1) return QStringLiteral("1 thing needs you");
    return QString::number(count) + QStringLiteral(" things need you");
}

// `now` is in seconds since the epoch, and the ages shown are measured against it.
QWidget* unitBody(const Unit& unit, double now, QWidget* parent) {
    QVBoxLayout* layout = nullptr;
    QWidget* body = column(parent, 8, layout);
    body->setAccessibleName(QString::fromStdString(displayName(unit)));
    layout->addWidget(label(body, displayName(unit), TType::heading, P::TokenName::text));
    const ActivityInfo info{SidebarRows::activityOf(unit.activity), unit.reason.value_or(""), unit.since, unit.runtime,
                            std::nullopt};
    layout->addWidget(label(body, info.tooltip(now), TType::small, P::TokenName::text2));
    if (const std::string line = SidebarRows::facts(unit, false); !line.empty()) {
        layout->addWidget(label(body, line, TType::small, P::TokenName::text, false, 2));
    }
    // The limit must be at least 1 because it is divided by below. An absent refresh capability
    // counts as false and hides the bar.
    if (unit.ctx_tokens && unit.ctx_limit && *unit.ctx_limit >= 1 && unit.caps && unit.caps->refresh == true) {
        auto* bar = new QProgressBar(body);
        bar->setObjectName(QStringLiteral("context"));
        bar->setRange(0, 1000);
        // The share is capped at 1, so a context over its limit shows a full bar. For example,
        // 50000 of 200000 tokens is 0.25, which sets the bar to 250 of 1000.
        const double share =
            std::min(static_cast<double>(*unit.ctx_tokens) / static_cast<double>(*unit.ctx_limit), 1.0);
        bar->setValue(static_cast<int>(std::lround(share * 1000)));
        bar->setTextVisible(false);
        bar->setMaximumHeight(6);
        layout->addWidget(bar);
        layout->addWidget(label(body,
                                Fmt::tokens(*unit.ctx_tokens) + " of " + Fmt::tokens(*unit.ctx_limit) +
                                    " · refresh at limit (" + unit.ctx_limit_source.value_or("unknown source") + ")",
                                TType::caption, P::TokenName::text2));
    }
    if (unit.session_id) {
        auto* row = new QWidget(body);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(6);
        QLabel* id = label(row, *unit.session_id, TType::caption, P::TokenName::text2, true, 1);
        // Measured with the label's own font, which label() has already set. The middle is cut so
        // that both ends of the id stay readable.
        id->setText(id->fontMetrics().elidedText(id->text(), Qt::ElideMiddle, 220));
        line->addWidget(id, 1);
        // Taken from the unit and not from the label, whose text may be shortened, so the whole id
        // is what gets copied.
        const QString session = QString::fromStdString(*unit.session_id);
        // The design system's button: reached by keys, it shows its focus ring.
        auto made = std::make_shared<QPointer<TButton>>();
        // The callback has to relabel a button that does not exist yet while its arguments are
        // built. It therefore captures a shared holder that is filled right after construction;
        // the QPointer inside does not own the button and turns null when the button goes.
        auto* copy = new TButton(
            QStringLiteral("Copy"), TButton::Options{.kind = TButtonKind::quiet, .size = TButtonSize::sm},
            [made, session] {
                if (auto* clipboard = QGuiApplication::clipboard()) {
                    clipboard->clear();
                    clipboard->setText(session);
                }
                if (*made) (*made)->setLabel(QStringLiteral("Copied"));
            },
            row);
        *made = copy;
        copy->setObjectName(QStringLiteral("copy"));
        copy->setAccessibleName(QStringLiteral("Copy session id"));
        line->addWidget(copy);
        layout->addWidget(row);
    }
    if (unit.started) {
        layout->addWidget(
            label(body, "Started " + Fmt::elapsed(unit.started, now) + " ago", TType::caption, P::TokenName::text2));
    }
    if (unit.dir) {
        QLabel* dir = label(body, *unit.dir, TType::caption, P::TokenName::text2, true, 1);
        // Cutting the middle keeps the start of the path and its last folder in view.
        dir->setText(dir->fontMetrics().elidedText(dir->text(), Qt::ElideMiddle, 272));
        layout->addWidget(dir);
    }
    if (auto chips = UnitChips::items(unit, now); !chips.empty()) {
        layout->addWidget(new TChipRow(std::move(chips), 8, false, body));
    }
    return body;
}

QWidget* paneBody(const OtherPane& pane, QWidget* parent) {
    QVBoxLayout* layout = nullptr;
    QWidget* body = column(parent, 6, layout);
    body->setAccessibleName(QString::fromStdString(title(pane)));
    layout->addWidget(label(body, title(pane), TType::heading, P::TokenName::text));
    const ActivityInfo info{SidebarRows::activityOf(pane.activity), pane.activity_reason.value_or(""),
                            pane.activity_since, pane.runtime, std::nullopt};
    layout->addWidget(label(body, info.tooltip(), TType::small, P::TokenName::text2));
    // The command may wrap, unlike the working directory below, which is held to one line.
    if (pane.command) layout->addWidget(label(body, *pane.command, TType::caption, P::TokenName::text, true, 2));
    if (pane.cwd) {
        QLabel* cwd = label(body, *pane.cwd, TType::caption, P::TokenName::text2, true, 1);
        cwd->setText(cwd->fontMetrics().elidedText(cwd->text(), Qt::ElideMiddle, 272));
        layout->addWidget(cwd);
    }
    layout->addWidget(label(body, paneRef(pane), TType::caption, P::TokenName::text2, true));
    // Both levels are optional: the reason appears only when the pane has adoption data and that
    // data gives one.
    if (pane.adoptable && pane.adoptable->reason) {
        layout->addWidget(label(body, *pane.adoptable->reason, TType::caption, P::TokenName::text2));
    }
    return body;
}

QWidget* showUnit(const std::string&, const Unit& unit, TolvaneStore&, QWidget* owner, QPoint anchor) {
    // The clock is read once, in milliseconds, and divided to seconds with the fraction kept, so
    // 1500 ms becomes 1.5. Ages in the popup thus stay as they were when it opened.
    return popup(unitBody(unit, static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0), owner, anchor);
}

QWidget* showPane(const OtherPane& pane, QWidget* owner, QPoint anchor) { return popup(paneBody(pane), owner, anchor); }

}  // namespace tolvane::SidebarDetails
