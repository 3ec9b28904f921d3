/*
 * Builds one scrolling-length page that shows the design system section by section, from colours
 * and type to toasts and empty states. rebuild() makes the whole page from the section builders,
 * and values the user changes are kept in state_, so they come back when a zoom change rebuilds
 * the controls. Several inputs share one value: a change in one goes through a setter that stores
 * it and passes it to the others. A theme change only repaints. Layout helpers at the top build
 * rows and columns whose widgets end up owned by the page.
 */
#include "Tolvane/Preview/DesignSystemGallery.h"

#include <QGridLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

#include "Tolvane/DesignSystem/Controls/Info.h"
#include "Tolvane/DesignSystem/Controls/KeyCap.h"
#include "Tolvane/DesignSystem/Controls/Px.h"
#include "Tolvane/DesignSystem/Controls/TButton.h"
#include "Tolvane/DesignSystem/Controls/TChip.h"
#include "Tolvane/DesignSystem/Controls/TField.h"
#include "Tolvane/DesignSystem/Controls/TIconButton.h"
#include "Tolvane/DesignSystem/Controls/TPopup.h"
#include "Tolvane/DesignSystem/Controls/TRadioRow.h"
#include "Tolvane/DesignSystem/Controls/TSegmented.h"
#include "Tolvane/DesignSystem/Controls/TSettingsRow.h"
#include "Tolvane/DesignSystem/Controls/TStepper.h"
#include "Tolvane/DesignSystem/Controls/TSwitch.h"
#include "Tolvane/DesignSystem/Controls/TText.h"
#include "Tolvane/DesignSystem/Glyphs/TDot.h"
#include "Tolvane/DesignSystem/Glyphs/TSpinner.h"
#include "Tolvane/DesignSystem/Painting.h"
#include "Tolvane/DesignSystem/Surfaces/Marks/PermissionMark.h"
#include "Tolvane/DesignSystem/Surfaces/SheetHairline.h"
#include "Tolvane/DesignSystem/Surfaces/StateBlock.h"
#include "Tolvane/DesignSystem/Surfaces/Toast.h"
#include "Tolvane/DesignSystem/ThemeState.h"
#include "Tolvane/DesignSystem/ZoomState.h"
#include "Tolvane/Keyboard/Shortcuts.h"

