/*
 * Shows the keyboard shortcuts in a sheet with a filter field, groups of rows and a legend of the
 * activity glyphs. The constructor has the field, an empty listing and the legend made by
 * content(), sets the first filter and builds the rows. After that, a change of the filter text or
 * a resize across the two-column width leads to rebuild(), which discards the listing and makes it
 * anew, so nothing worth keeping may live in the row widgets. Which caps a row shows is worked out
 * by keys() from the place the keyboard was in when the sheet was made.
 */
#include "Tolvane/Actions/ShortcutsSheet.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>
#include <algorithm>

#include "Tolvane/DesignSystem/Activity/StatusGlyph.h"
#include "Tolvane/DesignSystem/Controls/KeyCap.h"
#include "Tolvane/DesignSystem/Controls/TButton.h"
#include "Tolvane/DesignSystem/Controls/TField.h"
#include "Tolvane/DesignSystem/Controls/TText.h"
#include "Tolvane/DesignSystem/ZoomState.h"
#include "Tolvane/Keyboard/ChordText.h"
#include "Tolvane/Keyboard/KeyEvent.h"
#include "Tolvane/Model/Activity.h"
#include "Tolvane/Store/KeysPlace.h"

namespace tolvane {

namespace {

// In a terminal a bare Ctrl chord belongs to the program, so the app's chords there add Shift.
QString infoText() {
    // Chained arg() calls fill the lowest number left, so the three labels must stay in the order
    // undo, search, cancel.
    return QStringLiteral(
               "Shortcuts apply to the named surface. Stop and Close to History act immediately. Their toast offers "
               "Restart or Bring back with %1 for 30 seconds. Find actions in menus, visible keycaps or Search (%2). "
               "Stop/Close toast undo takes priority over editor undo while visible; dismiss the toast to restore "
               "editor undo. Other text editing keeps its keys. Zoom applies to the whole app, including Terminal. In "
               "Terminal, app navigation uses Ctrl+Shift; other keys pass to the runtime. Approval digits work only "
               "outside text fields. Tab reaches controls; Space activates them. %3 cancels and passes through in "
               "Terminal.")
        .arg(chordLabel(QStringLiteral("⌘Z")), chordLabel(QStringLiteral("⌘K")), chordLabel(QStringLiteral("⌘.")));
}

// One shortcut's line: the title takes the spare width and the caps sit at the right, or a short
// caption when keys() leaves none to show.
QWidget* row(const ShortcutsSheet::Group& group, const Shortcut& s, KeysAt at) {
    const double zf = z();
    auto* line = new QWidget;
    line->setMinimumHeight(int(28 * zf));
    auto* h = new QHBoxLayout(line);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(int(8 * zf));
    // Destructive is tested before system, so a row that is both gets the warning colour.
    const P::TokenName color =
        s.destructive ? P::TokenName::badFg : (s.system ? P::TokenName::text2 : P::TokenName::text);
    // The title and the caps share the row's centre line.
    h->addWidget(new TText(s.title, TType::small, color, 0), 1, Qt::AlignVCenter);
    h->addSpacing(int(8 * zf));
    auto* keys = new QWidget;
    auto* k = new QHBoxLayout(keys);
    k->setContentsMargins(0, 0, 0, 0);
    k->addStretch(1);
    // An empty list is a normal result: the shortcut exists, but none of its keys run it from this
    // place. The caption below then says why.
    const QStringList labels = ShortcutsSheet::keys(group, s, at);
    // A row whose keys do not run it where the keys are: from its menu, or from elsewhere.
    const QString none = s.menu != ShortcutMenu::none || !s.chord ? QStringLiteral("menu only")
                         : at == KeysAt::terminal                 ? QStringLiteral("not from Terminal")
                                                                  : QStringLiteral("not here");
    QWidget* caps = labels.isEmpty() ? static_cast<QWidget*>(new TText(none, TType::caption, P::TokenName::text3))
                                     : new KeyCaps(labels);
    k->addWidget(caps);
    // Linux chords are spelt out ("Super+Ctrl+Shift+."): a long one widens its frame rather
    // than being squeezed, and the title wraps instead.
    keys->setFixedWidth(std::max(int(120 * zf), caps->sizeHint().width()));
    h->addWidget(keys, 0, Qt::AlignVCenter);
    return line;
}

QWidget* column(const std::vector<ShortcutsSheet::Group>& groups, KeysAt at) {
    const double zf = z();
    auto* w = new QWidget;
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(int(16 * zf));
    for (const auto& g : groups) {
        auto* block = new QWidget;
        auto* b = new QVBoxLayout(block);
        b->setContentsMargins(0, 0, 0, 0);
        b->setSpacing(0);
        auto* title = new TText(g.id, TType::micro, P::TokenName::text3);
        title->setFixedHeight(int(24 * zf));
        b->addWidget(title);
        for (const Shortcut& s : g.rows) b->addWidget(row(g, s, at));
        v->addWidget(block);
    }
    // Takes up the spare height at the bottom, so the groups stay packed at the top when the other
    // column is taller.
    v->addStretch(1);
    return w;
}

QWidget* legendRow(ActivityInfo info, const QString& title, const QString& meaning) {
    const double zf = z();
    auto* line = new QWidget;
    auto* h = new QHBoxLayout(line);
    h->setContentsMargins(0, int(4 * zf), 0, int(4 * zf));
    h->setSpacing(int(8 * zf));
    h->setAlignment(Qt::AlignTop);
    auto* glyph = new StatusGlyph(std::move(info));
    glyph->setFixedSize(16, int(16 * zf));
    h->addWidget(glyph, 0, Qt::AlignTop);
    auto* name = new TText(title, TType::small, P::TokenName::text);
    name->setFixedWidth(int(136 * zf));
    h->addWidget(name, 0, Qt::AlignTop);
    h->addWidget(new TText(meaning, TType::caption, P::TokenName::text2, 2), 1, Qt::AlignTop);
    return line;
}

QWidget* legend() {
    auto* w = new QWidget;
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    auto* heading = new TText(QStringLiteral("Status"), TType::micro, P::TokenName::text3);
    heading->setFixedHeight(int(24 * z()));
    v->addWidget(heading);
    // Runs over the full list of activities, so one added there gets its legend row through
    // title() and meaning() with no change here.
    for (Activity a : allActivities) {
        ActivityInfo info;
        info.activity = a;
        v->addWidget(legendRow(info, QString::fromUtf8(title(a)), QString::fromUtf8(meaning(a))));
    }
    // Not an activity of its own: the glyph for working, with a stale note set, stands for any
    // state of a host that has gone quiet.
    ActivityInfo stale;
    stale.activity = Activity::working;
    stale.staleNote = "";
    v->addWidget(legendRow(stale, QStringLiteral("Host not reporting"),
                           QStringLiteral("The last known state, frozen; nothing spins on stale data")));
    return w;
}

QWidget* footer(const std::function<void()>& dismiss) {
    auto* w = new QWidget;
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    h->addStretch(1);
    TButton::Options options;
    options.kind = TButtonKind::primary;
    options.size = TButtonSize::md;
    // The button's key text is looked up from the sheetCancel shortcut, so it follows the shortcut
    // table. The button runs the same callback as the sheet's own cancel.
    options.key = Shortcuts::keyText(ShortcutID::sheetCancel);
    h->addWidget(new TButton(QStringLiteral("Done"), options, dismiss));
    return w;
}

// Hands the field, the listing and the legend back through its reference parameters, since the
// sheet goes on working with them after they are built.
QWidget* content(TField*& field, QWidget*& listing, QWidget*& legendView) {
    auto* w = new QWidget;
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(int(16 * z()));
    TFieldOptions options;
    options.placeholder = QStringLiteral("Filter");
    options.leading = Glyph::search;
    options.clearable = true;
    field = new TField(options);
    v->addWidget(field);
    // Gets only an empty layout here. rebuild() uses that layout without a test, so it has to
    // exist before the first build.
    listing = new QWidget;
    new QVBoxLayout(listing);
    listing->layout()->setContentsMargins(0, 0, 0, 0);
    v->addWidget(listing);
    legendView = legend();
    v->addWidget(legendView);
    return w;
}

}  // namespace

// Chooses the caps for one row. Keys that do not work at the given place are dropped, so the
// result can be empty, which row() turns into a caption.
QStringList ShortcutsSheet::keys(const Group& group, const Shortcut& row, KeysAt at) {
    QStringList out;
    const bool terminal = group.id == QLatin1String("Terminal");
    // The app's own commands (the General, Create, Unit ... rows and those the menus carry) show
    // only the keys that run them where the keys are; the rows of a named surface (a sheet, the
    // palette, a dialog card) keep theirs, which apply on that surface. The Terminal group shows
    // its rows as a focused terminal takes them.
    const bool appWide = row.scope == ShortcutScope::global || row.menu != ShortcutMenu::none;
    // The Terminal group is worked out as if a terminal had the focus, wherever the sheet was
    // opened from.
    const KeysAt place = terminal ? KeysAt::terminal : at;
    for (const QString& key : row.keys()) {
        if (row.scope == ShortcutScope::terminal) {
            // The terminal's own copy and paste: its Control chords with Shift added.
            const auto chord = chordKey(key);
            const qsizetype command = key.indexOf(u'⌘');
            // Shift goes in just before the command sign: "⌃⌘C" has it at 1, so "⌃" + "⇧" + "⌘C"
            // gives "⌃⇧⌘C". Keys that are no chord, or that the terminal does not keep, stay as
            // written.
            if (chord && command >= 0 && terminalKeeps(*chord)) out << key.left(command) + u'⇧' + key.mid(command);
            else out << key;
        } else if (terminal || appWide) {
            // No value means the key does not run this command there, and it is left out. Text
            // that is no chord is kept only for the window.
            if (const auto shown = ShownKeys::as(key, row.id, place)) out << *shown;
            else if (place == KeysAt::window && !chordKey(key)) out << key;  // a label ("⎋ closes")
        } else {
            out << key;
        }
    }
    return out;
}

ShortcutsSheet::ShortcutsSheet(QString initialFilter, std::function<void()> dismiss, QWidget* parent)
    : TSheet(QStringLiteral("Keyboard shortcuts"),
             TSheetOptions{.width = TSheetWidth::wide, .info = infoText(), .onCancel = dismiss},
             content(field_, listing_, legend_), footer(dismiss), parent),
      filter_(std::move(initialFilter)),
      at_(KeysPlace::shared().now()) {
    // Set before the signal is connected, so the first text does not cause a build of its own. The
    // explicit rebuild() at the end also covers an empty filter, for which no change would be
    // signalled.
    field_->setText(filter_);
    connect(field_, &TField::textChanged, this, [this](const QString& text) {
        filter_ = text;
        rebuild();
    });
    rebuild();
}

QStringList ShortcutsSheet::shownGroups() const {
    QStringList out;
    for (const auto& g : shown_) out << g.id;
    return out;
}

// Asks for the legend's own hidden flag, which rebuild() sets, and not whether it is on screen, so
// the answer also holds before the sheet is shown.
bool ShortcutsSheet::legendShown() const { return !legend_->isHidden(); }

void ShortcutsSheet::resizeEvent(QResizeEvent* event) {
    TSheet::resizeEvent(event);
    const bool two = field_->width() >= 720 * z();
    // Rebuilds only when the limit is crossed. At zoom 1, going from 700 to 719 keeps the rows and
    // reaching 720 rebuilds them; at zoom 1.5 the limit is 1080.
    if (two != twoColumns_) rebuild();
}

void ShortcutsSheet::rebuild() {
    shown_ = groups(filter_);
    // Before the sheet is on screen the field's width means nothing yet, so the first build uses
    // one column and a later resize can switch to two.
    twoColumns_ = field_->isVisible() && field_->width() >= 720 * z();
    auto* layout = listing_->layout();
    // takeAt hands over the layout item but not its widget, so both have to be disposed of. The
    // widgets go through deleteLater, which lets events still under way for them finish first.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (item->widget()) item->widget()->deleteLater();
        delete item;
    }
    if (shown_.empty()) {
        auto* none = new TText(QStringLiteral("No matches"), TType::small, P::TokenName::text3);
        none->setAlignmentCentered();
        none->setMinimumHeight(80);
        layout->addWidget(none);
    } else if (!twoColumns_) {
        layout->addWidget(column(shown_, at_));
    } else {
        // Both columns are wrapped in one widget, so the listing holds a single item whichever
        // branch ran.
        auto [left, right] = balanced(shown_);
        auto* pair = new QWidget;
        auto* h = new QHBoxLayout(pair);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(int(24 * z()));
        h->addWidget(column(left, at_), 1, Qt::AlignTop);
        h->addWidget(column(right, at_), 1, Qt::AlignTop);
        layout->addWidget(pair);
    }
    // The legend belongs to the unfiltered view: any filter text hides it, even a single space,
    // and clearing the field brings it back.
    legend_->setHidden(!filter_.isEmpty());
}

}  // namespace tolvane

#include "moc_ShortcutsSheet.cpp"
