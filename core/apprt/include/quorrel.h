/* The terminal core's exported interface: the only way a host reaches the core.
 *
 * Plain C: opaque handles, structures by value or by const pointer, NUL-terminated
 * UTF-8 texts. No exception crosses this boundary; a failure inside an export is
 * logged and answered with a neutral result (null, false, 0, an empty text).
 *
 * Calling order: quorrel_init once, before anything else; build a configuration
 * (quorrel_config_new, quorrel_config_load_file, quorrel_config_finalize, read the
 * diagnostics); quorrel_app_new; per view quorrel_surface_config_new, then
 * quorrel_surface_new, then its content scale, pixel size and focus; quorrel_app_tick
 * on the host thread whenever the wakeup callback fires (a `render` action then says
 * a new frame waits in quorrel_surface_frame); quorrel_surface_free for every surface,
 * then quorrel_app_free; quorrel_config_free for every configuration the host made.
 *
 * Threads: the host calls every export from one thread. The core calls `wakeup`
 * from its own threads, and from inside quorrel_app_tick when the tick handled its
 * bounded share and left the rest for the next turn; the host must not call into
 * the core from inside it, only arrange for quorrel_app_tick to run soon, on a later
 * turn of its event loop (its own events first; wake-ups may be merged). The host
 * must never feed a surface (write or report an exit) from the thread that runs
 * quorrel_app_tick: such a post may wait for room in the app mailbox, which only
 * that thread drains (debug builds stop there). From inside `write_clipboard` and
 * the `selection_changed` action the host may not read the surface's text.
 */
#ifndef QUORREL_H
#define QUORREL_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void* quorrel_config_t;
typedef void* quorrel_app_t;
typedef void* quorrel_surface_t;

typedef enum {
    QUORREL_COLOR_SCHEME_LIGHT = 0,
    QUORREL_COLOR_SCHEME_DARK = 1,
    QUORREL_COLOR_SCHEME_MAX_ = 0x7fffffff, /* hosts may pass any 32-bit value */
} quorrel_color_scheme_e;

typedef enum {
    QUORREL_PLATFORM_INVALID = 0,
    QUORREL_PLATFORM_MACOS = 1,
    QUORREL_PLATFORM_IOS = 2,
    QUORREL_PLATFORM_MAX_ = 0x7fffffff,
} quorrel_platform_e;

typedef union {
    void* view;
} quorrel_platform_u;

typedef enum {
    QUORREL_SURFACE_IO_EXEC = 0,
    QUORREL_SURFACE_IO_HOST_MANAGED = 1,
    QUORREL_SURFACE_IO_MAX_ = 0x7fffffff,
} quorrel_surface_io_backend_e;

typedef enum {
    QUORREL_SURFACE_CONTEXT_WINDOW = 0,
    QUORREL_SURFACE_CONTEXT_TAB = 1,
    QUORREL_SURFACE_CONTEXT_SPLIT = 2,
    QUORREL_SURFACE_CONTEXT_MAX_ = 0x7fffffff,
} quorrel_surface_context_e;

typedef struct {
    const char* key;
    const char* value;
} quorrel_env_var_s;

typedef struct {
    const char* message;
} quorrel_diagnostic_s;

typedef struct {
    const char* ptr;
    size_t len;
    bool sentinel; /* a NUL follows the bytes in the same allocation */
} quorrel_string_s;

typedef enum {
    QUORREL_TARGET_APP = 0,
    QUORREL_TARGET_SURFACE = 1,
} quorrel_target_tag_e;

typedef union {
    quorrel_surface_t surface;
} quorrel_target_u;

typedef struct {
    quorrel_target_tag_e tag;
    quorrel_target_u target;
} quorrel_target_s;

