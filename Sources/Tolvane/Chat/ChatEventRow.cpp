/*
 * Builds the widgets of one transcript row in a single pass, in the constructor, and does not
 * change them afterwards: a new query, match or expanded state takes a new row. The event's kind
 * picks one body builder, and an absent or unknown kind falls through to Markdown. Thinking and
 * tool rows add their details when the hook says expanded or when a current find match is set, and
 * detailsShown_ records which way that went. Presses and focus changes leave through the hooks, so
 * the expanded state is owned outside the row and merely read here.
 */
#include "Tolvane/Chat/ChatEventRow.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "Tolvane/Chat/AttachmentChips.h"
#include "Tolvane/Chat/ChatRowModel.h"
#include "Tolvane/Chat/ChatStyle.h"
#include "Tolvane/Chat/ChatText.h"
#include "Tolvane/Chat/MarkdownBlocks.h"
#include "Tolvane/DesignSystem/Controls/KeyCap.h"
#include "Tolvane/DesignSystem/Controls/TButton.h"
#include "Tolvane/DesignSystem/Controls/TText.h"
#include "Tolvane/DesignSystem/Glyphs/Glyph.h"
#include "Tolvane/DesignSystem/ToolTips.h"
#include "Tolvane/Platform/QtText.h"

namespace tolvane {

namespace {

using T = P::TokenName;

// A rounded box filled and outlined with tokens.
class Box : public QWidget {
public:
    Box(double radius, T fill, T border) : radius_(radius), fill_(fill), border_(border) {}

protected:
    // The half-pixel inset centres the one-wide pen on the edge pixels: the path runs from 0.5 to
    // width - 0.5, so the stroke covers 0 to 1 at the left. Without it half of the outline would
    // fall outside the widget and be clipped.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius_, radius_);
        p.fillPath(shape, ChatStyle::color(fill_));
        p.setPen(QPen(ChatStyle::color(border_), 1));
        p.drawPath(shape);
    }

private:
    double radius_;
    T fill_;
    T border_;
};

// A one-point rule in the border colour.
class Rule : public QWidget {
public:
    Rule() { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), ChatStyle::color(T::border)); }
};

// A filled band (diff lines, tool details).
class Band : public QWidget {
public:
    explicit Band(T fill, bool hairline = false) : fill_(fill), hairline_(hairline) {}

protected:
    // The hairline is painted after the fill, over its top pixel row. A layout inside such a band
    // needs a top margin of 1, or its children can cover the line.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), ChatStyle::color(fill_));
        if (hairline_) p.fillRect(QRect(0, 0, width(), 1), ChatStyle::color(T::border));
    }

private:
    T fill_;
    bool hairline_;
};

// Maps the symbol names that ChatRowModel::toolGlyph returns to drawn glyphs. A name not listed
// here gets the info glyph, so a new symbol needs its own line to look different.
Glyph toolGlyphShape(const std::string& symbol) {
    if (symbol == "terminal") return Glyph::chevronRight;
    if (symbol == "pencil.line" || symbol == "doc.text") return Glyph::file;
    if (symbol == "magnifyingglass") return Glyph::search;
    if (symbol == "globe") return Glyph::external;
    if (symbol == "arrow.triangle.branch") return Glyph::arrowRight;
    if (symbol == "list.bullet") return Glyph::more;
    return Glyph::info;
}

// A plain field of a tool row with every occurrence marked and the current match, when it
// falls inside the field, active.
ChatText* markedField(const QString& text, const QFont& font, T color, const QString& query,
                      const std::optional<TextRange>& current, bool wrap) {
    // The current range must be in this field's own offsets, because it is compared for equality
    // with the ranges found in the text. When it equals none of them, or there is none, the
    // occurrences are marked and no one of them is active.
    auto* view = new ChatText(ChatText::plain(text, font, ChatStyle::color(color)), wrap);
    if (query.isEmpty()) return view;
    const auto ranges = FindText::occurrences(text.toStdString(), query.toStdString());
    std::optional<int> active;
    for (size_t i = 0; current && i < ranges.size(); ++i) {
        if (ranges[i] == *current) active = static_cast<int>(i);
    }
    view->mark(ranges, active);
    return view;
}

