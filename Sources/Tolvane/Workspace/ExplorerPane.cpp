/*
 * Draws the folder tree as a flat list of rows and keeps it in step with the store, the folder
 * listings and the set of expanded folders. Store signals reach contextChanged, which compares the
 * new context with the one last shown and goes through reveal or syncListings to configure the
 * listings. rebuildRows then turns the results into items, at once with what is known and again
 * when the listings report a change. A rebuild deletes the items, so rows are identified by path
 * and looked up again afterwards. Keys, arrow clicks and the context menu end in the same
 * operations on paths. Showing the pane starts the periodic refresh, hiding it stops the listings.
 */
#include "Tolvane/Workspace/ExplorerPane.h"

#include <QClipboard>
#include <QCoroTask>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

#include "Tolvane/DesignSystem/Chrome/WindowChrome.h"
#include "Tolvane/DesignSystem/Controls/KeyCap.h"
#include "Tolvane/DesignSystem/Controls/TIconButton.h"
#include "Tolvane/DesignSystem/Controls/TMenu.h"
#include "Tolvane/DesignSystem/Controls/TText.h"
#include "Tolvane/DesignSystem/Glyphs/Glyph.h"
#include "Tolvane/DesignSystem/Painting.h"
#include "Tolvane/DesignSystem/Surfaces/TListChrome.h"
#include "Tolvane/DesignSystem/TType.h"
#include "Tolvane/DesignSystem/ToolTips.h"
#include "Tolvane/DesignSystem/ZoomState.h"
#include "Tolvane/Platform/Preferences.h"
#include "Tolvane/Platform/QtText.h"
#include "Tolvane/Store/FileEntry.h"
#include "Tolvane/Store/ShellState.h"
#include "Tolvane/Store/TolvaneStore.h"
#include "Tolvane/Workspace/ExplorerDropTip.h"
#include "Tolvane/Workspace/FileDrops.h"

namespace tolvane {

namespace {

// Item data written by rebuildRows and read by the delegate and the event handlers. pathRole holds
// the full path and serves as the row's identity across rebuilds; unitRole is set on the working
// folder's row alone and reads as an empty string elsewhere.
constexpr int pathRole = Qt::UserRole + 1;
constexpr int depthRole = Qt::UserRole + 2;
constexpr int dirRole = Qt::UserRole + 3;
constexpr int cwdRole = Qt::UserRole + 4;
constexpr int openRole = Qt::UserRole + 5;
constexpr int unitRole = Qt::UserRole + 6;

// Callers drop the returned task and the coroutine runs on without them. Paths and target are
// therefore taken by value, so they live in the coroutine and not in the caller's locals.
QCoro::Task<void> insert(QPointer<TolvaneStore> store, std::vector<std::string> paths, TermTarget target,
                         FileDestination destination) {
    if (!store) co_return;
    co_await store->insertFiles(std::move(paths), std::move(target), destination);
}

// Where a row's disclosure arrow is drawn, and the strip around it that takes a click.
double disclosureLeft(const QRect& row, int depth) { return row.left() + 8 + 16 * depth; }
// Starts 4 before the arrow and spans the full row height, which makes a larger target than the
// glyph. For a row starting at 0 and depth 2 the arrow begins at 8 + 32 = 40 and the strip covers
// 36 to 57. Painting and hit test share disclosureLeft, so a change of the indentation moves both.
QRect disclosureHit(const QRect& row, int depth) {
    return QRect(int(disclosureLeft(row, depth)) - 4, row.top(), 22, row.height());
}

// One explorer row: indentation, disclosure, folder or file glyph and the name.
class RowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {100, 32}; }

