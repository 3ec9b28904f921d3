#pragma once

// What assistive technology sees of the sidebar list: the list, one element per row (name,
// value, description, selection and open state, a press action) and the disclosure buttons.

namespace tolvane {

class SidebarList;

// Installs the interfaces once per process; the list calls it.
void installSidebarAccessibility();

// Tells a listening client that the row at `index` has the keyboard, on the list's own
// interface (made again when Qt served the list another one), so the row it names exists.
void announceFocusedRow(SidebarList* list, int index);
// Tells a listening client that the list's rows changed.
void announceRowsChanged(SidebarList* list);

}  // namespace tolvane