typedef enum {
    QUORREL_ACTION_QUIT = 0,
    QUORREL_ACTION_NEW_WINDOW = 1,
    QUORREL_ACTION_NEW_TAB = 2,
    QUORREL_ACTION_CLOSE_TAB = 3,
    QUORREL_ACTION_NEW_SPLIT = 4,
    QUORREL_ACTION_CLOSE_ALL_WINDOWS = 5,
    QUORREL_ACTION_TOGGLE_MAXIMIZE = 6,
    QUORREL_ACTION_TOGGLE_FULLSCREEN = 7,
    QUORREL_ACTION_TOGGLE_TAB_OVERVIEW = 8,
    QUORREL_ACTION_TOGGLE_WINDOW_DECORATIONS = 9,
    QUORREL_ACTION_TOGGLE_QUICK_TERMINAL = 10,
    QUORREL_ACTION_TOGGLE_COMMAND_PALETTE = 11,
    QUORREL_ACTION_TOGGLE_VISIBILITY = 12,
    QUORREL_ACTION_TOGGLE_BACKGROUND_OPACITY = 13,
    QUORREL_ACTION_MOVE_TAB = 14,
    QUORREL_ACTION_GOTO_TAB = 15,
    QUORREL_ACTION_GOTO_SPLIT = 16,
    QUORREL_ACTION_GOTO_WINDOW = 17,
    QUORREL_ACTION_RESIZE_SPLIT = 18,
    QUORREL_ACTION_EQUALIZE_SPLITS = 19,
    QUORREL_ACTION_TOGGLE_SPLIT_ZOOM = 20,
    QUORREL_ACTION_RESERVED_21 = 21,
    QUORREL_ACTION_SIZE_LIMIT = 22,
    QUORREL_ACTION_RESET_WINDOW_SIZE = 23,
    QUORREL_ACTION_INITIAL_SIZE = 24,
    QUORREL_ACTION_CELL_SIZE = 25,
    QUORREL_ACTION_SCROLLBAR = 26,
    QUORREL_ACTION_RENDER = 27,
    QUORREL_ACTION_INSPECTOR = 28,
    QUORREL_ACTION_SHOW_GTK_INSPECTOR = 29,
    QUORREL_ACTION_RESERVED_30 = 30,
    QUORREL_ACTION_RESERVED_31 = 31,
    QUORREL_ACTION_DESKTOP_NOTIFICATION = 32,
    QUORREL_ACTION_SET_TITLE = 33,
    QUORREL_ACTION_SET_TAB_TITLE = 34,
    QUORREL_ACTION_SET_WINDOW_TITLE = 35,
    QUORREL_ACTION_PROMPT_TITLE = 36,
    QUORREL_ACTION_PWD = 37,
    QUORREL_ACTION_MOUSE_SHAPE = 38,
    QUORREL_ACTION_MOUSE_VISIBILITY = 39,
    QUORREL_ACTION_MOUSE_OVER_LINK = 40,
    QUORREL_ACTION_RENDERER_HEALTH = 41,
    QUORREL_ACTION_OPEN_CONFIG = 42,
    QUORREL_ACTION_QUIT_TIMER = 43,
    QUORREL_ACTION_FLOAT_WINDOW = 44,
    QUORREL_ACTION_SECURE_INPUT = 45,
    QUORREL_ACTION_KEY_SEQUENCE = 46,
    QUORREL_ACTION_KEY_TABLE = 47,
    QUORREL_ACTION_COLOR_CHANGE = 48,
    QUORREL_ACTION_RELOAD_CONFIG = 49,
    QUORREL_ACTION_CONFIG_CHANGE = 50,
    QUORREL_ACTION_CLOSE_WINDOW = 51,
    QUORREL_ACTION_RING_BELL = 52,
    QUORREL_ACTION_SELECTION_CHANGED = 53,
    QUORREL_ACTION_UNDO = 54,
    QUORREL_ACTION_REDO = 55,
    QUORREL_ACTION_CHECK_FOR_UPDATES = 56,
    QUORREL_ACTION_OPEN_URL = 57,
    QUORREL_ACTION_CHILD_EXITED = 58,
    QUORREL_ACTION_PROGRESS_REPORT = 59,
    QUORREL_ACTION_SHOW_ON_SCREEN_KEYBOARD = 60,
    QUORREL_ACTION_COMMAND_FINISHED = 61,
    QUORREL_ACTION_START_SEARCH = 62,
    QUORREL_ACTION_END_SEARCH = 63,
    QUORREL_ACTION_SEARCH_TOTAL = 64,
    QUORREL_ACTION_SEARCH_SELECTED = 65,
    QUORREL_ACTION_READONLY = 66,
    QUORREL_ACTION_COPY_TITLE_TO_CLIPBOARD = 67,
    QUORREL_ACTION_MOVE_TAB_TO_NEW_WINDOW = 68,
    QUORREL_ACTION_TMUX_QUESTION = 69,
} quorrel_action_tag_e;

