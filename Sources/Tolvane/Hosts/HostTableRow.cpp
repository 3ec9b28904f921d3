/*
 * Draws one machine as a table row and offers its actions from a button or a right click.
 * rebuild() throws away the cells and makes new ones from host_ and the store; the constructor and
 * update() call it. The row listens to no store signal, so its owner must call update() for a new
 * frame to show. Hover, menu and animation state live outside the cells and so outlast a rebuild.
 * Both menus are filled from items(), and width() sizes the fixed cells.
 */
#include "Tolvane/Hosts/HostTableRow.h"

#include <QBoxLayout>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <array>
#include <cmath>

#include "Tolvane/Bridge/CLICommands.h"
#include "Tolvane/DesignSystem/Controls/ControlEnvironment.h"
#include "Tolvane/DesignSystem/Controls/TChip.h"
#include "Tolvane/DesignSystem/Controls/TIconButton.h"
#include "Tolvane/DesignSystem/Controls/TText.h"
#include "Tolvane/DesignSystem/Glyphs/TDot.h"
#include "Tolvane/DesignSystem/Motion.h"
#include "Tolvane/DesignSystem/ToolTips.h"
#include "Tolvane/DesignSystem/ZoomState.h"
#include "Tolvane/Hosts/HostLayouts.h"
#include "Tolvane/Hosts/PermissionBadge.h"
#include "Tolvane/Keyboard/Shortcuts.h"
#include "Tolvane/Platform/QtText.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane {

