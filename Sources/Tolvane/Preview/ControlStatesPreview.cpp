/*
 * Lays out a grid of sample controls, one row per control and one column per look. rebuild() walks
 * rows() and columns() and asks sample() for a new widget for each cell, then puts the look on the
 * cell around it rather than on the control. Sizes are worked out while the widgets are built, so
 * a zoom change throws the whole body away and builds it again. The small classes and helpers at
 * the top supply samples that need their own painting or share a set of options.
 */
#include "Tolvane/Preview/ControlStatesPreview.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <cmath>

#include "Tolvane/Chat/AttachmentChips.h"
#include "Tolvane/Chat/ChatPrompt.h"
#include "Tolvane/Chat/ChatStyle.h"
#include "Tolvane/Chat/ChatText.h"
#include "Tolvane/Chat/SessionChip.h"
#include "Tolvane/Chat/SlashPopup.h"
#include "Tolvane/DesignSystem/Controls/ControlPainting.h"
#include "Tolvane/DesignSystem/Controls/KeyCap.h"
#include "Tolvane/DesignSystem/Controls/ModelDisplay.h"
#include "Tolvane/DesignSystem/Controls/Px.h"
#include "Tolvane/DesignSystem/Controls/TButton.h"
#include "Tolvane/DesignSystem/Controls/TChoiceRow.h"
#include "Tolvane/DesignSystem/Controls/TField.h"
#include "Tolvane/DesignSystem/Controls/TIconButton.h"
#include "Tolvane/DesignSystem/Controls/TPopup.h"
#include "Tolvane/DesignSystem/Controls/TRadioRow.h"
#include "Tolvane/DesignSystem/Controls/TSegmented.h"
#include "Tolvane/DesignSystem/Controls/TStepper.h"
#include "Tolvane/DesignSystem/Controls/TSwitch.h"
#include "Tolvane/DesignSystem/Controls/TText.h"
#include "Tolvane/DesignSystem/Painting.h"
#include "Tolvane/DesignSystem/Surfaces/TCount.h"
#include "Tolvane/DesignSystem/TType.h"
#include "Tolvane/DesignSystem/ZoomState.h"
#include "Tolvane/Keyboard/Shortcuts.h"
#include "Tolvane/Sidebar/SidebarDisclosure.h"

namespace tolvane {

namespace {

using T = P::TokenName;

// The drop-zone tile: fixed size, untouched by the forced looks.
class DropTile : public QWidget {
public:
    DropTile() { setFixedSize(104, 32); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The 2 px pen is centred on the path, so an inset of 1 keeps its outer half inside: the
        // 104 by 32 tile gets a 102 by 30 path.
        path.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 7, 7);
        p.fillPath(path, tokenColor(T::accentSoft));
        p.setPen(QPen(tokenColor(T::accent), 2));
        p.drawPath(path);
        p.setFont(tolvane::font(TType::captionMedium));
        p.setPen(tokenColor(T::accentText));
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("Drop files"));
    }
};

// The composer field on a surface with a strong edge; its ring shows only under the forced
// focus look (the ring needs room, so the box sits inset by the ring's outset).
class PromptSample : public QWidget {
public:
    PromptSample() {
        // The ring's outset is added above and below on top of the scaled 60, so the box itself
        // keeps its height and the ring is not clipped by the widget's edge.
        setFixedHeight(px(60 * z()) + 2 * int(focusRingOutset));
        auto* layout = new QHBoxLayout(this);
        // paintEvent() draws the box one outset in from the edge; the further 4 leaves a gap
        // between the box's border and the text.
        const int inset = int(focusRingOutset) + 4;
        layout->setContentsMargins(inset, inset, inset, inset);
        auto* prompt = new PromptTextView;
        // Frame and backgrounds are switched off because the box is painted by this parent, and a
        // filled child would cover it.
        prompt->setFrameShape(QFrame::NoFrame);
        prompt->viewport()->setAutoFillBackground(false);
        prompt->setAutoFillBackground(false);
        prompt->setDraft(QStringLiteral("A short goal"));
        layout->addWidget(prompt);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box =
            QRectF(rect()).adjusted(focusRingOutset, focusRingOutset, -focusRingOutset, -focusRingOutset);
        // The half-pixel inset puts the 1 px border on whole pixels. The ring below is laid around
        // the full box instead, so it starts at the border's outer edge.
        const QPainterPath shape = continuousRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 7);
        p.fillPath(shape, tokenColor(T::surface));
        p.setPen(QPen(tokenColor(T::borderStrong), 1));
        p.drawPath(shape);
        if (focusRingShown(false, this)) paintFocusRing(p, box, 7);
    }
};