typedef struct {
    uint32_t flag;
} quorrel_action_open_config_s;

typedef struct {
    bool soft;
} quorrel_action_reload_config_s;

typedef struct {
    quorrel_config_t config; /* valid during the callback only */
} quorrel_action_config_change_s;

typedef struct {
    uint16_t amount;
    uint32_t direction;
} quorrel_action_resize_split_s;

typedef struct {
    uint32_t min_width;
    uint32_t min_height;
    uint32_t max_width;
    uint32_t max_height;
} quorrel_action_size_limit_s;

typedef struct {
    uint32_t width;
    uint32_t height;
} quorrel_action_size_s; /* initial_size (points), cell_size (pixels) */

typedef struct {
    uint64_t total;
    uint64_t offset;
    uint64_t len;
} quorrel_action_scrollbar_s;

typedef struct {
    const char* title;
    const char* body;
} quorrel_action_desktop_notification_s;

typedef struct {
    const char* title;
} quorrel_action_set_title_s; /* set_title, set_tab_title, set_window_title */

typedef struct {
    const char* pwd;
} quorrel_action_pwd_s;

typedef struct {
    const char* url;
    size_t len;
} quorrel_action_mouse_over_link_s;

typedef enum {
    QUORREL_KEY_TRIGGER_PHYSICAL = 0,
    QUORREL_KEY_TRIGGER_UNICODE = 1,
} quorrel_key_trigger_tag_e;

typedef struct {
    bool active;
    quorrel_key_trigger_tag_e trigger_tag;
    uint32_t trigger_key; /* a codepoint, or a physical key */
    uint16_t trigger_mods;
} quorrel_action_key_sequence_s;

typedef enum {
    QUORREL_KEY_TABLE_ACTIVATE = 0,
    QUORREL_KEY_TABLE_DEACTIVATE = 1,
    QUORREL_KEY_TABLE_DEACTIVATE_ALL = 2,
} quorrel_action_key_table_tag_e;

typedef struct {
    quorrel_action_key_table_tag_e tag;
    const char* name; /* activate only */
    size_t len;
} quorrel_action_key_table_s;

typedef struct {
    int32_t kind; /* palette index 0-255, or -1 foreground, -2 background, -3 cursor */
    uint8_t r;
    uint8_t g;
    uint8_t b;
} quorrel_action_color_change_s;

typedef enum {
    QUORREL_OPEN_URL_KIND_UNKNOWN = 0,
    QUORREL_OPEN_URL_KIND_TEXT = 1,
    QUORREL_OPEN_URL_KIND_HTML = 2,
    QUORREL_OPEN_URL_KIND_HYPERLINK = 3,
} quorrel_action_open_url_kind_e;

typedef struct {
    quorrel_action_open_url_kind_e kind;
    const char* url;
    size_t len;
} quorrel_action_open_url_s;

typedef struct {
    uint32_t exit_code;
    uint64_t runtime_ms;
} quorrel_action_child_exited_s;

typedef enum {
    QUORREL_PROGRESS_STATE_REMOVE = 0,
    QUORREL_PROGRESS_STATE_SET = 1,
    QUORREL_PROGRESS_STATE_ERROR = 2,
    QUORREL_PROGRESS_STATE_INDETERMINATE = 3,
    QUORREL_PROGRESS_STATE_PAUSE = 4,
} quorrel_action_progress_report_state_e;

