#pragma once

#include <QObject>
#include <QUuid>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Tolvane/Platform/SystemLog.h"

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

    const std::optional<std::string>& id() const { return id_; }
    void setId(std::optional<std::string> id);
    const std::vector<std::string>& order() const { return order_; }
    void setOrder(std::vector<std::string> order);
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
    // Where that log goes; the system log unless replaced.
    static LogSink& log();

Q_SIGNALS:
    void changed(tolvane::PanelSelection::Field field);

private:
    std::optional<std::string> id_;
    std::vector<std::string> order_;
    std::map<QUuid, Scroller> scrollers_;
};

}  // namespace tolvane