namespace {

// A circle 6 by 6 stroked 1.25 wide in the status colour.
class HostStatusRing : public QWidget {
public:
    explicit HostStatusRing(P::TokenName color) : color_(color) { setFixedSize(6, 6); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPen pen(P::color(color_), 1.25, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        p.setPen(pen);
        // Half the pen, 0.625, is inset on each side, so the stroke spans 0.625 + 4.75 + 0.625 = 6
        // and is not clipped by the widget.
        p.drawEllipse(QRectF(0.625, 0.625, 4.75, 4.75));
    }

private:
    P::TokenName color_;
};

QWidget* hostFixed(QWidget* cell, int width) {
    cell->setFixedWidth(width);
    return cell;
}

// hostRowStatus() picks from this list by index, so order matters; width() measures every entry,
// so a longer word widens the column.
constexpr std::array<const char*, 4> statusWords = {"unreachable", "not reporting", "stale", "reporting"};

int textWidth(TType style, const QString& text) {
    return static_cast<int>(std::ceil(QFontMetricsF(textStyle(style).font).horizontalAdvance(text)));
}

}  // namespace

HostRowStatus hostRowStatus(const TolvaneStore& store, const std::string& id) {
    const auto frame = store.frames().find(id);
    // Comes first, so an unreachable machine reads unreachable even when its frame is also stale.
    if (frame != store.frames().end() && frame->second.reachable == false)
        return {QString::fromLatin1(statusWords[0]), P::TokenName::badFg, true};
    // No frame leaves dot at its default, text4; isStale() is asked only for machines that have
    // one.
    if (frame == store.frames().end()) return {QString::fromLatin1(statusWords[1]), P::TokenName::text3, false};
    if (store.isStale(id)) return {QString::fromLatin1(statusWords[2]), P::TokenName::warnFg, true};
    return {QString::fromLatin1(statusWords[3]), P::TokenName::okFg, false, P::TokenName::okDot};
}

QString HostTableRow::title(Column column) {
    switch (column) {
    case Column::ssh: return QStringLiteral("SSH");
    case Column::permissions: return QStringLiteral("Permissions");
    case Column::status: return QStringLiteral("Status");
    case Column::version: return QStringLiteral("Version");
    }
    return {};
}

int HostTableRow::width(Column column) {
    int base = 0;
    switch (column) {
    case Column::ssh: base = 68; break;
    case Column::permissions: base = 100; break;
    case Column::status: base = 80; break;
    case Column::version: base = 52; break;
    }
    // The base is a minimum: if "not reporting" measures 75, the status column needs 12 + 75 = 87
    // and takes that over 80.
    int needed = textWidth(TType::micro, title(column));
    if (column == Column::status) {
        // The indicator, 6 wide, and the 6 between it and the word.
        for (const char* word : statusWords) needed = std::max(needed, 12 + textWidth(TType::caption, word));
    }
    return std::max(base, needed);
}

std::vector<TMenuItem> HostTableRow::items(TolvaneStore& store, const InventoryHost& host, bool doctorBusy,
                                           std::function<void()> onRemove, std::function<void()> onDoctor) {
    // The actions hold their own copy of the id but a reference to the store, so host may go away
    // while a menu is open and store may not.
    const std::string id = host.id.value_or("");
    const bool local = host.local.value_or(false);
    auto item = [](QString title) { return TMenuItem{.id = title, .title = title}; };
    TMenuItem permissions = item(QStringLiteral("Permissions…"));
    permissions.key = Shortcuts::keyText(ShortcutID::permissions);
    permissions.action = [&store, id] { store.setSheet(AppSheet::permissions(id)); };
    TMenuItem update = item(QStringLiteral("Update"));
    if (local) update.disabledReason = QStringLiteral("This computer runs the app's own CLI");
    update.action = [&store, id] {
        if (const auto line = CLICommands::hostDeploy(id)) store.perform(*line, std::nullopt);
    };
    TMenuItem doctor = item(QStringLiteral("Doctor"));
    doctor.key = Shortcuts::keyText(ShortcutID::doctor);
    if (doctorBusy) doctor.disabledReason = QStringLiteral("Running…");
    doctor.action = std::move(onDoctor);
    TMenuItem remove = item(QStringLiteral("Remove…"));
    remove.destructive = true;
    remove.separatorBefore = true;
    if (local) remove.disabledReason = QStringLiteral("This computer cannot be removed");
    remove.action = std::move(onRemove);
    return {permissions, update, doctor, remove};
}

HostTableRow::HostTableRow(TolvaneStore& store, InventoryHost host, bool doctorBusy, std::function<void()> onRemove,
                           std::function<void()> onDoctor, QWidget* parent)
    : QWidget(parent),
      store_(store),
      host_(std::move(host)),
      doctorBusy_(doctorBusy),
      onRemove_(std::move(onRemove)),
      onDoctor_(std::move(onDoctor)) {
    setObjectName(q("host-" + host_.id.value_or("")));
    setAttribute(Qt::WA_Hover);
    auto* box = new QHBoxLayout(this);
    box->setContentsMargins(int(4 * z()), 0, int(4 * z()), 0);
    box->setSpacing(0);
    setFixedHeight(int(32 * z()));
    // Names QWidget's repaint slot, which this class's own update(host, doctorBusy) hides; the
    // empty overload list picks the one without arguments.
    connect(&hoverLook_, &AnimatedFlag::changed, this, qOverload<>(&QWidget::update));
    rebuild();
}

std::vector<TMenuItem> HostTableRow::items() const { return items(store_, host_, doctorBusy_, onRemove_, onDoctor_); }

// Taking host by value lets a caller pass this row's own host() back in with just doctorBusy
// changed.
void HostTableRow::update(InventoryHost host, bool doctorBusy) {
    host_ = std::move(host);
    doctorBusy_ = doctorBusy;
    rebuild();
}

void HostTableRow::rebuild() {
    // Deleting cells_ also deletes status_ and more_, its descendants, so both are set again
    // below. popup_ is a child of the row and survives, which keeps an open menu open. On the
    // first call cells_ is null.
    delete cells_;
    cells_ = hostRow(8, this);
    QBoxLayout* row = boxOf(cells_);
    const std::string id = host_.id.value_or("");

    auto* name = hostRow(6);
    const std::string shown = host_.label.value_or(id);
    auto* nameText = new TText(q(shown), TType::bodyMedium, P::TokenName::text);
    // The id is added when the label differs from it: label "build" with id "h1" gives "build ·
    // h1", while a missing label gives "h1".
    nameText->setToolTip(plainToolTip(host_.label && *host_.label != id ? q(*host_.label + " · " + id) : q(id)));
    nameText->setObjectName(QStringLiteral("name"));
    // The name keeps its room; the chip is short enough to read whole beside it in the
    // Settings window, and a longer name gives way by eliding. Both keep to the leading edge.
    nameText->setMinimumWidth(std::min(nameText->sizeHint().width(), 96));
    boxOf(name)->addWidget(nameText);
    if (host_.local.value_or(false)) {
        auto* chip = new TChip(QStringLiteral("local"),
                               TChip::Options{.tone = Tone::neutral, .hint = QStringLiteral("this computer")});
        chip->setObjectName(QStringLiteral("thisMac"));
        boxOf(name)->addWidget(chip, 0);
    }
    boxOf(name)->addStretch(1);
    row->addWidget(name, 1);

    auto* ssh = host_.ssh ? new TText(q(*host_.ssh), TType::mono, P::TokenName::text2)
                          : new TText(QStringLiteral("—"), TType::caption, P::TokenName::text3);
    // This column is not widened for its content, so a long alias is cut in the middle, keeping
    // both ends.
    ssh->setElideMode(Qt::ElideMiddle);
    ssh->setObjectName(QStringLiteral("ssh"));
    row->addWidget(hostFixed(ssh, width(Column::ssh)));

    auto* badge = new PermissionBadge(id, store_.permissions(id),
                                      [&store = store_, id] { store.setSheet(AppSheet::permissions(id)); });
    row->addWidget(hostFixed(badge, width(Column::permissions)));

    const HostRowStatus status = hostRowStatus(store_, id);
    status_ = hostRow(6);
    status_->setObjectName(QStringLiteral("status"));
    if (status.ring) boxOf(status_)->addWidget(new HostStatusRing(status.color), 0, Qt::AlignVCenter);
    else boxOf(status_)->addWidget(new TDot(status.dot, 6), 0, Qt::AlignVCenter);
    auto* word = new TText(status.word, TType::caption, status.color);
    word->setObjectName(QStringLiteral("statusWord"));
    boxOf(status_)->addWidget(word, 1, Qt::AlignVCenter);
    row->addWidget(hostFixed(status_, width(Column::status)));

    const auto frame = store_.frames().find(id);
    const bool versioned = frame != store_.frames().end() && frame->second.version;
    auto* version =
        new TText(versioned ? q(*frame->second.version) : QStringLiteral("—"), TType::caption, P::TokenName::text3);
    version->setObjectName(QStringLiteral("version"));
    row->addWidget(hostFixed(version, width(Column::version)));

    more_ = new TIconButton(Glyph::more, TIconButton::Options{.size = TButtonSize::sm}, QStringLiteral("More"),
                            [this] { toggleMenu(); });
    more_->setObjectName(QStringLiteral("more"));
    // The new button must pick up the present state, or a rebuild under the pointer would lose it
    // until the next hover change.
    setDrawnOpacity(more_, hover_ || menuOpen_ ? 1 : 0);
    row->addWidget(more_);
    static_cast<QBoxLayout*>(layout())->addWidget(cells_);
    setAccessibleName(accessibleText());
}

QString HostTableRow::accessibleText() const {
    const std::string id = host_.id.value_or("");
    // Reads the host record and the store again instead of the cells, in the cells' order; a
    // remote host labelled "build" without ssh starts "build, —".
    QStringList parts{q(host_.label.value_or(id))};
    if (host_.local.value_or(false)) parts << QStringLiteral("this computer");
    parts << (host_.ssh ? q(*host_.ssh) : QStringLiteral("—"));
    const auto permissions = store_.permissions(id);
    parts << q(PermissionBadgeText::accessibleLabel(id, permissions));
    parts << hostRowStatus(store_, id).word;
    const auto frame = store_.frames().find(id);
    parts << (frame != store_.frames().end() && frame->second.version ? q(*frame->second.version)
                                                                      : QStringLiteral("—"));
    return parts.join(QStringLiteral(", "));
}

void HostTableRow::setHover(bool on) {
    // Repeated calls with the same state return here, so the animation is not started again.
    if (hover_ == on) return;
    hover_ = on;
    hoverLook_.set(on, Motion::reduceMotion() ? 60 : 120);
    setDrawnOpacity(more_, hover_ || menuOpen_ ? 1 : 0);
}

void HostTableRow::toggleMenu() {
    if (menuOpen_) {
        // Closing emits aboutToHide, and the handler below clears menuOpen_ and popup_.
        if (popup_) popup_->close();
        return;
    }
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    PanelMenuItems::fill(menu, items());
    popup_ = menu;
    menuOpen_ = true;
    connect(menu, &QMenu::aboutToHide, this, [this] {
        menuOpen_ = false;
        popup_ = nullptr;
        // The leave event may have come while the menu was up, so hover is taken afresh from the
        // pointer. setHover() returns early when that changes nothing, and the button would then
        // stay at 1; the next line sets it directly.
        setHover(underMouse());
        setDrawnOpacity(more_, hover_ ? 1 : 0);
    });
    setDrawnOpacity(more_, 1);
    // popup() returns at once, so the state is reset in the handler above, not after this line.
    // The point is the button's lower left corner.
    menu->popup(more_->mapToGlobal(QPoint(0, more_->height())));
}

void HostTableRow::paintEvent(QPaintEvent*) {
    const double amount = hoverLook_.value();
    if (amount <= 0) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = P::color(P::TokenName::hover);
    // Scales the colour's own alpha: 0.08 at half way becomes 0.04.
    fill.setAlphaF(fill.alphaF() * amount);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 7, 7);
    p.fillPath(path, fill);
}

void HostTableRow::enterEvent(QEnterEvent*) { setHover(true); }
void HostTableRow::leaveEvent(QEvent*) { setHover(false); }

// This menu is not recorded in popup_ or menuOpen_, so it neither toggles nor keeps the More
// button visible; its items are built when it opens and do not follow a later update().
void HostTableRow::contextMenuEvent(QContextMenuEvent* event) {
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    PanelMenuItems::fill(menu, items());
    menu->popup(event->globalPos());
}

}  // namespace tolvane

#include "moc_HostTableRow.cpp"