    // x walks from left to right through the row. At depth 1 in a row starting at 0 the arrow
    // begins at 24, the icon is centred at 46 and the text begins at 60; in a row 300 wide that
    // leaves 232 for the text.
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRectF r = option.rect;
        if (option.state & QStyle::State_Selected) {
            p->fillRect(r.adjusted(4, 1, -4, -1), tokenColor(P::TokenName::accentSoft));
        }
        const int depth = index.data(depthRole).toInt();
        const bool dir = index.data(dirRole).toBool();
        const bool cwd = index.data(cwdRole).toBool();
        double x = disclosureLeft(option.rect, depth);
        const double mid = r.center().y();
        // Files get no arrow, but x advances by the same 14 below, so files and folders of one
        // depth line up.
        if (dir) {
            paintGlyph(*p, index.data(openRole).toBool() ? Glyph::chevronDown : Glyph::chevronRight, {x + 6, mid}, 10,
                       tokenColor(P::TokenName::text3), 1.4);
        }
        x += 14;
        paintGlyph(*p, dir ? Glyph::folder : Glyph::file, {x + 8, mid}, 14, tokenColor(P::TokenName::text2), 1.2);
        x += 22;
        QFont font = tolvane::font(TType::body);
        if (cwd) font.setWeight(QFont::DemiBold);
        const QRectF text(x, r.top(), r.right() - x - 8, r.height());
        const QString name = index.data(Qt::DisplayRole).toString();
        const QString unit = index.data(unitRole).toString();
        // Unit title and name are drawn into the same rectangle from opposite ends. The fit test
        // keeps them from overlapping; when it fails the title is left out and the name gets the
        // whole width.
        if (cwd && !unit.isEmpty() && fitsWithUnit(font, name, unit, text.width())) {
            p->setFont(tolvane::font(TType::caption));
            p->setPen(tokenColor(P::TokenName::text2));
            p->drawText(text, Qt::AlignVCenter | Qt::AlignRight, unit);
        }
        p->setFont(font);
        p->setPen(tokenColor(dir || cwd ? P::TokenName::text : P::TokenName::text2));
        // Eliding in the middle keeps the start of a long name and its extension readable.
        p->drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                    QFontMetrics(font).elidedText(name, Qt::ElideMiddle, int(text.width())));
        p->restore();
    }

    // Name and unit title both at full width, 6 apart from a gap of at least 4; otherwise the
    // name alone.
    static bool fitsWithUnit(const QFont& nameFont, const QString& name, const QString& unit, double width) {
        // A name 120 wide and a unit title 50 wide need 120 + 16 + 50 = 186, so at a width of 180
        // the title is not shown. Each text is measured in the font it is painted with, except
        // that paint passes the heavier font for the name.
        const double needed = QFontMetricsF(nameFont).horizontalAdvance(name) + 6 + 4 + 6 +
                              QFontMetricsF(tolvane::font(TType::caption)).horizontalAdvance(unit);
        return needed <= width;
    }
};

}  // namespace

// Qt calls this when a drag begins, takes ownership of the result and starts no drag on null. The
// current row is the primary path, or the first dragged item when there is no current row. The
// provider carries the whole selection if the primary path belongs to it, otherwise that one path.
QMimeData* ExplorerList::mimeData(const QList<QListWidgetItem*>& items) const {
    if (items.isEmpty()) return nullptr;
    std::vector<std::string> selection;
    for (auto* item : selectedItems()) selection.push_back(item->data(pathRole).toString().toStdString());
    const std::string path = currentItem() ? currentItem()->data(pathRole).toString().toStdString()
                                           : items.front()->data(pathRole).toString().toStdString();
    return FileDropProviders::provider(path, selection);
}

// ---- Pane ----