// "Find a retry decision" with every match of "retry" marked and none of them current.
QWidget* findMatchSample() {
    const QString text = QStringLiteral("Find a retry decision");
    auto* marked = new ChatText(ChatText::plain(text, tolvane::font(TType::body), tokenColor(T::text)));
    // The sample text holds one match, five characters long from offset 7.
    marked->mark(FindText::occurrences(text.toStdString(), "retry"), std::nullopt);
    return marked;
}

// A tool header button labelled "Read file", outlined.
class ToolSample : public TChatToolButton {
public:
    // The button needs an action, and an empty one makes a click do nothing. The equal stretches
    // on both sides of the label keep it centred.
    ToolSample() : TChatToolButton([] {}) {
        setFixedHeight(px(36 * z()));
        row()->addStretch(1);
        row()->addWidget(new TText(QStringLiteral("Read file"), TType::mono, T::text));
        row()->addStretch(1);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        // The base class paints first; the outline goes on top, where the button's own background
        // cannot hide it.
        TChatToolButton::paintEvent(event);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(tokenColor(T::border), 1));
        p.drawPath(continuousRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8));
    }
};

// Makes a text button whose action is empty, so a click in the preview has no effect. An empty key
// or help is passed on as absent. The button has no parent until a layout takes it in.
TButton* button(const char* label, TButtonKind kind, TButtonSize size, std::optional<QString> key = {},
                bool prominent = false, std::optional<QString> help = {}) {
    return new TButton(QString::fromUtf8(label),
                       {.kind = kind, .size = size, .key = std::move(key), .prominentKey = prominent, .help = help},
                       [] {});
}

// Each label doubles as its segment's value, which is why passing the first label again as the
// selection opens the control with that segment chosen.
TSegmented* tabs(const char* a, const char* b, TButtonSize size) {
    return new TSegmented({{QString::fromUtf8(a), QString::fromUtf8(a)}, {QString::fromUtf8(b), QString::fromUtf8(b)}},
                          QString::fromUtf8(a), size);
}

TPopup* popup(const char* value, TMenuItem item) {
    // The item is taken by value so that its action can be replaced here. The shown value is
    // independent of the item: the Provider sample shows "Endpoint" while its only item is
    // "Model".
    item.action = [] {};
    return new TPopup({.value = QString::fromUtf8(value), .items = {std::move(item)}, .stacked = true});
}

}  // namespace

// The order is part of the contract: rebuild() disables the column at index 3, and "Disabled" has
// the normal look because being disabled is a widget state and not a preview look. Moving an entry
// means changing that index too.
const std::vector<ControlStatesPreview::Column>& ControlStatesPreview::columns() {
    static const std::vector<Column> list = {
        {QStringLiteral("Rest"), TPreviewState::normal},     {QStringLiteral("Hover"), TPreviewState::hover},
        {QStringLiteral("Pressed"), TPreviewState::pressed}, {QStringLiteral("Disabled"), TPreviewState::normal},
        {QStringLiteral("Keyboard"), TPreviewState::focus},
    };
    return list;
}

const std::vector<QString>& ControlStatesPreview::rows() {
    // Built once on first use. A name here has to match one tested in sample(), or its row quietly
    // shows the radio control; "Radio" itself relies on that. The 34 names and five columns make
    // 170 samples for each rebuild.
    static const std::vector<QString> list = [] {
        std::vector<QString> out;
        for (const char* name :
             {"Take over",  "Zoom",       "Primary",     "Secondary",  "Glimmet",   "Destructive", "Icon",
              "Field",      "Multiline",  "Select",      "Tabs",       "Switch",    "Checkbox",    "Radio",
              "Disclosure", "Count",      "Session",     "Model",      "Chat mode", "Prompt",      "Interrupt",
              "Queue edit", "Attachment", "Slash row",   "Find match", "File drop", "Choice",      "Deny",
              "Tool",       "Recommend",  "Setup agent", "Usage",      "API key",   "Provider"}) {
            out.push_back(QString::fromUtf8(name));
        }
        return out;
    }();
    return list;
}