namespace tolvane {

namespace {

using T = P::TokenName;

// A plain pixel limit that the constructor sets once; unlike margins and gaps, it does not grow
// with the zoom.
constexpr int pageMaximumWidth = 760;

// A row of widgets, packed at the leading edge.
QWidget* row(const std::vector<QWidget*>& items, double spacing, Qt::Alignment align = Qt::AlignVCenter) {
    // The items arrive without parents. The layout makes them children of this new widget, so
    // deleting the row deletes them too.
    auto* w = new QWidget;
    auto* layout = new QHBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(px(spacing));
    for (QWidget* item : items) layout->addWidget(item, 0, align);
    // The stretch takes the spare width, so items keep their own size and stay packed at the start
    // instead of spreading out.
    layout->addStretch(1);
    return w;
}

// Stacks items at their own width, aligned left. Callers that want an item to fill the width clear
// its alignment afterwards, as section(), rebuild(), toasts() and states() do.
QWidget* column(const std::vector<QWidget*>& items, double spacing) {
    auto* w = new QWidget;
    auto* layout = new QVBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(px(spacing));
    for (QWidget* item : items) layout->addWidget(item, 0, Qt::AlignLeft);
    return w;
}

// Returns the widget it was given so the call can stand inside a list of items. The width is used
// as passed, without scaling.
QWidget* fixedWidth(QWidget* w, int width) {
    w->setFixedWidth(width);
    return w;
}

// One colour token: its swatch over its name.
class Swatch : public QWidget {
public:
    // Only the height is fixed; the width comes from the grid column, so the swatch has to be laid
    // out without a left alignment to be visible at full width.
    explicit Swatch(T token) : token_(token) { setFixedHeight(28); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset lets the 1 px border fall on whole pixels and stay inside the
        // widget.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath path;
        path.addRoundedRect(r, 7, 7);
        p.fillPath(path, tokenColor(token_));
        // The border is drawn after the fill, so a token of the same colour as the page still has
        // a visible outline.
        paintStroked(p, r, 7, tokenColor(T::border));
    }

private:
    T token_;
};

}  // namespace

// The layout must be in place before the first rebuild(). Zoom changes need new widgets because
// sizes are computed while building, while a theme change needs only a repaint, since painting
// asks for the token colours each time.
DesignSystemGallery::DesignSystemGallery(QWidget* parent) : QWidget(parent) {
    setMaximumWidth(pageMaximumWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    connect(&ZoomState::shared(), &ZoomState::levelChanged, this, [this] { rebuild(); });
    connect(&ThemeState::shared(), &ThemeState::revisionChanged, this, [this] { update(); });
    rebuild();
}

QString DesignSystemGallery::zoomText(double value) {
    // Drops any fraction, limits the step to -2 to 4 and makes each step ten percent: -2 gives
    // 80%, 0 gives 100%, 4 gives 140%, and 1.7 is cut to 1 and gives 110%. Rounding is needed
    // because 1.1 * 100 is not exactly 110 in floating point.
    const double n = std::clamp(std::trunc(value), -2.0, 4.0);
    return QString::number(std::lround((n + 10) / 10 * 100)) + QLatin1Char('%');
}

// Hands the question to the layout, whose answer includes its margins, so a parent can give the
// page the height that its content needs at that width.
int DesignSystemGallery::heightForWidth(int width) const { return layout()->totalHeightForWidth(width); }

void DesignSystemGallery::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), tokenColor(T::canvas));
}

void DesignSystemGallery::rebuild() {
    // Set first because the section builders below read z_ for their gaps.
    z_ = z();
    // The builders append to these lists. Without clearing, a second rebuild would leave entries
    // for controls that are about to be deleted beside the new ones.
    textFields_.clear();
    onToggles_.clear();
    offToggles_.clear();
    radios_.clear();
    // Deleting the old body removes it from the layout together with its sections, so the layout
    // holds one body at a time. What the user typed or chose is in state_ and is not lost.
    if (body_) delete body_;
    body_ = column(
        {section(QStringLiteral("Colour"), swatches()), section(QStringLiteral("Type"), typeScale()),
         section(QStringLiteral("Buttons"), buttons()), section(QStringLiteral("Icon buttons and glyphs"), glyphs()),
         section(QStringLiteral("Segmented"), segmented()), section(QStringLiteral("Inputs"), inputs()),
         section(QStringLiteral("Chips, badges and marks"), marks()), section(QStringLiteral("Rows"), rows()),
         section(QStringLiteral("Key caps and info"), keyCaps()),
         section(QStringLiteral("Toasts and banners"), toasts()), section(QStringLiteral("States"), states())},
        24 * z_);
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    const int pad = px(24 * z_);
    layout->setContentsMargins(pad, pad, pad, pad);
    layout->addWidget(body_);
    // column() aligned the sections left at their own width. Clearing the alignment lets each one
    // fill the page; only direct children are visited because only they are items of this layout.
    for (QWidget* section : body_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        body_->layout()->setAlignment(section, Qt::Alignment());
    }
}

QWidget* DesignSystemGallery::section(const QString& title, QWidget* content) {
    // The title, the line and the content are all given the full width below; with the left
    // alignment from column(), the line would not reach across the page.
    auto* w = column({new TText(title, TType::micro, T::text3), new SheetHairline(Qt::Horizontal, T::border), content},
                     12 * z_);
    for (QWidget* child : w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        w->layout()->setAlignment(child, Qt::Alignment());
    }
    return w;
}