ExplorerPane::ExplorerPane(TolvaneStore& store, QWidget* parent, ExplorerListings* listings,
                           std::optional<std::string> home, Preferences* defaults)
    : QWidget(parent),
      store_(store),
      defaults_(defaults ? *defaults : Preferences::standard()),
      home_(home.value_or(QDir::homePath().toStdString())),
      listings_(listings ? listings : new ExplorerListings(&FileEntry::list, {}, this)) {
    // Must be read before the contextChanged call at the end, which puts the flag into the first
    // listing context.
    showHidden_ = defaults_.boolean("explorerHidden").value_or(false);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* body = new QWidget(this);
    auto* bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 8, 0, 0);
    TSidePanelInsets::apply(body);
    bodyColumn->setSpacing(0);
    auto* head = new QHBoxLayout();
    head->setContentsMargins(12, 0, 8, 4);
    header_ = new TText(QString(), TType::captionMedium, P::TokenName::text2, 1, body);
    header_->setElideMode(Qt::ElideLeft);
    head->addWidget(header_, 1);
    auto* options = new QMenu(this);
    // Filled anew at each opening, so the tick and the disabled reason match the state at that
    // moment.
    connect(options, &QMenu::aboutToShow, this, [this, options] {
        options->clear();
        PanelMenuItems::fill(
            options, {TMenuItem{.id = QStringLiteral("hidden"),
                                .title = (showHidden_ ? QStringLiteral("\u2713 ") : QString()) +
                                         QStringLiteral("Show Hidden Files"),
                                .key = QStringLiteral("\u21E7\u2318."),
                                .action = [this] { setShowHidden(!showHidden_); }},
                      TMenuItem{.id = QStringLiteral("reveal"),
                                .title = QStringLiteral("Reveal the Unit\u2019s Folder"),
                                .key = QStringLiteral("\u2303\u2318O"),
                                .disabledReason = folder() ? std::nullopt : std::optional(QStringLiteral("No folder")),
                                .action = [this] { reveal(); }}});
    });
    head->addWidget(new TIconButton(
        Glyph::more, TIconButton::Options{.symbol = QStringLiteral("ellipsis")}, QStringLiteral("Explorer options"),
        [options] { options->popup(QCursor::pos()); }, body));
    bodyColumn->addLayout(head);

    list_ = new ExplorerList(body);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setItemDelegate(new RowDelegate(list_));
    list_->setDragEnabled(true);
    list_->setDragDropMode(QAbstractItemView::DragOnly);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    // Both objects are watched because keys and focus changes arrive at the list itself, while
    // mouse presses arrive at its viewport.
    list_->installEventFilter(this);
    list_->viewport()->installEventFilter(this);
    // A sidebar-style list on the sidebar background, following the look.
    new TListChrome(list_, true);
    bodyColumn->addWidget(list_, 1);
    connect(list_, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        // Copied out first: toggle rebuilds the list and deletes this item.
        const std::string path = item->data(pathRole).toString().toStdString();
        if (item->data(dirRole).toBool()) {
            toggle(path);
        } else {
            openPath(path);
        }
    });
    connect(list_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        auto* item = list_->itemAt(at);
        if (!item) return;
        const std::string primary = item->data(pathRole).toString().toStdString();
        std::vector<std::string> paths{primary};
        // A menu opened on a selected row stands for the whole selection, on any other row for
        // that row alone. Inserting uses all these paths; the other entries act on the primary
        // one.
        if (item->isSelected()) paths = selection();
        std::sort(paths.begin(), paths.end());
        QMenu menu;
        std::vector<TMenuItem> entries;
        // Entries are told apart by their titles, so the strings compared here must match those
        // returned by items(). A title that matches none of them gets the copy action.
        for (const auto& entry : items(paths, primary)) {
            TMenuItem m{.id = q(entry.title), .title = q(entry.title), .separatorBefore = entry.separatorBefore};
            if (entry.title == "Insert Path in Session") {
                m.key = QStringLiteral("\u2318\u23CE");
                m.action = [this, paths] {
                    // Checked when the action runs, not when the menu is built, so the paths go to
                    // whichever terminal is current by then.
                    if (!store_.terminal()) return;
                    const TermTarget target = *store_.terminal();
                    // A target without an entry in the map counts as chat.
                    const auto mode = store_.terminalModes().find(target.id());
                    const bool terminal = mode != store_.terminalModes().end() && mode->second;
                    insert(QPointer<TolvaneStore>(&store_), paths, target,
                           terminal ? FileDestination::terminal : FileDestination::chat);
                };
            } else if (entry.title == "New Agent Here\u2026") {
                m.action = [this, primary] { store_.newAgent(primary); };
            } else if (entry.title == "Open") {
                m.key = QStringLiteral("\u2318O");
                m.action = [this, primary] { openPath(primary); };
            } else if (entry.title == "Reveal in File Manager") {
                m.key = QStringLiteral("\u21E7\u2318R");
                // Opens the folder that contains the path, not the path itself.
                m.action = [primary] { QDesktopServices::openUrl(QUrl::fromLocalFile(q(FileEntry::parent(primary)))); };
            } else {
                m.key = QStringLiteral("\u2318C");
                m.action = [primary] {
                    if (auto* clipboard = QGuiApplication::clipboard()) clipboard->setText(q(primary));
                };
            }
            entries.push_back(std::move(m));
        }
        PanelMenuItems::fill(&menu, entries);
        // exec runs an event loop until the menu closes, which is why a menu on the stack is
        // enough. The list may be rebuilt meanwhile, so the actions hold copies of the paths and
        // never the item. The requested position is in viewport coordinates, hence the mapping
        // through the viewport.
        menu.exec(list_->viewport()->mapToGlobal(at));
    });

    foot_ = new QWidget(body);
    auto* footColumn = new QVBoxLayout(foot_);
    footColumn->setContentsMargins(16, 8, 16, 8);
    footColumn->setSpacing(8);
    tip_ = new ExplorerDropTip(store_, defaults_, foot_);
    footColumn->addWidget(tip_);
    feedback_ = new FileTransferFeedback(store_, foot_);
    footColumn->addWidget(feedback_);
    bodyColumn->addWidget(foot_);

    // The zone takes body over as its content, so the pane's own layout holds nothing but the
    // zone.
    zone_ = new FileDropZone(store_, body, this);
    column->addWidget(zone_);

    // Listings arrive folder by folder, so the folder to reveal may get its row only after several
    // of these signals; each one tries again.
    connect(listings_, &ExplorerListings::changed, this, [this] {
        rebuildRows();
        scrollToRevealedFolder();
    });
    connect(&store_, &TolvaneStore::changed, this, [this](TolvaneStore::Field field) {
        using F = TolvaneStore::Field;
        if (field == F::terminal || field == F::frames || field == F::inventory || field == F::terminalModes) {
            contextChanged();
        }
    });
    // Only set up here, in milliseconds. showEvent starts the timer and hideEvent stops it, so a
    // hidden pane does not list folders every three seconds.
    refresh_.setInterval(3000);
    connect(&refresh_, &QTimer::timeout, listings_, &ExplorerListings::refresh);
    // Comes last because it uses the header, foot, tip, feedback, drop zone and list, whose
    // pointers are set above.
    contextChanged();
}

