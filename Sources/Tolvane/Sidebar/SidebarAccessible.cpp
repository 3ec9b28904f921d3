/*
 * Answers Qt's accessibility questions about the sidebar from the list's current rows. The factory
 * makes one interface for the list, which hands out row interfaces made on demand and cached by
 * row id. Children are numbered rows first, then disclosure buttons, and childCount, child and
 * indexOfChild must keep to that same numbering. The announce functions do nothing unless a client
 * listens; a focus event names its row by that child index.
 */
#include "Tolvane/Sidebar/SidebarAccessible.h"

#include <QAccessibleWidget>
#include <QPointer>
#include <QScrollBar>
#include <map>

#include "Tolvane/DesignSystem/AccessibleEvents.h"
#include "Tolvane/Sidebar/SidebarDisclosure.h"
#include "Tolvane/Sidebar/SidebarList.h"

namespace tolvane {

namespace {

// One row, found again by its id on every question, so it never speaks for a row that left.
class SidebarRowAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    SidebarRowAccessible(SidebarList* list, std::string id) : list_(list), id_(std::move(id)) {}

    // Negative once the list is destroyed or the id is no longer listed. The methods that read row
    // data check this first, which also proves that list_ is not null.
    int index() const { return list_ ? list_->indexOfID(id_) : -1; }
    const std::string& id() const { return id_; }