QWidget* DesignSystemGallery::swatches() {
    auto* grid = new QWidget;
    auto* layout = new QGridLayout(grid);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setHorizontalSpacing(px(8 * z_));
    layout->setVerticalSpacing(px(8 * z_));
    int index = 0;
    for (const P::Token& token : P::tokens()) {
        // Skipped before the index moves on, so tokens left out leave no holes in the grid.
        if (token.name.starts_with("ansi")) continue;
        // The name is a view with a length, so the size is passed along instead of relying on a
        // closing null byte.
        auto* name = new TText(QString::fromUtf8(token.name.data(), static_cast<qsizetype>(token.name.size())),
                               TType::monoCaption, T::text2);
        auto* cell = column({new Swatch(token.token), name}, 4 * z_);
        // Item 0 is the swatch, first in the list above. Clearing its alignment stretches it
        // across the cell, while the name below stays left.
        cell->layout()->setAlignment(cell->layout()->itemAt(0)->widget(), Qt::Alignment());
        // Tags the cell with its token's name, so a cell can be told apart without reading its
        // label.
        cell->setProperty("token", QString::fromUtf8(token.name.data(), static_cast<qsizetype>(token.name.size())));
        // A small explicit minimum overrides the one that the label would ask for, so a long token
        // name cannot force its column wider than the others.
        cell->setMinimumWidth(10);
        // Fills the grid row by row, six to a row: index 7 lands in row 1, column 1.
        layout->addWidget(cell, index / 6, index % 6);
        ++index;
    }
    // Equal stretch shares the width evenly among the six columns.
    for (int c = 0; c < 6; ++c) layout->setColumnStretch(c, 1);
    return grid;
}

QWidget* DesignSystemGallery::typeScale() {
    std::vector<QWidget*> lines;
    // Makes one line per text style: the style's name, then a sample set in that style.
    for (TType style : allTTypes) {
        const auto raw = rawValue(style);
        auto* name =
            new TText(QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size())), TType::monoCaption, T::text3);
        // The style names stand right-aligned in their column.
        auto* nameColumn = new QWidget;
        auto* nameLayout = new QHBoxLayout(nameColumn);
        nameLayout->setContentsMargins(0, 0, 0, 0);
        // The stretch stands before the name and pushes it to the right edge of its column.
        nameLayout->addStretch(1);
        nameLayout->addWidget(name);
        const QString sample = style == TType::micro ? QStringLiteral("Orchestrators")
                                                     : QStringLiteral("Checking the test suite · 12m · 182K of 700K");
        // The fixed 110 for the name column makes the samples start at the same place on each
        // line, however long the style's name is.
        lines.push_back(
            row({fixedWidth(nameColumn, 110), new TText(sample, style, T::text)}, 12 * z_, Qt::AlignBaseline));
    }
    return column(lines, 8 * z_);
}