std::optional<std::string> ExplorerPane::folder() const { return store_.terminalFolder(); }

// The tree starts at home while the working folder is home or lies below it, and also when there
// is no folder; otherwise it starts at the file system root. The added slash keeps siblings out:
// with home /home/u, /home/u/src gives /home/u, but /home/u2 gives /.
std::string ExplorerPane::root() const {
    const auto f = folder();
    if (!f) return home_;
    if (*f == home_ || f->starts_with(home_ + "/")) return home_;
    return "/";
}

ExplorerListings::Context ExplorerPane::context() const { return {root(), showHidden_, folder()}; }

// Drop target, feedback, header and foot are brought up to date on every call; the tree is touched
// only if the context differs from the one last shown.
void ExplorerPane::contextChanged() {
    const auto target = store_.terminal();
    std::optional<bool> terminalMode;
    if (target) {
        const auto mode = store_.terminalModes().find(target->id());
        terminalMode = mode != store_.terminalModes().end() && mode->second;
    }
    zone_->setTarget(target, terminalMode.value_or(false) ? FileDestination::terminal : FileDestination::chat);
    feedback_->setTarget(target ? std::optional(target->id()) : std::nullopt);
    header_->setText(q(FileEntry::abbreviated(root(), home_)));
    refreshFoot();
    const auto now = context();
    // Many store changes leave the folder as it was. Returning here spares the rows a rebuild and
    // does not pull the list back to the working folder.
    if (shownContext_ == now && shownFolder_ == folder()) return;
    // A new folder is revealed, which expands its ancestors and selects it. A change of the hidden
    // flag alone just lists again and keeps the selected paths that still have rows.
    const bool folderChanged = !shownContext_ || shownFolder_ != folder();
    shownContext_ = now;
    shownFolder_ = folder();
    if (folderChanged) {
        reveal();
    } else {
        syncListings();
    }
}

// Without a known folder the host's label is added to say where files would go: a unit "build" on
// a host labelled "box" reads "build on box".
void ExplorerPane::refreshFoot() {
    const auto target = store_.terminal();
    foot_->setVisible(target.has_value());
    if (!target) return;
    QString where = q(target->title);
    if (!folder()) where += QStringLiteral(" on ") + q(store_.label(target->host));
    tip_->setTarget(where);
}

// The root comes first because new folders are listed in the given order, and the sorted set puts
// a parent before its children. Closing a folder leaves expanded folders beneath it in the set, so
// they stay configured and are open again when it reopens. Rows are rebuilt at once from the
// listings already held, so a toggle shows without waiting for new results.
void ExplorerPane::syncListings() {
    std::vector<std::string> directories{root()};
    for (const auto& path : expanded_) directories.push_back(path);  // ascending
    listings_->configure(context(), directories);
    rebuildRows();
}