// Each call returns a new widget without a parent, which the caller must place or delete. A widget
// can sit in one place only, so rebuild() calls this once for each cell instead of sharing one
// sample along the row.
QWidget* ControlStatesPreview::sample(const QString& row) {
    const std::string r = row.toStdString();
    if (r == "Take over") return button("Take over", TButtonKind::secondary, TButtonSize::sm);
    if (r == "Zoom") {
        // The text function ignores the number it is given and shows the shared zoom's percentage,
        // so the label tells the real zoom even if the stepper's own value differs.
        return new TStepper(std::nullopt, ZoomState::shared().level(), -2, 4, 1,
                            [](double) { return QString::fromStdString(ZoomState::shared().percentage()); });
    }
    if (r == "Primary") return button("Run", TButtonKind::primary, TButtonSize::md, QStringLiteral("⌘⏎"));
    if (r == "Secondary") return button("Check", TButtonKind::secondary, TButtonSize::md);
    if (r == "Glimmet") return button("Details", TButtonKind::quiet, TButtonSize::md);
    if (r == "Destructive") {
        // The key text is looked up from the shortcut and not written out, so the cap shows what
        // the shortcut table says.
        return button("Stop", TButtonKind::destructive, TButtonSize::sm, Shortcuts::keyText(ShortcutID::stop), true);
    }
    if (r == "Icon") return new TIconButton(Glyph::plus, {}, QStringLiteral("New"), [] {});
    if (r == "Field") {
        auto* field = new TField({});
        field->setText(QStringLiteral("planner"));
        return field;
    }
    if (r == "Multiline") {
        // Equal minimum and maximum line counts hold the area at two lines, whatever text it has.
        auto* area = new TTextArea({.minLines = 2, .maxLines = 2});
        area->setText(QStringLiteral("A short goal"));
        return area;
    }
    if (r == "Select") return popup("Studio", {.id = QStringLiteral("Studio"), .title = QStringLiteral("Studio")});
    if (r == "Tabs") return tabs("One", "Two", TButtonSize::md);
    if (r == "Switch") return new TSwitch(QStringLiteral("On"), true);
    if (r == "Checkbox") return new TCheck(QStringLiteral("Keep"), true);
    if (r == "Disclosure") return new SidebarDisclosure(true, QStringLiteral("Example"), [] {});
    if (r == "Count") return new TCount(3, Tone::warn);
    if (r == "Chat mode") return tabs("Chat", "Terminal", TButtonSize::sm);
    if (r == "Interrupt") {
        return button("Interrupt", TButtonKind::secondary, TButtonSize::sm, {}, false,
                      KeyCap::help(QStringLiteral("Interrupt turn"), std::nullopt));
    }
    if (r == "Queue edit") {
        return new TIconButton(Glyph::info, {.symbol = QStringLiteral("pencil"), .size = TButtonSize::sm},
                               QStringLiteral("Edit queued message"), [] {});
    }
    if (r == "Session") return new SessionChip(QStringLiteral("Codex"), true, QStringLiteral("Runtime"), {}, [] {});
    if (r == "Model") {
        return new SessionChip(QStringLiteral("Default model"), true, QStringLiteral("Model"),
                               ModelDisplay::make("", "", "claude", {}), [] {});
    }
    if (r == "Attachment") {
        ChatAttachment notes;
        notes.name = "notes.md";
        notes.size = 2418;
        notes.kind = "file";
        return new SentAttachments({notes});
    }
    if (r == "Slash row") {
        return new TSlashRow(ComposerCommand{.name = "check",
                                             .description = "Run checks",
                                             .source = "user",
                                             .group = "skill",
                                             .behavior = "send",
                                             .invocation = "/check"},
                             false, [] {});
    }
    if (r == "Prompt") return new PromptSample;
    if (r == "Find match") return findMatchSample();
    if (r == "Tool") return new ToolSample;
    if (r == "File drop") return new DropTile;
    if (r == "Choice") return new TChoiceRow(QStringLiteral("Allow once"), {.number = 1, .primary = true}, [] {});
    if (r == "Deny") return new TChoiceRow(QStringLiteral("No"), {.number = 2, .destructive = true}, [] {});
    if (r == "Recommend")
        return new TChoiceRow(QStringLiteral("Accept"), {.key = QStringLiteral("⌘⏎"), .primary = true}, [] {});
    if (r == "Setup agent") return tabs("Claude", "Codex", TButtonSize::sm);
    if (r == "Usage") return button("Usage · 94%", TButtonKind::quiet, TButtonSize::sm);
    if (r == "API key") return new TSecretField;
    if (r == "Provider") {
        return popup("Endpoint", {.id = QStringLiteral("Model"),
                                  .title = QStringLiteral("Model"),
                                  .sectionTitle = QStringLiteral("Endpoint")});
    }
    // Reached by "Radio" and by any name not tested above, so the function never returns null and
    // rebuild() can use the result unchecked.
    return new TRadioRow(QStringLiteral("Ask"), {.selected = true, .tint = T::text}, [] {});
}