typedef struct {
    quorrel_action_progress_report_state_e state;
    int8_t progress; /* 0-100, -1 when none */
} quorrel_action_progress_report_s;

typedef struct {
    int16_t exit_code; /* -1 when there is none */
    uint64_t duration; /* nanoseconds */
} quorrel_action_command_finished_s;

typedef struct {
    const char* needle;
} quorrel_action_start_search_s;

typedef struct {
    uint32_t status;    /* 0 healthy, 1 unhealthy; first, so it reads as the u32 payload too */
    const char* reason; /* unhealthy: why, in EGL's or OpenGL's words; lives for the call; else null */
} quorrel_action_renderer_health_s;

/* A program holding the terminal that the kernel does not name as a tmux
 * client entered tmux control mode: the host asks the user whether to
 * follow it. Nothing is typed into the child before the answer. Every OPEN
 * is followed, for the same id, by exactly one CLOSED or TOO_LARGE: after
 * an answer (either), the session's end, its holder's exit, a reset, or
 * the surface's free (sent from quorrel_surface_free); TOO_LARGE when the
 * session said more than is held while asking (it is refused). At most one
 * question is open per surface; ids grow. */
typedef enum {
    QUORREL_TMUX_QUESTION_OPEN = 0,      /* ask; `holder` names the program as the kernel shows it */
    QUORREL_TMUX_QUESTION_CLOSED = 1,    /* answered, or the session, its holder or the terminal went */
    QUORREL_TMUX_QUESTION_TOO_LARGE = 2, /* refused: the session said more than is held while asking */
} quorrel_tmux_question_state_e;

typedef struct {
    uint64_t id;        /* the question's; answers name it */
    const char* holder; /* open only; lives for the call */
    uint32_t holder_len;
    quorrel_tmux_question_state_e state;
} quorrel_action_tmux_question_s;

typedef union {
    uint32_t u32; /* close_tab, new_split, toggle_fullscreen, goto_split, goto_window, inspector,
                     prompt_title, mouse_shape, mouse_visibility, renderer_health (status), quit_timer,
                     float_window, secure_input, readonly */
    int32_t goto_tab;
    int64_t move_tab;
    int64_t search_total;    /* -1 when there is none */
    int64_t search_selected; /* -1 when there is none */
    quorrel_action_open_config_s open_config;
    quorrel_action_reload_config_s reload_config;
    quorrel_action_config_change_s config_change;
    quorrel_action_resize_split_s resize_split;
    quorrel_action_size_limit_s size_limit;
    quorrel_action_size_s size;
    quorrel_action_scrollbar_s scrollbar;
    quorrel_action_desktop_notification_s desktop_notification;
    quorrel_action_set_title_s set_title;
    quorrel_action_pwd_s pwd;
    quorrel_action_mouse_over_link_s mouse_over_link;
    quorrel_action_key_sequence_s key_sequence;
    quorrel_action_key_table_s key_table;
    quorrel_action_color_change_s color_change;
    quorrel_action_open_url_s open_url;
    quorrel_action_child_exited_s child_exited;
    quorrel_action_progress_report_s progress_report;
    quorrel_action_command_finished_s command_finished;
    quorrel_action_start_search_s start_search;
    quorrel_action_renderer_health_s renderer_health;
    quorrel_action_tmux_question_s tmux_question;
    uint64_t _padding[3];
} quorrel_action_u;

typedef struct {
    quorrel_action_tag_e tag;
    quorrel_action_u action;
} quorrel_action_s;

typedef enum {
    QUORREL_CLIPBOARD_STANDARD = 0,
    QUORREL_CLIPBOARD_SELECTION = 1,
    QUORREL_CLIPBOARD_PRIMARY = 2,
    QUORREL_CLIPBOARD_MAX_ = 0x7fffffff,
} quorrel_clipboard_e;