// Walks depth first like rebuildRows and must follow the same rule, or the two orders drift apart.
// A root with an open folder a holding b, followed by a file c, gives (a, 0), (b, 1), (c, 0). A
// folder not listed yet adds no rows.
std::vector<std::pair<std::string, int>> ExplorerPane::rows() const {
    std::vector<std::pair<std::string, int>> out;
    std::function<void(const std::string&, int)> walk = [&](const std::string& folder, int depth) {
        const auto children = listings_->children().find(folder);
        if (children == listings_->children().end()) return;
        for (const auto& entry : children->second) {
            out.emplace_back(entry.path, depth);
            if (entry.isDir && expanded_.contains(entry.path)) walk(entry.path, depth + 1);
        }
    };
    walk(root(), 0);
    return out;
}

void ExplorerPane::rebuildRows() {
    // Selection and current row are saved as paths, since the items themselves do not survive the
    // clear below.
    const auto selected = selection();
    // The keyboard's row stays where it was, so Left and Right keep working after a change.
    const QString current = list_->currentItem() ? list_->currentItem()->data(pathRole).toString() : QString();
    list_->clear();
    const auto cwd = folder();
    std::function<void(const std::string&, int)> walk = [&](const std::string& folder, int depth) {
        const auto children = listings_->children().find(folder);
        if (children == listings_->children().end()) return;
        for (const auto& entry : children->second) {
            // Passing the list as parent appends the item, so the order of the walk is the order
            // on screen.
            auto* item = new QListWidgetItem(q(entry.name), list_);
            item->setData(pathRole, q(entry.path));
            item->setData(depthRole, depth);
            item->setData(dirRole, entry.isDir);
            const bool isCwd = cwd && *cwd == entry.path;
            item->setData(cwdRole, isCwd);
            if (isCwd && store_.terminal()) item->setData(unitRole, q(store_.terminal()->title));
            item->setData(openRole, expanded_.contains(entry.path));
            QString tip = q(FileEntry::abbreviated(entry.path, home_));
            if (isCwd) {
                tip += QStringLiteral(" \u00B7 ") +
                       (store_.terminal() ? q(store_.terminal()->title) : QStringLiteral("Open unit"));
            }
            item->setToolTip(plainToolTip(tip));
            // Saved paths that no longer have a row simply drop out of the selection.
            if (std::find(selected.begin(), selected.end(), entry.path) != selected.end()) item->setSelected(true);
            // NoUpdate moves the current row without touching the selection being restored here.
            if (!current.isEmpty() && q(entry.path) == current)
                list_->setCurrentItem(item, QItemSelectionModel::NoUpdate);
            // Children follow directly below their folder, one level deeper. The Left key relies
            // on this when it searches upwards for the parent.
            if (entry.isDir && expanded_.contains(entry.path)) walk(entry.path, depth + 1);
        }
    };
    walk(root(), 0);
}

// Sorted by path, not by screen order or order of clicking, so callers that take the front element
// get the lowest path.
std::vector<std::string> ExplorerPane::selection() const {
    std::vector<std::string> out;
    for (auto* item : list_->selectedItems()) out.push_back(item->data(pathRole).toString().toStdString());
    std::sort(out.begin(), out.end());
    return out;
}

// Paths without a row are ignored, and the current row stays where it is.
void ExplorerPane::select(const std::vector<std::string>& paths) {
    list_->clearSelection();
    for (int i = 0; i < list_->count(); ++i) {
        auto* item = list_->item(i);
        const std::string path = item->data(pathRole).toString().toStdString();
        if (std::find(paths.begin(), paths.end(), path) != paths.end()) item->setSelected(true);
    }
}

// The flag is part of the context, so contextChanged sees a difference and lists again; it must be
// set before that call. The saved value is what the constructor reads.
void ExplorerPane::setShowHidden(bool on) {
    showHidden_ = on;
    defaults_.set("explorerHidden", on);
    contextChanged();
}

void ExplorerPane::toggle(const std::string& path) {
    // erase returns how many elements it removed: 1 means the folder was open and is now closed, 0
    // means it was closed and gets added.
    if (!expanded_.erase(path)) expanded_.insert(path);
    syncListings();
}