QWidget* DesignSystemGallery::buttons() {
    std::vector<QWidget*> lines;
    const auto nothing = [] {};
    // One line per button size, each with the same six kinds, so sizes can be compared downwards
    // and kinds across.
    for (TButtonSize size : {TButtonSize::lg, TButtonSize::md, TButtonSize::sm}) {
        struct Sample {
            const char* label;
            TButtonKind kind;
            std::optional<QString> key;
        };
        // An empty key means the button shows no key cap, so both forms appear within a line.
        const Sample samples[] = {
            {"Primary", TButtonKind::primary, QStringLiteral("⌘⏎")},
            {"Secondary", TButtonKind::secondary, QStringLiteral("⌘R")},
            {"Quiet", TButtonKind::quiet, {}},
            {"Destructive", TButtonKind::destructive, QStringLiteral("⌃⌘.")},
            {"Armed", TButtonKind::destructiveFilled, {}},
            {"Link", TButtonKind::link, {}},
        };
        std::vector<QWidget*> items;
        for (const Sample& s : samples) {
            items.push_back(
                new TButton(QString::fromUtf8(s.label), {.kind = s.kind, .size = size, .key = s.key}, nothing));
        }
        lines.push_back(row(items, 8 * z_));
    }
    auto* disabledPrimary = new TButton(QStringLiteral("Disabled"), {.kind = TButtonKind::primary}, nothing);
    auto* disabledSecondary = new TButton(QStringLiteral("Disabled"), {.kind = TButtonKind::secondary}, nothing);
    // Being disabled is set on the widget and is not one of the options passed here, which is why
    // these two are named first and the others are built in place.
    disabledPrimary->setEnabled(false);
    disabledSecondary->setEnabled(false);
    // The last line gathers states and extras that the size lines leave out: disabled, loading, a
    // prominent key and a leading glyph. Stop takes its key from the shortcut table, while the
    // keys above are fixed sample text.
    lines.push_back(
        row({disabledPrimary, disabledSecondary,
             new TButton(QStringLiteral("Loading"), {.kind = TButtonKind::primary, .loading = true}, nothing),
             new TButton(QStringLiteral("Loading"), {.kind = TButtonKind::secondary, .loading = true}, nothing),
             new TButton(QStringLiteral("Stop"),
                         {.kind = TButtonKind::destructive,
                          .size = TButtonSize::sm,
                          .key = Shortcuts::keyText(ShortcutID::stop),
                          .prominentKey = true},
                         nothing),
             new TButton(QStringLiteral("New"),
                         {.kind = TButtonKind::secondary, .size = TButtonSize::sm, .glyph = Glyph::plus}, nothing)},
            8 * z_));
    return column(lines, 12 * z_);
}

QWidget* DesignSystemGallery::glyphs() {
    std::vector<QWidget*> lines;
    for (TButtonSize size : {TButtonSize::sm, TButtonSize::md}) {
        std::vector<QWidget*> items;
        // Shows each glyph once per size and uses its raw name as the button's text, so a glyph
        // added to allGlyphs appears here without further work.
        for (Glyph glyph : allGlyphs) {
            const auto raw = rawValue(glyph);
            items.push_back(new TIconButton(glyph, {.size = size},
                                            QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size())), [] {}));
        }
        lines.push_back(row(items, 4 * z_));
    }
    // Spinners and dots are not glyph buttons, so they get a line of their own.
    lines.push_back(row({new TSpinner(12, T::accent), new TSpinner(12, T::accent, true), new TDot(T::warnDot, 6, true),
                         new TDot(T::accent, 7)},
                        12 * z_));
    return column(lines, 12 * z_);
}

QWidget* DesignSystemGallery::segmented() {
    // The label serves as both value and title. That lets the selection be stored as plain text in
    // state_ and handed back as the selection after a rebuild.
    const auto segments = [](std::initializer_list<const char*> labels) {
        std::vector<TSegment> out;
        for (const char* label : labels) out.push_back({QString::fromUtf8(label), QString::fromUtf8(label)});
        return out;
    };
    auto* kind = new TSegmented(segments({"Orchestrator", "Lane", "Agent"}), QString::fromStdString(state_.segment),
                                TButtonSize::md);
    auto* theme =
        new TSegmented(segments({"System", "Light", "Dark"}), QString::fromStdString(state_.theme), TButtonSize::sm);
    // Stores the choice for the next rebuild and then sets it on the control. The captured pointer
    // is the sender itself, so the connection ends with it and the pointer is not used after
    // deletion.
    connect(kind, &TSegmented::selectionChanged, this, [this, kind](const QVariant& v) {
        state_.segment = v.toString().toStdString();
        kind->setSelection(v);
    });
    // This choice is kept in state_.theme only; it is not passed to ThemeState, so picking "Dark"
    // here leaves the page's theme alone.
    connect(theme, &TSegmented::selectionChanged, this, [this, theme](const QVariant& v) {
        state_.theme = v.toString().toStdString();
        theme->setSelection(v);
    });
    return row({kind, fixedWidth(theme, 200)}, 16 * z_);
}

