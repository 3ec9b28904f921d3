#pragma once

// The details popovers of unit rows and foreign-pane rows, and the attention badge's text.

#include <QPoint>
#include <QString>
#include <string>

#include "Tolvane/Model/OtherPane.h"
#include "Tolvane/Model/Unit.h"

class QWidget;

namespace tolvane {

class TolvaneStore;

namespace SidebarDetails {

// "1 thing needs you", "3 things need you".
QString attentionText(int count);
// The content of a unit's details: name, activity, facts, context bar, session, start,
// folder and chips; `now` in seconds since 1970.
QWidget* unitBody(const Unit& unit, double now, QWidget* parent = nullptr);
QWidget* paneBody(const OtherPane& pane, QWidget* parent = nullptr);
// Shows the content in a popup beside `anchor` (global); it goes away when clicked outside.
QWidget* showUnit(const std::string& host, const Unit& unit, TolvaneStore& store, QWidget* owner, QPoint anchor);
QWidget* showPane(const OtherPane& pane, QWidget* owner, QPoint anchor);

}  // namespace SidebarDetails
}  // namespace tolvane