// Expanding the ancestors makes the listings fetch the folders that lead to the row. If they are
// already held, select and scroll work at once; if not, pendingReveal_ stays set and the listings'
// changed signal finishes the job. Without a folder any earlier pending reveal is dropped.
void ExplorerPane::reveal() {
    const auto f = folder();
    pendingReveal_ = f;
    if (f) {
        for (const auto& ancestor : FileEntry::ancestors(*f, root())) expanded_.insert(ancestor);
    }
    syncListings();
    if (f) select({*f});
    scrollToRevealedFolder();
}

void ExplorerPane::scrollToRevealedFolder() {
    // A reveal whose folder is no longer the current one is not carried out.
    if (!pendingReveal_ || folder() != pendingReveal_) return;
    for (int i = 0; i < list_->count(); ++i) {
        auto* item = list_->item(i);
        if (item->data(pathRole).toString().toStdString() != *pendingReveal_) continue;
        // Cleared as soon as the row exists, so the periodic refreshes do not keep scrolling the
        // list back while the user looks elsewhere. If no row matches, it stays set for the next
        // try.
        pendingReveal_.reset();
        item->setSelected(true);
        // The row is looked up again on the next turn: the list may have been rebuilt.
        QTimer::singleShot(0, list_, [list = list_, path = item->data(pathRole).toString()] {
            // The list is also the timer's context object, so the call is dropped if the list is
            // destroyed first.
            for (int k = 0; k < list->count(); ++k) {
                if (list->item(k)->data(pathRole).toString() == path) {
                    list->scrollToItem(list->item(k), QAbstractItemView::PositionAtCenter);
                }
            }
        });
        return;
    }
}

// Asks the file system at the moment of the call instead of the row's data, so a path that has
// vanished since the last listing counts as no folder.
bool ExplorerPane::isDir(const std::string& path) const {
    const QFileInfo info(q(path));
    return info.exists() && info.isDir();
}

void ExplorerPane::openPath(const std::string& path) { QDesktopServices::openUrl(QUrl::fromLocalFile(q(path))); }

// Does nothing without a selection or a terminal. As in the context menu, a target missing from
// the mode map is treated as chat.
void ExplorerPane::insertSelection() {
    const auto paths = selection();
    if (paths.empty() || !store_.terminal()) return;
    const TermTarget target = *store_.terminal();
    const auto mode = store_.terminalModes().find(target.id());
    const bool terminal = mode != store_.terminalModes().end() && mode->second;
    insert(QPointer<TolvaneStore>(&store_), paths, target,
           terminal ? FileDestination::terminal : FileDestination::chat);
}

// Copies the whole selection, one path per line, where the menu's Copy Path takes the primary path
// alone. An empty selection leaves the clipboard as it is.
void ExplorerPane::copySelection() {
    const auto paths = selection();
    if (paths.empty()) return;
    QStringList lines;
    for (const auto& p : paths) lines << q(p);
    if (auto* clipboard = QGuiApplication::clipboard()) clipboard->setText(lines.join(QLatin1Char('\n')));
}

// The titles double as keys for the menu code in the constructor. For a file with a terminal
// present the result is Insert Path in Session, Open, then after a separator Reveal in File
// Manager and Copy Path; a folder has New Agent Here… in place of Open.
std::vector<ExplorerMenuItem> ExplorerPane::items(const std::vector<std::string>& paths,
                                                  const std::string& primary) const {
    if (paths.empty()) return {};
    std::vector<ExplorerMenuItem> out;
    if (store_.terminal()) out.push_back({"Insert Path in Session"});
    out.push_back({isDir(primary) ? "New Agent Here\u2026" : "Open"});
    out.push_back({"Reveal in File Manager", true});
    out.push_back({"Copy Path"});
    return out;
}

