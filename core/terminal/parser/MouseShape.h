/*
 * Maps the pointer names a program may send to a fixed set of shapes. The lookup function scans a
 * constant table that pairs each accepted name with a shape, and several names may lead to the
 * same shape. There is no state and no allocation, and the lookup can also run at compile time. An
 * unknown name gives no value, which leaves the choice of what to do to the caller.
 */
#pragma once
// Pointer shapes that OSC 22 can select, with the names that select them
// (matched exactly and case-sensitively).

#include <cstdint>
#include <optional>
#include <string_view>

namespace quorrel {

// The values count up from 0 to 33 in this order, so inserting a shape in the middle renumbers
// those after it.
enum class MouseShape : std::uint32_t {
    // The underscore is there because `default` is a C++ keyword.
    default_ = 0,
    context_menu,
    help,
    pointer,
    progress,
    wait,
    cell,
    crosshair,
    text,
    vertical_text,
    alias,
    copy,
    move,
    no_drop,
    not_allowed,
    grab,
    grabbing,
    all_scroll,
    col_resize,
    row_resize,
    n_resize,
    e_resize,
    s_resize,
    w_resize,
    ne_resize,
    nw_resize,
    se_resize,
    sw_resize,
    ew_resize,
    ns_resize,
    nesw_resize,
    nwse_resize,
    zoom_in,
    zoom_out,
};

// The view points at a string literal, so it stays valid for the whole run.
struct MouseShapeName {
    std::string_view name;
    MouseShape shape;
};

// Names with hyphens sit beside older X cursor names such as "left_ptr" and "xterm". No name
// appears twice, so the order of rows does not affect the result.
inline constexpr MouseShapeName mouseShapeNames[] = {
    {"default", MouseShape::default_},
    {"left_ptr", MouseShape::default_},
    {"context-menu", MouseShape::context_menu},
    {"help", MouseShape::help},
    {"question_arrow", MouseShape::help},
    {"pointer", MouseShape::pointer},
    {"hand", MouseShape::pointer},
    {"progress", MouseShape::progress},
    {"left_ptr_watch", MouseShape::progress},
    {"wait", MouseShape::wait},
    {"watch", MouseShape::wait},
    {"cell", MouseShape::cell},
    {"crosshair", MouseShape::crosshair},
    {"cross", MouseShape::crosshair},
    {"text", MouseShape::text},
    {"xterm", MouseShape::text},
    {"vertical-text", MouseShape::vertical_text},
    {"alias", MouseShape::alias},
    {"dnd-link", MouseShape::alias},
    {"copy", MouseShape::copy},
    {"dnd-copy", MouseShape::copy},
    {"move", MouseShape::move},
    {"dnd-move", MouseShape::move},
    {"no-drop", MouseShape::no_drop},
    {"dnd-no-drop", MouseShape::no_drop},
    {"not-allowed", MouseShape::not_allowed},
    {"crossed_circle", MouseShape::not_allowed},
    {"grab", MouseShape::grab},
    {"hand1", MouseShape::grab},
    {"grabbing", MouseShape::grabbing},
    {"all-scroll", MouseShape::all_scroll},
    {"fleur", MouseShape::all_scroll},
    {"col-resize", MouseShape::col_resize},
    {"row-resize", MouseShape::row_resize},
    {"n-resize", MouseShape::n_resize},
    {"top_side", MouseShape::n_resize},
    {"e-resize", MouseShape::e_resize},
    {"right_side", MouseShape::e_resize},
    {"s-resize", MouseShape::s_resize},
    {"bottom_side", MouseShape::s_resize},
    {"w-resize", MouseShape::w_resize},
    {"left_side", MouseShape::w_resize},
    {"ne-resize", MouseShape::ne_resize},
    {"top_right_corner", MouseShape::ne_resize},
    {"nw-resize", MouseShape::nw_resize},
    {"top_left_corner", MouseShape::nw_resize},
    {"se-resize", MouseShape::se_resize},
    {"bottom_right_corner", MouseShape::se_resize},
    {"sw-resize", MouseShape::sw_resize},
    {"bottom_left_corner", MouseShape::sw_resize},
    {"ew-resize", MouseShape::ew_resize},
    {"ns-resize", MouseShape::ns_resize},
    {"nesw-resize", MouseShape::nesw_resize},
    {"nwse-resize", MouseShape::nwse_resize},
    {"zoom-in", MouseShape::zoom_in},
    {"zoom-out", MouseShape::zoom_out},
};

constexpr std::optional<MouseShape> mouseShapeFromName(std::string_view name) noexcept {
    // The shortest names, such as "help", have 4 characters and the longest,
    // "bottom_right_corner", has 19. A new name outside this range needs the bounds changed too,
    // or it will not be found.
    if (name.size() < 4 || name.size() > 19) return std::nullopt;
    for (const auto& entry : mouseShapeNames)
        if (entry.name == name) return entry.shape;
    return std::nullopt;
}

}  // namespace quorrel