QWidget* DesignSystemGallery::inputs() {
    // The controls below start from state_ and write back to it, which is how their values outlive
    // a rebuild.
    auto* name = new TField({.label = QStringLiteral("Name"),
                             .placeholder = QStringLiteral("planner"),
                             .info = QStringLiteral("Lowercase letters, digits and hyphens")});
    // The text is set before the signal is connected, so filling the field from state_ does not
    // write back to it.
    name->setText(QString::fromStdString(state_.filled));
    connect(name, &TField::textChanged, this, [this](const QString& t) { state_.filled = t.toStdString(); });
    // The error text is fixed: it is shown whatever is typed, because nothing here checks the
    // pattern.
    auto* ref = new TField({.label = QStringLiteral("Ref"),
                            .placeholder = QStringLiteral("ENG-123"),
                            .mono = true,
                            .error = QStringLiteral("Doesn't match [A-Z]+-[0-9]+")});
    auto* search = new TField({.placeholder = QStringLiteral("Search…"), .leading = Glyph::search, .clearable = true});
    // Both fields show state_.text. Typing in one calls setText(), which copies the text to the
    // other; textFields_ is the list it goes through.
    for (TField* field : {ref, search}) {
        field->setText(QString::fromStdString(state_.text));
        connect(field, &TField::textChanged, this, [this](const QString& t) { setText(t); });
        textFields_.emplace_back(field);
    }
    auto* goal = new TTextArea({.label = QStringLiteral("Goal"),
                                .placeholder = QStringLiteral("What should it do?"),
                                .minLines = 2,
                                .maxLines = 6});
    // The goal has its own value in state_, so typing here reaches no other field.
    goal->setText(QString::fromStdString(state_.area));
    connect(goal, &TTextArea::textChanged, this, [this](const QString& t) { state_.area = t.toStdString(); });

    // Four toggles share two values: login and worktree follow state_.on, tmux and leave follow
    // state_.off. Each pair mixes a switch with a check box, so both forms can be seen changing
    // together.
    auto* login = new TSwitch(QStringLiteral("Open at login"), state_.on);
    auto* tmux = new TSwitch(QStringLiteral("Host tmux from Tolvane"), state_.off,
                             QStringLiteral("Makes Tolvane the process that owns the tmux server"));
    auto* worktree =
        new TCheck(QStringLiteral("New worktree"), state_.on, QStringLiteral("Creates a worktree beside the checkout"));
    auto* leave = new TCheck(QStringLiteral("Leave behind"), state_.off);
    // The casts to the common base are needed because a braced list in a range loop must have one
    // element type.
    for (TToggleRow* t : {static_cast<TToggleRow*>(login), static_cast<TToggleRow*>(worktree)}) {
        onToggles_.emplace_back(t);
        connect(t, &TToggleRow::isOnChanged, this, [this](bool on) { setOn(on); });
    }
    for (TToggleRow* t : {static_cast<TToggleRow*>(tmux), static_cast<TToggleRow*>(leave)}) {
        offToggles_.emplace_back(t);
        connect(t, &TToggleRow::isOnChanged, this, [this](bool on) { setOff(on); });
    }

    // The title doubles as the id, and the action is empty, so picking an item does nothing of its
    // own.
    const auto item = [](const char* title) {
        return TMenuItem{.id = QString::fromUtf8(title), .title = QString::fromUtf8(title), .action = [] {}};
    };
    // These two items are named because they need fields that the helper does not set.
    TMenuItem boxA = item("Box A");
    boxA.subtitle = QStringLiteral("auto-review");
    TMenuItem remove = item("Remove…");
    remove.destructive = true;
    remove.separatorBefore = true;
    auto* host = new TPopup({.label = QStringLiteral("Host"),
                             .value = QStringLiteral("Studio"),
                             .items = {item("Studio"), boxA, remove},
                             .selected = QStringLiteral("Studio"),
                             .stacked = true});
    auto* apply = new TPopup({.label = QStringLiteral("Apply"),
                              .value = QStringLiteral("At next idle"),
                              .items = {item("At next idle"), item("At next restart"), item("Now")},
                              .selected = QStringLiteral("At next idle"),
                              .info = QStringLiteral("Now interrupts the current turn"),
                              .stacked = true});
    // The stepper changes state_.zoomLevel and not the shared zoom, so using it neither resizes
    // nor rebuilds the page. Its range of -2 to 4 is the one zoomText() limits to.
    auto* zoom = new TStepper(QStringLiteral("App zoom"), state_.zoomLevel, -2, 4, 1, zoomText);
    connect(zoom, &TStepper::valueChanged, this, [this](double v) { state_.zoomLevel = v; });

    // Info and code are optional, and only the middle entry has them, so the list shows a row with
    // extras between two plain ones.
    struct Radio {
        const char* title;
        const char* detail;
        std::optional<QString> info;
        std::optional<QString> code;
        const char* value;
        T tint;
    };
    const Radio radios[] = {
        {"Asks first", "Agents ask before running tools", {}, {}, "ask", T::text},
        {"Auto-review", "The runtime approves routine actions, asks about risky ones",
         QStringLiteral("What can go wrong: a routine action may be approved that you would have declined."),
         QStringLiteral("--permission-mode auto"), "auto", T::text},
        {"Full Access", "Any command, no sandbox, no questions", {}, {}, "unattended", T::warnFg},
    };
    std::vector<QWidget*> radioRows;
    for (const Radio& r : radios) {
        // The value is copied into a string that the click handler then owns; the handler outlives
        // this loop and the local array.
        const std::string value = r.value;
        auto* radio = new TRadioRow(QString::fromUtf8(r.title),
                                    {.detail = QString::fromUtf8(r.detail),
                                     .info = r.info,
                                     .code = r.code,
                                     .selected = state_.radio == value,
                                     .tint = r.tint},
                                    [this, value] { setRadio(value); });
        // Stored with its value so that setRadio() can tell which row to select.
        radios_.emplace_back(value, radio);
        // At zoom 1, 456 is the width of the two first fields and the gap between them: 220 + 16 +
        // 220. The goal area has the same width.
        radioRows.push_back(fixedWidth(radio, 456));
    }
    return column({row({fixedWidth(name, 220), fixedWidth(ref, 220), fixedWidth(search, 200)}, 16 * z_, Qt::AlignTop),
                   fixedWidth(goal, 456), row({login, tmux, worktree, leave}, 24 * z_),
                   row({host, apply, zoom}, 24 * z_), fixedWidth(column(radioRows, 0), 456)},
                  12 * z_);
}