typedef enum {
    QUORREL_CLIPBOARD_REQUEST_PASTE = 0,
    QUORREL_CLIPBOARD_REQUEST_OSC_52_READ = 1,
    QUORREL_CLIPBOARD_REQUEST_OSC_52_WRITE = 2,
    QUORREL_CLIPBOARD_REQUEST_KITTY_READ = 3,
    QUORREL_CLIPBOARD_REQUEST_KITTY_WRITE = 4,
    QUORREL_CLIPBOARD_REQUEST_PASTE_EVENT = 5,
} quorrel_clipboard_request_e;

typedef enum {
    QUORREL_CLIPBOARD_READ_COMPLETED = 0, /* the host completed the request before returning */
    QUORREL_CLIPBOARD_READ_EMPTY = 1,
    QUORREL_CLIPBOARD_READ_UNSUPPORTED = 2,
} quorrel_clipboard_read_result_e;

typedef struct {
    const char* mime;
    const uint8_t* data;
    size_t len;
} quorrel_clipboard_content_s;

/* A null list pointer counts as an empty list whatever its length says. */
typedef struct {
    const quorrel_clipboard_content_s* contents;
    size_t contents_len;
    const char* const* available_mimes;
    size_t available_len;
    bool confirmed; /* the user already approved this request */
    bool remember;  /* the approval stands for later requests of the same client */
} quorrel_clipboard_complete_s;

typedef struct quorrel_clipboard_confirm_s {
    const quorrel_clipboard_content_s* contents;
    size_t contents_len;
    const char* const* mimes;
    size_t mimes_len;
    const char* label;
    bool rememberable;
} quorrel_clipboard_confirm_s;

typedef void (*quorrel_runtime_wakeup_cb)(void* userdata);
typedef bool (*quorrel_runtime_action_cb)(quorrel_app_t app, quorrel_target_s target, quorrel_action_s action);
typedef quorrel_clipboard_read_result_e (*quorrel_runtime_read_clipboard_cb)(void* surface_userdata,
                                                                             quorrel_clipboard_e clipboard, void* state,
                                                                             const char* const* mimes, size_t mimes_len,
                                                                             bool list_available);
typedef void (*quorrel_runtime_confirm_read_clipboard_cb)(void* surface_userdata,
                                                          const quorrel_clipboard_confirm_s* confirm, void* state,
                                                          quorrel_clipboard_request_e request);
typedef void (*quorrel_runtime_write_clipboard_cb)(void* surface_userdata, quorrel_clipboard_e clipboard,
                                                   const quorrel_clipboard_content_s* contents, size_t contents_len,
                                                   bool confirm);
typedef void (*quorrel_runtime_close_surface_cb)(void* surface_userdata, bool needs_confirm);

/* The host's callbacks; quorrel_app_new copies the table. */
typedef struct {
    void* userdata;
    bool supports_selection_clipboard;
    quorrel_runtime_wakeup_cb wakeup;
    quorrel_runtime_action_cb action;
    quorrel_runtime_read_clipboard_cb read_clipboard;
    quorrel_runtime_confirm_read_clipboard_cb confirm_read_clipboard;
    quorrel_runtime_write_clipboard_cb write_clipboard;
    quorrel_runtime_close_surface_cb close_surface;
} quorrel_runtime_callbacks_s;

/* The options of a new surface; every text is copied when the surface is made. */
typedef struct {
    quorrel_platform_e platform_tag;
    quorrel_platform_u platform;
    void* userdata;
    quorrel_surface_io_backend_e backend;
    void* receive_userdata;
    void (*receive_buffer)(void* receive_userdata, const uint8_t* bytes, size_t len);
    void (*receive_resize)(void* receive_userdata, uint16_t columns, uint16_t rows, uint32_t width_px,
                           uint32_t height_px);
    double scale_factor;
    float font_size;
    const char* working_directory;
    const char* command;
    quorrel_env_var_s* env_vars;
    size_t env_var_count;
    const char* initial_input;
    bool wait_after_command;
    quorrel_surface_context_e context;
} quorrel_surface_config_s;