// A tool row's header button that also reports gaining and losing the keyboard. The base class
// handles a focus event first, so the callback runs after the button has dealt with it.
class ToolHeader : public TChatToolButton {
public:
    ToolHeader(std::function<void()> press, std::function<void(bool)> focus)
        : TChatToolButton(std::move(press)), focus_(std::move(focus)) {}

protected:
    void focusInEvent(QFocusEvent* event) override {
        TChatToolButton::focusInEvent(event);
        if (focus_) focus_(true);
    }
    void focusOutEvent(QFocusEvent* event) override {
        TChatToolButton::focusOutEvent(event);
        if (focus_) focus_(false);
    }
    // A header hidden while it holds the keyboard reports the loss here, before the base class
    // sees the event. The hasFocus check keeps a header without the keyboard from reporting a loss
    // it did not have.
    void hideEvent(QHideEvent* event) override {
        if (hasFocus() && focus_) focus_(false);
        TChatToolButton::hideEvent(event);
    }

private:
    std::function<void(bool)> focus_;
};

}  // namespace

// All three conditions must hold: the flag, a tool, and the category "edit". An absent category
// reads as empty and leaves the row closed, as does an event without a tool, such as plain
// thinking.
bool ChatEventRow::initiallyExpanded(const ChatRowInputs& inputs) {
    const auto& tool = inputs.item.event.tool;
    return inputs.expandedByDefault && tool && tool->category.value_or("") == "edit";
}

ChatEventRow::ChatEventRow(ChatRowInputs inputs, ChatRowHooks hooks, QWidget* parent)
    : QWidget(parent), inputs_(std::move(inputs)), hooks_(std::move(hooks)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    // The parameters have been moved from by now, so this and the body builders read inputs_ and
    // hooks_ instead.
    const std::string kind = inputs_.item.event.kind.value_or("");
    QWidget* body = kind == "user"       ? userBody()
                    : kind == "thinking" ? thinkingBody()
                    : kind == "tool"     ? toolBody()
                    : kind == "notice"   ? noticeBody()
                                         : markdownBody();
    column->addWidget(body);
    if (inputs_.item.event.truncated.value_or(false)) {
        // The hook is copied into the button's callback, which therefore does not reach back into
        // the row. An empty hook makes the press do nothing.
        auto onFull = hooks_.onFull;
        auto* full = new TButton(QStringLiteral("Load full message"), {TButtonKind::quiet, TButtonSize::sm}, [onFull] {
            if (onFull) onFull();
        });
        auto* row = new QHBoxLayout;
        row->addWidget(full);
        row->addStretch(1);
        column->addLayout(row);
    }
}

// hasHeightForWidth answers true for every row, so this must give a usable height even when the
// layout answers -1.
int ChatEventRow::heightForWidth(int width) const {
    // Rows without wrapping text have no height for width; their size hint holds.
    const int h = layout()->totalHeightForWidth(width);
    return h >= 0 ? h : layout()->totalSizeHint().height();
}

// The width of 400 is nominal. The height is the one that belongs to that width, so the two halves
// of the hint agree; the real height comes from heightForWidth once the width is known.
QSize ChatEventRow::sizeHint() const { return {400, heightForWidth(400)}; }

QWidget* ChatEventRow::userBody() {
    const double z = ChatStyle::zoom();
    const auto& e = inputs_.item.event;
    auto* holder = new QWidget;
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    // The fixed 64 keeps a gap on the left even for a long message, and the stretch after it
    // pushes a short bubble to the right edge.
    row->addSpacing(64);
    row->addStretch(1);
    auto* bubble = new Box(14, T::inset, T::border);
    auto* column = new QVBoxLayout(bubble);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(6);
    // Text and attachments are tested separately, since a message may carry either one alone. The
    // text is passed with the current match unshifted, as the match is taken to count from the
    // start of that text.
    if (e.text && !e.text->empty()) {
        column->addWidget(
            markedField(q(*e.text), ChatStyle::font(14 * z), T::text, inputs_.findQuery, inputs_.currentMatch, true));
    }
    if (e.attachments && !e.attachments->empty()) column->addWidget(new SentAttachments(*e.attachments));
    bubble->setMinimumHeight(24);
    row->addWidget(bubble, 0);
    return holder;
}