QWidget* DesignSystemGallery::marks() {
    std::vector<QWidget*> chips;
    // Only the first pair spells out its type; the loop's list takes that type for the remaining
    // ones.
    for (auto [tone, text] : {std::pair{Tone::ok, "ok"},
                              {Tone::warn, "warn"},
                              {Tone::bad, "bad"},
                              {Tone::info, "info"},
                              {Tone::neutral, "neutral"}}) {
        chips.push_back(new TChip(QString::fromUtf8(text), {.tone = tone}));
    }
    chips.push_back(new TChip(QStringLiteral("tolvane.dev"),
                              {.tone = Tone::info, .url = QUrl(QStringLiteral("https://tolvane.dev"))}));
    chips.push_back(new TChip(QStringLiteral("checking…"), {.tone = Tone::neutral, .loading = true}));
    std::vector<TChipRow::Item> items;
    for (const char* t : {"one", "two", "three", "four", "five"})
        items.push_back({QString::fromUtf8(t), QString::fromUtf8(t)});
    // The chip row gets five items, more than the 3 passed with them. The badges after it show a
    // one-digit and a three-digit count, so the difference in width is visible.
    chips.push_back(new TChipRow(items, 3, false));
    chips.push_back(new Badge(3));
    chips.push_back(new Badge(120));

    std::vector<QWidget*> grades;
    // The same word is given to the mark and to the caption beside it, so a mark can be checked
    // against the name that produced it.
    for (const char* g : {"fail", "wait", "warn", "info", "pass", "pending", "running"}) {
        grades.push_back(row(
            {new CheckMark(QString::fromUtf8(g)), new TText(QString::fromUtf8(g), TType::caption, T::text2)}, 4 * z_));
    }
    // The first three use the same values as the radio rows in inputs(). The fourth repeats
    // "unattended" with a note, to show the mark with and without one.
    std::vector<QWidget*> permissions = {new PermissionMark(QStringLiteral("ask"), true),
                                         new PermissionMark(QStringLiteral("auto"), true),
                                         new PermissionMark(QStringLiteral("unattended"), true),
                                         new PermissionMark(QStringLiteral("unattended"), true,
                                                            QStringLiteral("Policy changed · applies at next idle"))};
    return column({row(chips, 6 * z_), row(grades, 16 * z_), row(permissions, 16 * z_)}, 12 * z_);
}