/* Surfaces. Every surface export is called on the host thread with a live surface. */
typedef enum {
    QUORREL_INPUT_RELEASE = 0,
    QUORREL_INPUT_PRESS = 1,
    QUORREL_INPUT_REPEAT = 2,
    QUORREL_INPUT_MAX_ = 0x7fffffff,
} quorrel_input_action_e;

typedef enum {
    QUORREL_MODS_NONE = 0,
    QUORREL_MODS_SHIFT = 1,
    QUORREL_MODS_CTRL = 2,
    QUORREL_MODS_ALT = 4,
    QUORREL_MODS_SUPER = 8,
    QUORREL_MODS_CAPS = 16,
    QUORREL_MODS_NUM = 32,
    QUORREL_MODS_SHIFT_RIGHT = 64,
    QUORREL_MODS_CTRL_RIGHT = 128,
    QUORREL_MODS_ALT_RIGHT = 256,
    QUORREL_MODS_SUPER_RIGHT = 512,
    QUORREL_MODS_MAX_ = 0x7fffffff,
} quorrel_input_mods_e;

typedef enum {
    QUORREL_BINDING_FLAGS_CONSUMED = 1,
    QUORREL_BINDING_FLAGS_ALL = 2,
    QUORREL_BINDING_FLAGS_GLOBAL = 4,
    QUORREL_BINDING_FLAGS_PERFORMABLE = 8,
    QUORREL_BINDING_FLAGS_MAX_ = 0x7fffffff,
} quorrel_binding_flags_e;

/* A key event. `keycode` is the XKB key code of the physical key (evdev code + 8). */
typedef struct {
    quorrel_input_action_e action;
    quorrel_input_mods_e mods;
    quorrel_input_mods_e consumed_mods;
    uint32_t keycode;
    const char* text; /* NUL-terminated UTF-8 or null */
    uint32_t unshifted_codepoint;
    bool composing;
} quorrel_input_key_s;

typedef enum {
    QUORREL_MOUSE_RELEASE = 0,
    QUORREL_MOUSE_PRESS = 1,
    QUORREL_MOUSE_STATE_MAX_ = 0x7fffffff,
} quorrel_input_mouse_state_e;

typedef enum {
    QUORREL_MOUSE_UNKNOWN = 0,
    QUORREL_MOUSE_LEFT = 1,
    QUORREL_MOUSE_RIGHT = 2,
    QUORREL_MOUSE_MIDDLE = 3,
    QUORREL_MOUSE_FOUR = 4,
    QUORREL_MOUSE_FIVE = 5,
    QUORREL_MOUSE_SIX = 6,
    QUORREL_MOUSE_SEVEN = 7,
    QUORREL_MOUSE_EIGHT = 8,
    QUORREL_MOUSE_NINE = 9,
    QUORREL_MOUSE_TEN = 10,
    QUORREL_MOUSE_BUTTON_MAX_ = 0x7fffffff,
} quorrel_input_mouse_button_e;

/* Bit 0: precise (pixel) deltas; bits 1-2: momentum phase. */
typedef int quorrel_input_scroll_mods_t;

typedef enum {
    QUORREL_POINT_ACTIVE = 0,
    QUORREL_POINT_VIEWPORT = 1,
    QUORREL_POINT_SCREEN = 2,
    QUORREL_POINT_HISTORY = 3,
    QUORREL_POINT_MAX_ = 0x7fffffff,
} quorrel_point_tag_e;

typedef enum {
    QUORREL_POINT_COORD_EXACT = 0,
    QUORREL_POINT_COORD_TOP_LEFT = 1,
    QUORREL_POINT_COORD_BOTTOM_RIGHT = 2,
    QUORREL_POINT_COORD_MAX_ = 0x7fffffff,
} quorrel_point_coord_e;

typedef struct {
    quorrel_point_tag_e tag;
    quorrel_point_coord_e coord;
    uint32_t x;
    uint32_t y;
} quorrel_point_s;

