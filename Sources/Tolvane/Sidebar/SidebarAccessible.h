#pragma once

// What assistive technology sees of the sidebar list: the list, one element per row (name,
// value, description, selection and open state, a press action) and the disclosure buttons.

namespace tolvane {

// Installs the interfaces once per process; the list calls it.
void installSidebarAccessibility();

}  // namespace tolvane