// Returning true consumes the event, so the list does not handle it too; everything else is passed
// on. Mouse presses come from the viewport, focus and key events from the list.
bool ExplorerPane::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_->viewport() && event->type() == QEvent::MouseButtonPress) {
        // A click on a folder's arrow opens or closes it, as Right and Left do.
        const auto* press = static_cast<QMouseEvent*>(event);
        const QPoint at = press->position().toPoint();
        auto* item = list_->itemAt(at);
        // Only a plain left press on a folder's arrow is taken. Other presses go on to the list,
        // which needs them for selecting and dragging.
        if (press->button() != Qt::LeftButton || press->modifiers() != Qt::NoModifier || !item ||
            !item->data(dirRole).toBool() ||
            !disclosureHit(list_->visualItemRect(item), item->data(depthRole).toInt()).contains(at)) {
            return QWidget::eventFilter(watched, event);
        }
        // The item is deleted by the toggle below, so its path is kept to find the new row and
        // make it current.
        const QString path = item->data(pathRole).toString();
        list_->setFocus(Qt::MouseFocusReason);
        toggle(path.toStdString());
        for (int i = 0; i < list_->count(); ++i) {
            if (list_->item(i)->data(pathRole).toString() == path) list_->setCurrentItem(list_->item(i));
        }
        return true;
    }
    // The flag is shared state outside this pane. The focus event itself is not consumed and is
    // passed on a few lines below.
    if (watched == list_ && event->type() == QEvent::FocusIn) ShellState::shared().setExplorerFocused(true);
    if (watched == list_ && event->type() == QEvent::FocusOut) ShellState::shared().setExplorerFocused(false);
    if (watched != list_ || event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    // Drops other flags such as the keypad one, so Enter on the number pad and arrow keys still
    // match. On macOS Qt reports Command as Control and Control as Meta, which fits the symbols in
    // the menus.
    const auto mods = key->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::MetaModifier | Qt::AltModifier);
    // Null when no row is current, which leaves path empty and dir false. A toggle deletes this
    // item, so it is not used after one.
    auto* current = list_->currentItem();
    const std::string path = current ? current->data(pathRole).toString().toStdString() : std::string();
    const bool dir = current && current->data(dirRole).toBool();
    // Consumed even when there is nothing to open, so the list does not act on the key itself.
    if (mods == Qt::NoModifier && key->key() == Qt::Key_Right) {
        if (dir && !expanded_.contains(path)) toggle(path);
        return true;
    }
    if (mods == Qt::NoModifier && key->key() == Qt::Key_Left) {
        if (dir && expanded_.contains(path)) {
            toggle(path);
        } else if (current && current->data(depthRole).toInt() > 0) {
            // As in any outline: from a closed folder or a file, Left goes up to the folder above.
            const QString parent = q(FileEntry::parent(path));
            // The parent stands above its children, so the search runs upwards from the row before
            // the current one and stops at the first match.
            for (int i = list_->row(current) - 1; i >= 0; --i) {
                if (list_->item(i)->data(pathRole).toString() != parent) continue;
                list_->setCurrentItem(list_->item(i));
                list_->scrollToItem(list_->item(i));
                break;
            }
        }
        return true;
    }
    // The shortcuts below act on the selection, not on the current row; those for a single path
    // take the lowest one.
    const auto sel = selection();
    if (mods == Qt::ControlModifier && key->key() == Qt::Key_O && !sel.empty()) {
        if (isDir(sel.front())) {
            toggle(sel.front());
        } else {
            openPath(sel.front());
        }
        return true;
    }
    if (mods == Qt::ControlModifier && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
        insertSelection();
        return true;
    }
    if (mods == Qt::ControlModifier && key->key() == Qt::Key_C) {
        copySelection();
        return true;
    }
    // With nothing selected the key is left to the list.
    if (mods == (Qt::ControlModifier | Qt::ShiftModifier) && key->key() == Qt::Key_R && !sel.empty()) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(q(FileEntry::parent(sel.front()))));
        return true;
    }
    // With Shift held, some keyboard layouts report the period key as Greater, so both are
    // accepted.
    if (mods == (Qt::ControlModifier | Qt::ShiftModifier) &&
        (key->key() == Qt::Key_Period || key->key() == Qt::Key_Greater)) {
        setShowHidden(!showHidden_);
        return true;
    }
    if (mods == (Qt::ControlModifier | Qt::MetaModifier) && key->key() == Qt::Key_O) {
        reveal();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Fills the background first, then draws a border one unit wide along the left edge.
void ExplorerPane::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), tokenColor(P::TokenName::sidebar));
    p.fillRect(QRectF(0, 0, 1, height()), tokenColor(P::TokenName::border));
}

// Hiding stopped the listings, and contextChanged would return early on an unchanged context, so
// reveal is called directly to configure them again.
void ExplorerPane::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    reveal();
    refresh_.start();
}

// The focus flag is cleared here as well instead of relying on a FocusOut. Stopping the listings
// makes them forget their folders; the next showEvent supplies them again.
void ExplorerPane::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    refresh_.stop();
    ShellState::shared().setExplorerFocused(false);
    listings_->stop();
}

}  // namespace tolvane

#include "moc_ExplorerPane.cpp"