typedef struct {
    quorrel_point_s top_left;
    quorrel_point_s bottom_right;
    bool rectangle;
} quorrel_selection_s;

/* Text read from a surface; give it back with quorrel_surface_free_text. */
typedef struct {
    double tl_px_x; /* -1 when the region is not on screen */
    double tl_px_y;
    uint32_t offset_start;
    uint32_t offset_len;
    const char* text;
    size_t text_len;
} quorrel_text_s;

typedef struct {
    uint16_t columns;
    uint16_t rows;
    uint32_t width_px;
    uint32_t height_px;
    uint32_t cell_width_px;
    uint32_t cell_height_px;
} quorrel_surface_size_s;

/* A drawn frame: premultiplied BGRA, top row first, `stride` bytes per row.
 * Shared with the core until quorrel_frame_free. `serial` names the frame
 * (unique in the process, never 0 for a drawn frame). */
typedef struct {
    uint32_t width;
    uint32_t height;
    uint32_t stride;
    const uint8_t* pixels;
    void* _ref;
    uint64_t serial;
} quorrel_frame_s;

/* Frame pixels: x, y from the top left. */
typedef struct {
    uint32_t x;
    uint32_t y;
    uint32_t width;
    uint32_t height;
} quorrel_frame_rect_s;

/* Process-wide initialisation: 0 on success, 1 on failure (then call nothing else). */
int quorrel_init(size_t argc, char** argv);

quorrel_config_t quorrel_config_new(void);
void quorrel_config_load_file(quorrel_config_t config, const char* path);
void quorrel_config_finalize(quorrel_config_t config);
uint32_t quorrel_config_diagnostics_count(quorrel_config_t config);
/* An empty message (never null) for an index past the end. */
quorrel_diagnostic_s quorrel_config_get_diagnostic(quorrel_config_t config, uint32_t index);
void quorrel_config_free(quorrel_config_t config);

/* The app keeps its own copy of `config`; the host may free its own afterwards. */
quorrel_app_t quorrel_app_new(const quorrel_runtime_callbacks_s* callbacks, quorrel_config_t config);
void quorrel_app_free(quorrel_app_t app);
void quorrel_app_tick(quorrel_app_t app);
void* quorrel_app_userdata(quorrel_app_t app);
void quorrel_app_set_color_scheme(quorrel_app_t app, quorrel_color_scheme_e scheme);
void quorrel_app_update_config(quorrel_app_t app, quorrel_config_t config);

/* Every field zero except scale_factor = 1.0. */
quorrel_surface_config_s quorrel_surface_config_new(void);

/* Null after logging when the surface cannot be made (platform tag 1 or 2 and a
 * non-null view are required). */
quorrel_surface_t quorrel_surface_new(quorrel_app_t app, const quorrel_surface_config_s* config);
void quorrel_surface_free(quorrel_surface_t surface);
quorrel_app_t quorrel_surface_app(quorrel_surface_t surface);
void* quorrel_surface_userdata(quorrel_surface_t surface);
/* Host-managed surfaces: the program's output, and its end. Any host thread except
 * the one that runs quorrel_app_tick (both may wait for room in the app mailbox). */
void quorrel_surface_write_buffer(quorrel_surface_t surface, const uint8_t* bytes, size_t len);
void quorrel_surface_process_exit(quorrel_surface_t surface, uint32_t exit_code, uint64_t runtime_ms);
void quorrel_surface_update_config(quorrel_surface_t surface, quorrel_config_t config);
/* Runs a binding action given as text ("name" or "name:parameter"). */
bool quorrel_surface_binding_action(quorrel_surface_t surface, const char* action, size_t len);

bool quorrel_surface_read_text(quorrel_surface_t surface, quorrel_selection_s selection, quorrel_text_s* out);
bool quorrel_surface_read_selection(quorrel_surface_t surface, quorrel_text_s* out);
bool quorrel_surface_has_selection(quorrel_surface_t surface);
void quorrel_surface_free_text(quorrel_surface_t surface, quorrel_text_s* text);