QWidget* DesignSystemGallery::rows() {
    auto* content = new TText(QStringLiteral("default:%7"), TType::body, T::text2);
    // Opens or closed according to state_.expanded, which the handler below keeps up to date, so a
    // rebuild leaves it as the user had it.
    auto* shells = new TDisclosure(QStringLiteral("Shells"), 3, state_.expanded, content, 40 * z_);
    connect(shells, &TDisclosure::expandedChanged, this, [this](bool on) { state_.expanded = on; });
    return shells;
}

QWidget* DesignSystemGallery::keyCaps() {
    // Pairs each info button with what it stands next to: the medium one follows the key caps and
    // the small one follows caption text.
    return row(
        {new KeyCaps({QStringLiteral("⌘K"), QStringLiteral("⇧⌘A"), QStringLiteral("⌥⌘←"), QStringLiteral("⏎"),
                      QStringLiteral("⎋")}),
         new Info(QStringLiteral("Keys appear in menus, palette rows, tooltips and sheet actions. Never in body copy."),
                  {.code = QStringLiteral("tolvane status --json"), .size = InfoSize::md}),
         new TText(QStringLiteral("after caption text"), TType::caption, T::text2),
         new Info(QStringLiteral("The 12 pt ring follows small, caption and mono text."), {.size = InfoSize::sm})},
        8 * z_);
}

QWidget* DesignSystemGallery::toasts() {
    const auto nothing = [] {};
    // The label is used for the first two fields, and the key is absent unless given. The handler
    // is the empty one, so pressing an action leaves the toast in place.
    const auto action = [nothing](const char* label, std::optional<QString> key = std::nullopt) {
        return TToastAction{QString::fromUtf8(label), QString::fromUtf8(label), std::move(key), nothing};
    };
    // The entries differ in which optional parts they fill: the second has no action, the third
    // adds a hint and a command, and the last has no close handler.
    std::vector<QWidget*> lines = {
        new TToast({.tone = Tone::ok,
                    .message = QStringLiteral("Restarted planner"),
                    .actions = {action("Undo", QStringLiteral("⌘Z"))},
                    .onClose = nothing}),
        new TToast({.tone = Tone::warn,
                    .message = QStringLiteral("Saved · box-a applies it when reachable"),
                    .onClose = nothing}),
        new TToast({.tone = Tone::bad,
                    .message = QStringLiteral("Move failed at verify"),
                    .hint = QStringLiteral("Destination unreachable. Still on box-a, work intact."),
                    .command = QStringLiteral("tolvane move resume mv-frozen"),
                    .actions = {action("Retry")},
                    .onClose = nothing}),
        new TBanner({.tone = Tone::warn,
                     .text = QStringLiteral("Evacuate this computer?"),
                     .detail = QStringLiteral("Battery at 15% or less"),
                     .actions = {action("Plan", QStringLiteral("⌥⌘E")), action("Snooze 30m")},
                     .inset = true,
                     .onClose = nothing}),
        new TBanner(
            {.tone = Tone::info,
             .text = QStringLiteral("Framework unavailable · core only"),
             .info = QStringLiteral("'mine' was not found on box-a, so lane roles are off until it is installed "
                                    "or compatible"),
             .actions = {action("Settings")},
             .inset = true}),
    };
    auto* w = column(lines, 12 * z_);
    // Toasts and banners are meant to be seen at full width, so the left alignment from column()
    // is cleared for each.
    for (QWidget* line : lines) w->layout()->setAlignment(line, Qt::Alignment());
    return w;
}

