#pragma once

#include <QObject>
#include <QUuid>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Tolvane/Platform/SystemLog.h"
#include "Tolvane/Store/Observable.h"

namespace tolvane {

// The keyboard selection of the sidebar: the selected row key, the visible rows in display
// order and the callbacks that scroll a row into view. Main thread only.
class PanelSelection : public QObject {
    Q_OBJECT
public:
    enum class Field { id, order, scrollers };
    Q_ENUM(Field)

    using Scroller = std::function<void(const std::string& key)>;

    explicit PanelSelection(QObject* parent = nullptr);

    TOLVANE_OBSERVABLE(id, Id, std::optional<std::string>);
    TOLVANE_OBSERVABLE(order, Order, std::vector<std::string>);

public:
    const std::map<QUuid, Scroller>& scrollers() const { return scrollers_; }
    void setScrollers(std::map<QUuid, Scroller> scrollers);
    // Registers or replaces one list's scroller.
    void setScroller(const QUuid& owner, Scroller scroller);
    void removeScroller(const QUuid& owner);

    // Makes `key` the selection and asks every scroller to show it.
    void select(const std::string& key);
    // Moves the selection `delta` rows through `order`, stopping at either end.
    void move(int delta);

    // Whether selections are logged (the key router's debug switch).
    static bool debug;
    // Whether TOLVANE_DEBUG_KEYS is "1" now: views that log their keys read it at each use.
    static bool keysDebuggedNow();
    // Where that log goes; the system log unless replaced.
    static LogSink& log();

Q_SIGNALS:
    void changed(tolvane::PanelSelection::Field field);

private:
    std::map<QUuid, Scroller> scrollers_;
};

}  // namespace tolvane