    bool isValid() const override { return index() >= 0; }
    // A row has no QObject, so Qt cannot drop its interface along with one; the list's interface
    // has to delete it by id.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return list_ ? list_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(list_.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override {
        const int i = index();
        return i < 0 ? QString() : list_->accessibleText(i, t);
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        const int i = index();
        if (i < 0) return {};
        // The row's rectangle is in viewport coordinates, while clients expect screen coordinates,
        // so the corner is mapped and the size kept.
        const QRect row = list_->partsOf(i).row;
        return QRect(list_->viewport()->mapToGlobal(row.topLeft()), row.size());
    }
    QAccessible::Role role() const override {
        const int i = index();
        return i < 0 ? QAccessible::NoRole : list_->accessibleRole(i);
    }
    QAccessible::State state() const override {
        QAccessible::State s;
        const int i = index();
        if (i < 0) {
            s.invalid = true;
            return s;
        }
        const SidebarRow& row = list_->rows()[static_cast<size_t>(i)];
        s.selectable = !row.key.empty();
        s.selected = row.selected;
        s.focusable = !row.key.empty();
        // Keyboard focus belongs to the list widget, and the selected row stands in for it.
        s.focused = row.selected && list_->hasFocus();
        const bool group = row.kind == SidebarRow::Kind::hostHeader || row.kind == SidebarRow::Kind::otherTerminals ||
                           row.trailing == SidebarRow::Trailing::children;
        // For a group exactly one of expanded and collapsed is set; for other rows both stay
        // false.
        s.expandable = group;
        s.expanded = group && row.open;
        s.collapsed = group && !row.open;
        const QRect shown = list_->partsOf(i).row;
        // A row scrolled out of view is still a child of the list and is merely flagged as
        // offscreen.
        s.offscreen = !shown.intersects(list_->viewport()->rect());
        s.invisible = !list_->isVisible();
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        // The cast is needed because the action interface is the second base class, and its
        // address can differ from that of the whole object.
        if (type == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }

    QStringList actionNames() const override {
        const int i = index();
        if (i < 0) return {};
        const SidebarRow& row = list_->rows()[static_cast<size_t>(i)];
        QStringList names;
        // The other-terminals row can be pressed even when its key is empty.
        if (!row.key.empty() || row.kind == SidebarRow::Kind::otherTerminals) names << pressAction();
        if (row.kind == SidebarRow::Kind::hostHeader || row.trailing == SidebarRow::Trailing::children)
            names << toggleAction();
        return names;
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
    void doAction(const QString& name) override {
        // The index is looked up when the action runs, since rows may have moved after the client
        // read the action names.
        const int i = index();
        if (i < 0) return;
        if (name == pressAction()) {
            // No mouse point exists here, so one is made just inside the left edge at mid height:
            // a row at left 0, top 100 and height 28 gives (1, 113).
            const QRect row = list_->rowRect(i);
            list_->activate(i, QPoint(row.left() + 1, row.center().y()));
        } else if (name == toggleAction()) {
            list_->toggleGroup(i);
        }
    }

private:
    // A client may keep a row interface longer than the list lives, so this must not dangle.
    QPointer<SidebarList> list_;
    std::string id_;
};

// The list: its rows first, then the disclosure buttons in view.
class SidebarListAccessible : public QAccessibleWidget {
public:
    explicit SidebarListAccessible(SidebarList* list) : QAccessibleWidget(list, QAccessible::List) {}
    // Row interfaces have no QObject to end their life, so they are deleted here together with the
    // list's own interface.
    ~SidebarListAccessible() override {
        for (const auto& [id, handle] : rows_) QAccessible::deleteAccessibleInterface(handle);
    }

    // The cast holds because the factory makes this interface for a SidebarList and nothing else.
    SidebarList* list() const { return static_cast<SidebarList*>(widget()); }

    int childCount() const override { return static_cast<int>(list()->rows().size() + buttons().size()); }

    QAccessibleInterface* child(int index) const override {
        const auto& rows = list()->rows();
        if (index < 0) return nullptr;
        if (index < static_cast<int>(rows.size())) return rowInterface(rows[static_cast<size_t>(index)].id);
        const auto shown = buttons();
        // With 10 rows, index 11 is the second button. An index past the last button gives null.
        const size_t button = static_cast<size_t>(index) - rows.size();
        return button < shown.size() ? QAccessible::queryAccessibleInterface(shown[button]) : nullptr;
    }

    int indexOfChild(const QAccessibleInterface* child) const override {
        if (!child) return -1;
        if (auto* row = dynamic_cast<const SidebarRowAccessible*>(child)) return row->index();
        const auto shown = buttons();
        for (size_t i = 0; i < shown.size(); ++i) {
            if (child->object() == shown[i]) return static_cast<int>(list()->rows().size() + i);
        }
        return -1;
    }

    // Buttons are tested before rows, because a point on a button can also lie within a row and
    // would then be answered with the row.
    QAccessibleInterface* childAt(int x, int y) const override {
        const QPoint global(x, y);
        for (SidebarDisclosure* button : buttons()) {
            if (QRect(button->mapToGlobal(QPoint()), button->size()).contains(global))
                return QAccessible::queryAccessibleInterface(button);
        }
        const int index = list()->rowAt(list()->viewport()->mapFromGlobal(global));
        return index < 0 ? nullptr : child(index);
    }

private:
    // Buttons come in row order, skipping rows without one. Their child indexes rest on this
    // order, so it must be the same for each caller.
    std::vector<SidebarDisclosure*> buttons() const {
        std::vector<SidebarDisclosure*> shown;
        for (size_t i = 0; i < list()->rows().size(); ++i) {
            if (SidebarDisclosure* button = list()->disclosureAt(static_cast<int>(i))) shown.push_back(button);
        }
        return shown;
    }

    QAccessibleInterface* rowInterface(const std::string& id) const {
        if (auto found = rows_.find(id); found != rows_.end()) {
            // Qt may have deleted the interface since it was cached; the lookup by id then gives
            // null, and the stale entry makes way for a new one.
            if (QAccessibleInterface* known = QAccessible::accessibleInterface(found->second)) return known;
            rows_.erase(found);
        }
        // Rows come and go with the fleet: forget those no longer listed before the cache grows.
        if (rows_.size() > 2 * list()->rows().size() + 64) {
            // With 20 rows listed, this runs once more than 104 entries are cached. Rows still
            // listed keep their interfaces, so clients holding those are not disturbed.
            for (auto it = rows_.begin(); it != rows_.end();) {
                if (list()->indexOfID(it->first) >= 0) {
                    ++it;
                    continue;
                }
                QAccessible::deleteAccessibleInterface(it->second);
                it = rows_.erase(it);
            }
        }
        auto* row = new SidebarRowAccessible(list(), id);
        // Registering hands the interface to Qt's cache, so it is released by id and not with a
        // plain delete.
        rows_[id] = QAccessible::registerAccessibleInterface(row);
        return row;
    }

    // Mutable because child() is const yet fills it. It holds Qt's ids rather than pointers, so an
    // interface deleted elsewhere can be noticed.
    mutable std::map<std::string, QAccessible::Id> rows_;
};

QAccessibleInterface* sidebarListFactory(const QString&, QObject* object) {
    if (auto* list = qobject_cast<SidebarList*>(object)) return new SidebarListAccessible(list);
    // Null tells Qt that this factory does not handle the object, which leaves it to other
    // factories.
    return nullptr;
}

}  // namespace

void installSidebarAccessibility() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    QAccessible::installFactory(sidebarListFactory);
}

void announceFocusedRow(SidebarList* list, int index) {
    if (!AccessibleEvents::listening()) return;
    // This has to come before the event, which makes the client ask for the child at `index`.
    AccessibleEvents::served<SidebarListAccessible>(list);
    AccessibleEvents::sendForChild(list, index, QAccessible::Focus);
}

void announceRowsChanged(SidebarList* list) {
    if (!AccessibleEvents::listening()) return;
    AccessibleEvents::served<SidebarListAccessible>(list);
    AccessibleEvents::send(list, QAccessible::ObjectReorder);
}

}  // namespace tolvane