// The item's blocks must be set for every row that gets here: a kind without its own builder, and
// thinking whose details are shown. The blocks receive the result of activeOccurrence, not the raw
// range, to tell which occurrence is the current one.
QWidget* ChatEventRow::markdownBody() {
    const auto active =
        ChatRowModel::activeOccurrence(inputs_.item.event, inputs_.findQuery.toStdString(), inputs_.currentMatch);
    return new MarkdownBlocks(*inputs_.item.blocks, inputs_.findQuery, active);
}

QWidget* ChatEventRow::thinkingBody() {
    auto* holder = new QWidget;
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    TButton::Options options{TButtonKind::quiet, TButtonSize::sm};
    options.glyph = hooks_.expanded ? Glyph::chevronDown : Glyph::chevronRight;
    auto toggle = hooks_.toggle;
    auto* button =
        new TButton(hooks_.expanded ? QStringLiteral("Hide thinking") : QStringLiteral("Thinking"), options, [toggle] {
            if (toggle) toggle();
        });
    auto* row = new QHBoxLayout;
    row->addWidget(button);
    row->addStretch(1);
    column->addLayout(row);
    // A current match opens the details even when the hook says collapsed, so that the match can
    // be seen. The chevron and label above follow the hook alone.
    detailsShown_ = hooks_.expanded || inputs_.currentMatch.has_value();
    if (detailsShown_) column->addWidget(markdownBody());
    return holder;
}

QWidget* ChatEventRow::noticeBody() {
    const auto& e = inputs_.item.event;
    auto* holder = new QWidget;
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(12);
    // The two rules share the stretch equally and the caption takes none, which keeps the caption
    // in the middle. Only absent text gets the stock wording; empty text stays empty.
    row->addWidget(new Rule, 1);
    const QString text = e.text ? q(*e.text) : QStringLiteral("Session updated");
    auto* caption = markedField(text, tolvane::font(TType::caption, ChatStyle::zoom()), T::text3, inputs_.findQuery,
                                inputs_.currentMatch, false);
    row->addWidget(caption, 0, Qt::AlignVCenter);
    row->addWidget(new Rule, 1);
    return holder;
}

QWidget* ChatEventRow::toolBody() {
    const double z = ChatStyle::zoom();
    const auto& e = inputs_.item.event;
    const auto& tool = e.tool;
    auto* box = new Box(8, T::surface, T::border);
    auto* column = new QVBoxLayout(box);
    // One pixel is left free on every side so that the header and the details band do not paint
    // over the box's outline.
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);

    auto toggle = hooks_.toggle;
    auto select = hooks_.selectTool;
    auto* header = new ToolHeader(
        [toggle, select] {
            // Selection goes first, so the tool is already the selected one when the toggle runs.
            if (select) select();
            if (toggle) toggle();
        },
        hooks_.toolFocusChanged);
    toolButton_ = header;
    // Rounded to the nearest whole pixel: a zoom of 1.1 gives 39.6 and so a height of 40.
    header->setFixedHeight(static_cast<int>(std::round(36 * z)));
    header->row()->setContentsMargins(12, 0, 12, 0);
    header->row()->setSpacing(10);
    auto* glyph = new GlyphView(toolGlyphShape(ChatRowModel::toolGlyph(tool)), GlyphSize::sm, T::text3, 1.5);
    glyph->setFixedWidth(16);
    header->row()->addWidget(glyph);
    const QString title = q(ChatRowModel::toolTitle(tool));
    const auto offsets = ChatRowModel::toolFieldOffsets(e);
    // The current match counts across the event's fields, while markedField needs it in the
    // title's own offsets. fieldMatch converts it from the field's start and length, and the
    // length here is in UTF-16 units, as QString counts.
    const auto titleMatch = ChatRowModel::fieldMatch(inputs_.currentMatch, offsets.title, title.size());
    // Only a real title is searchable text; a name or "Tool call" is never marked.
    auto* titleView = markedField(title, ChatStyle::mono(12 * z), T::text2,
                                  offsets.title ? inputs_.findQuery : QString(), titleMatch, false);
    header->row()->addWidget(titleView, 0, Qt::AlignVCenter);
    header->row()->addStretch(1);
    const QString status = q(ChatRowModel::toolStatus(tool));
    header->row()->addWidget(
        new TText(status, TType::caption, tool && tool->status.value_or("") == "error" ? T::badFg : T::text3));
    header->row()->addWidget(
        new GlyphView(hooks_.expanded ? Glyph::chevronDown : Glyph::chevronRight, GlyphSize::sm, T::text2, 1.5));
    // The spoken name uses the tool's own title or the word "Tool", not the fallback that
    // toolTitle may have put in the visible label.
    header->setAccessibleName((tool && tool->title ? q(*tool->title) : QStringLiteral("Tool")) + QStringLiteral(" · ") +
                              status);
    header->setAccessibleDescription(hooks_.expanded ? QStringLiteral("Expanded") : QStringLiteral("Collapsed"));
    header->setToolTip(plainToolTip(
        KeyCap::help(title + QStringLiteral("; Space when focused"), ChatStyle::chord(ShortcutID::toolToggle))));
    column->addWidget(header);

    // The same rule as for thinking: a match opens the details without changing what the chevron
    // says.
    detailsShown_ = hooks_.expanded || inputs_.currentMatch.has_value();
    if (detailsShown_) column->addWidget(toolDetails());
    return box;
}