ControlStatesPreview::ControlStatesPreview(QWidget* parent) : QWidget(parent) {
    // The layout has to exist before the first rebuild(), which fetches it and adds the body to
    // it.
    new QVBoxLayout(this);
    connect(&ZoomState::shared(), &ZoomState::levelChanged, this, [this] { rebuild(); });
    rebuild();
}

void ControlStatesPreview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), tokenColor(T::canvas));
}

void ControlStatesPreview::rebuild() {
    const double zoom = z();
    // Deleting the body also deletes its cells and samples and takes it out of the layout. On the
    // first call body_ is null, and delete does nothing.
    delete body_;
    body_ = new QWidget;
    auto* stack = new QVBoxLayout(body_);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(px(16 * zoom));
    stack->addWidget(new TText(QStringLiteral("Controls"), TType::title, T::text));

    auto* header = new QHBoxLayout;
    // The 88 and 180 here repeat the label and cell widths used in the rows below; change them
    // together or the headings drift away from their columns.
    header->addSpacing(px(88 * zoom));
    for (const Column& column : columns()) {
        auto* heading = new TText(column.heading, TType::captionMedium, T::text2);
        heading->setAlignmentCentered();
        heading->setFixedWidth(px(180 * zoom));
        header->addWidget(heading);
    }
    header->addStretch(1);
    stack->addLayout(header);

    for (const QString& name : rows()) {
        auto* line = new QHBoxLayout;
        line->setSpacing(px(8 * zoom));
        auto* label = new TText(name, TType::small, T::text2);
        label->setFixedWidth(px(88 * zoom));
        line->addWidget(label, 0, Qt::AlignVCenter);
        for (size_t i = 0; i < columns().size(); ++i) {
            // The wrapper gives each sample a cell of equal width and carries the look and the
            // disabled state, so the samples need no code for either here.
            auto* cell = new QWidget;
            cell->setFixedWidth(px(180 * zoom));
            auto* cellLayout = new QHBoxLayout(cell);
            cellLayout->setContentsMargins(0, 0, 0, 0);
            QWidget* control = sample(name);
            cellLayout->addWidget(control, 0, Qt::AlignLeft | Qt::AlignVCenter);
            // A control with a fixed width policy keeps its own width. Others are capped at the
            // cell's width, so a long field cannot run into the next column.
            if (control->sizePolicy().horizontalPolicy() != QSizePolicy::Fixed) {
                control->setMaximumWidth(px(180 * zoom));
            }
            setTPreviewState(cell, columns()[i].look);
            // Qt passes the disabled state down to child widgets, so disabling the cell disables
            // the sample inside it.
            if (i == 3) cell->setEnabled(false);
            line->addWidget(cell, 0, Qt::AlignVCenter);
        }
        line->addStretch(1);
        stack->addLayout(line);
    }
    // The cast holds because the constructor installs a QVBoxLayout and nothing here replaces it.
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    const int pad = px(24 * zoom);
    layout->setContentsMargins(pad, pad, pad, pad);
    // Adding the body makes it a child of this widget, which then owns it; until this line it has
    // no parent.
    layout->addWidget(body_);
}

}  // namespace tolvane

#include "moc_ControlStatesPreview.cpp"