QWidget* DesignSystemGallery::states() {
    // Retry needs a handler, and an empty one lets the button be shown without starting anything.
    auto* error = new ErrorBlock({.message = QStringLiteral("Preflight failed"),
                                  .hint = QStringLiteral("The destination did not answer within 10 s."),
                                  .command = QStringLiteral("tolvane move check studio:build-auth --to box-a"),
                                  .retry = [] {},
                                  .retryLabel = QStringLiteral("Try again")});
    auto* empty = new EmptyBlock(
        QStringLiteral("Ready for your first agent."), std::nullopt,
        {{QStringLiteral("New agent"), QStringLiteral("New agent"), QStringLiteral("⌥⌘N"), [] {}},
         {QStringLiteral("Take the tour"), QStringLiteral("Take the tour"), std::nullopt, [] {}},
         {QStringLiteral("Add a machine"), QStringLiteral("Add a machine"), QStringLiteral("⌥⇧⌘N"), [] {}}});
    // The loading block keeps its fixed 320 and its left alignment; the error and empty blocks
    // have theirs cleared below and fill the width.
    auto* w = column({error, empty, fixedWidth(new LoadingBlock({0.6, 0.4, 0.5}, 0, false), 320)}, 12 * z_);
    w->layout()->setAlignment(error, Qt::Alignment());
    w->layout()->setAlignment(empty, Qt::Alignment());
    return w;
}

void DesignSystemGallery::setText(const QString& text) {
    // Stored first, so state_ is already right if a field reports the change while the loop runs.
    state_.text = text.toStdString();
    for (const auto& field : textFields_) {
        // Skips fields that already show the text. This leaves the field being typed in untouched
        // and ends the echo: typing "a" in one field sets the other, and if that one reports back,
        // both now match and nothing more is set.
        if (field && field->text() != text) field->setText(text);
    }
}

void DesignSystemGallery::setOn(bool on) {
    // Works like setText() for the two toggles tied to state_.on: the comparison leaves the one
    // that was clicked alone and stops the pair from calling each other without end.
    state_.on = on;
    for (const auto& t : onToggles_) {
        if (t && t->isOn() != on) t->setOn(on);
    }
}

void DesignSystemGallery::setOff(bool off) {
    // The same for the pair tied to state_.off. The parameter is the new state of the toggles, so
    // true switches them on.
    state_.off = off;
    for (const auto& t : offToggles_) {
        if (t && t->isOn() != off) t->setOn(off);
    }
}

void DesignSystemGallery::setRadio(const std::string& value) {
    state_.radio = value;
    // Goes through the whole list so that the row chosen before is cleared in the same pass. A
    // value that matches no row would leave none selected.
    for (const auto& [v, radio] : radios_) {
        if (radio) radio->setSelected(v == value);
    }
}

}  // namespace tolvane

#include "moc_DesignSystemGallery.cpp"