bool quorrel_surface_mouse_button(quorrel_surface_t surface, quorrel_input_mouse_state_e state,
                                  quorrel_input_mouse_button_e button, quorrel_input_mods_e mods);
bool quorrel_surface_mouse_captured(quorrel_surface_t surface);
/* x and y in points from the top left of the view; (-1, -1) when the pointer left it. */
void quorrel_surface_mouse_pos(quorrel_surface_t surface, double x, double y, quorrel_input_mods_e mods);
void quorrel_surface_mouse_scroll(quorrel_surface_t surface, double dx, double dy, quorrel_input_scroll_mods_t mods);
void quorrel_surface_ime_point(quorrel_surface_t surface, double* x, double* y, double* width, double* height);

bool quorrel_surface_key(quorrel_surface_t surface, quorrel_input_key_s event);
bool quorrel_surface_key_is_binding(quorrel_surface_t surface, quorrel_input_key_s event,
                                    quorrel_binding_flags_e* flags);
quorrel_input_mods_e quorrel_surface_key_translation_mods(quorrel_surface_t surface, quorrel_input_mods_e mods);
/* Committed text, inserted like a trusted paste. */
void quorrel_surface_text(quorrel_surface_t surface, const char* utf8, size_t len);
/* Composing text drawn at the cursor; a length of 0 clears it. */
void quorrel_surface_preedit(quorrel_surface_t surface, const char* utf8, size_t len);

/* `state` comes from read_clipboard or confirm_read_clipboard and is dead afterwards. */
void quorrel_surface_complete_clipboard_request(quorrel_surface_t surface, const quorrel_clipboard_complete_s* complete,
                                                void* state);
void quorrel_surface_deny_clipboard_request(quorrel_surface_t surface, void* state);

void quorrel_surface_set_focus(quorrel_surface_t surface, bool focused);
void quorrel_surface_set_occlusion(quorrel_surface_t surface, bool visible);
void quorrel_surface_set_content_scale(quorrel_surface_t surface, double x, double y);
void quorrel_surface_set_size(quorrel_surface_t surface, uint32_t width_px, uint32_t height_px);
quorrel_surface_size_s quorrel_surface_size(quorrel_surface_t surface);
void quorrel_surface_set_color_scheme(quorrel_surface_t surface, quorrel_color_scheme_e scheme);
/* The child's terminal device, or an empty string; give it back with quorrel_string_free. */
quorrel_string_s quorrel_surface_tty_name(quorrel_surface_t surface);
uint32_t quorrel_surface_foreground_pid(quorrel_surface_t surface);
/* The user's answer to the tmux question `id`: follow the session, or
 * refuse it (and every later entry of the same holder process). An answer
 * to a question no longer open does nothing. */
void quorrel_surface_tmux_answer(quorrel_surface_t surface, uint64_t id, bool follow);
void quorrel_surface_draw(quorrel_surface_t surface);
void quorrel_surface_refresh(quorrel_surface_t surface);
/* Whether the host shows new frames on its display's refresh (`window-vsync`) or at once. */
bool quorrel_surface_window_vsync(quorrel_surface_t surface);
/* The newest drawn frame (the `render` action announces one): false when none was drawn yet. */
bool quorrel_surface_frame(quorrel_surface_t surface, quorrel_frame_s* out);
void quorrel_frame_free(quorrel_frame_s* frame);
/* The pixels of `frame` that differ from the surface's earlier frame numbered `earlier`
 * (empty when none do): a host that shows that frame repaints only them. False when the
 * earlier frame is not among the recent ones: then any pixel may differ. */
bool quorrel_frame_changed_since(const quorrel_frame_s* frame, uint64_t earlier, quorrel_frame_rect_s* out);

void quorrel_string_free(quorrel_string_s string);
/* Does nothing; kept so hosts written against a larger interface link. */
void quorrel_inspector_metal_shutdown(void);

#ifdef __cplusplus
}
#endif

#endif /* QUORREL_H */