// Stacks up to three parts: the diff, the output and a footer. The first two are left out when
// absent or empty; the footer with the tool's name and the copy button is there in every case.
QWidget* ChatEventRow::toolDetails() {
    const double z = ChatStyle::zoom();
    const auto& e = inputs_.item.event;
    const auto& tool = e.tool;
    auto* details = new Band(T::inset, true);
    auto* column = new QVBoxLayout(details);
    column->setContentsMargins(0, 1, 0, 0);
    column->setSpacing(0);
    const std::string query = inputs_.findQuery.toStdString();
    if (inputs_.item.diff && !inputs_.item.diff->empty()) {
        auto* lines = new QWidget;
        auto* stack = new QVBoxLayout(lines);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(0);
        for (const auto& line : *inputs_.item.diff) {
            const auto style = ChatRowModel::diffStyle(line);
            // Each line has its own band, so its background runs the full width of the stack, past
            // the end of a short line. The lines do not wrap, which is why the stack sits in a
            // SideScroller.
            auto* band = new Band(style.background);
            auto* inner = new QHBoxLayout(band);
            inner->setContentsMargins(12, 2, 12, 2);
            auto* text = new ChatText(ChatText::plain(q(ChatRowModel::diffText(line)), ChatStyle::mono(11 * z),
                                                      ChatStyle::color(style.foreground)),
                                      false);
            // Occurrences in a diff line are marked, but none is made active, whatever the current
            // match is.
            text->mark(FindText::occurrences(line, query), std::nullopt);
            inner->addWidget(text);
            inner->addStretch(1);
            stack->addWidget(band);
        }
        column->addWidget(new SideScroller(lines));
    }
    if (tool && tool->result && tool->result->text && !tool->result->text->empty()) {
        const QString output = q(*tool->result->text);
        const auto offsets = ChatRowModel::toolFieldOffsets(e);
        const auto match = ChatRowModel::fieldMatch(inputs_.currentMatch, offsets.output, output.size());
        auto* text = markedField(output, ChatStyle::mono(11 * z), T::text2, inputs_.findQuery, match, false);
        text->document()->setDocumentMargin(12);
        column->addWidget(new SideScroller(text));
    }
    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(12, 4, 12, 4);
    footer->addWidget(
        new TText(tool && tool->name ? q(*tool->name) : QStringLiteral("Tool"), TType::caption, T::text3));
    footer->addStretch(1);
    // The text is taken when the row is built and captured by value, so the button copies what
    // this row was built from.
    const QString copy = q(ChatRowModel::toolCopyText(tool));
    footer->addWidget(
        new TButton(QStringLiteral("Copy"), {TButtonKind::quiet, TButtonSize::sm}, [copy] { ChatStyle::copy(copy); }));
    column->addLayout(footer);
    return details;
}

}  // namespace tolvane

#include "moc_ChatEventRow.cpp"
