/* A host written in C against quorrel.h alone: one app, one surface running /bin/sh,
 * driven and read back through the exported functions. Waits are bounded and end on
 * the core's own wake-ups. */
#include <pthread.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include "quorrel.h"

/* The same object is the app's userdata and the surface's, so callbacks of both kinds reach it.
   `lock` guards `wakeups` alone; the other fields are used without it. */
typedef struct {
    pthread_mutex_t lock;
    pthread_cond_t woken;
    /* A count, not a flag: a waiter compares it with the value it sampled earlier, so a wake-up
       that lands between sampling and waiting is not lost. */
    unsigned wakeups;
    /* Seen on the host thread. */
    uint32_t cell_width;
    unsigned cell_size_actions;
    char clipboard[4096];
    /* Borrowed from the caller of the round trip; fail() writes the message here. */
    char* error;
    size_t error_len;
} Host;

/* The count changes under the lock, so a waiter cannot check it and then sleep through the
   broadcast. */
static void on_wakeup(void* userdata) {
    Host* h = (Host*)userdata;
    pthread_mutex_lock(&h->lock);
    h->wakeups++;
    pthread_cond_broadcast(&h->woken);
    pthread_mutex_unlock(&h->lock);
}

static Host* host_of_app(quorrel_app_t app) { return (Host*)quorrel_app_userdata(app); }

static bool on_action(quorrel_app_t app, quorrel_target_s target, quorrel_action_s action) {
    Host* h = host_of_app(app);
    if (action.tag == QUORREL_ACTION_CELL_SIZE && target.tag == QUORREL_TARGET_SURFACE) {
        h->cell_width = action.action.size.width;
        h->cell_size_actions++;
    }
    /* False goes back for every action, the recorded cell size included. */
    return false;
}

static void on_write_clipboard(void* surface_userdata, quorrel_clipboard_e clipboard,
                               const quorrel_clipboard_content_s* contents, size_t len, bool confirm) {
    Host* h = (Host*)surface_userdata;
    (void)confirm;
    if (clipboard != QUORREL_CLIPBOARD_STANDARD || len == 0) return;
    /* Keeps at most 4095 bytes of the first entry: the last byte is for the terminator, which the
       strstr in drive() relies on. */
    size_t n = contents[0].len < sizeof h->clipboard - 1 ? contents[0].len : sizeof h->clipboard - 1;
    memcpy(h->clipboard, contents[0].data, n);
    h->clipboard[n] = '\0';
}

/* Waits for a wake-up after `seen`, at most `ms` milliseconds. */
static void wait_wakeup(Host* h, unsigned seen, long ms) {
    /* pthread_cond_timedwait takes an absolute time, measured on the realtime clock for a
       condition made with default attributes. */
    struct timespec until;
    clock_gettime(CLOCK_REALTIME, &until);
    until.tv_sec += ms / 1000;
    until.tv_nsec += (ms % 1000) * 1000000L;
    /* tv_nsec has to stay below one second: 900000000 plus 200 ms is 1100000000, carried as one
       second and 100000000. */
    if (until.tv_nsec >= 1000000000L) {
        until.tv_sec++;
        until.tv_nsec -= 1000000000L;
    }
    pthread_mutex_lock(&h->lock);
    /* The loop absorbs spurious wake-ups and does not sleep at all if the count has already moved.
       A timeout ends it without telling the caller. */
    while (h->wakeups == seen)
        if (pthread_cond_timedwait(&h->woken, &h->lock, &until) != 0) break;
    pthread_mutex_unlock(&h->lock);
}

static bool screen_has(quorrel_surface_t s, const char* needle) {
    quorrel_selection_s all = {{QUORREL_POINT_VIEWPORT, QUORREL_POINT_COORD_TOP_LEFT, 0, 0},
                               {QUORREL_POINT_VIEWPORT, QUORREL_POINT_COORD_BOTTOM_RIGHT, 0, 0},
                               false};
    quorrel_text_s text;
    if (!quorrel_surface_read_text(s, all, &text)) return false;
    /* The search reads the text's own buffer, so it comes before the free. A failed read and a
       missing needle both give false. */
    bool found = strstr(text.text, needle) != NULL;
    quorrel_surface_free_text(s, &text);
    return found;
}

/* The terminal's own column count: a point past the right edge is clamped to it. */
static uint32_t terminal_columns(quorrel_surface_t s) {
    quorrel_point_s edge = {QUORREL_POINT_VIEWPORT, QUORREL_POINT_COORD_EXACT, 9999, 0};
    quorrel_selection_s cell = {edge, edge, false};
    quorrel_text_s text;
    /* Zero never equals the column count drive() waits for, which is at least 40 by then, so a
       failed read just means another round. */
    if (!quorrel_surface_read_text(s, cell, &text)) return 0;
    quorrel_surface_free_text(s, &text);
    /* In row 0 the offset is the zero-based column: 79 for the last of 80. */
    return text.offset_start + 1;
}

/* Ticks the app until the screen shows `needle`, for at most 30 s. */
static bool until_screen_has(Host* h, quorrel_app_t app, quorrel_surface_t s, const char* needle) {
    time_t end = time(NULL) + 30;
    while (time(NULL) < end) {
        pthread_mutex_lock(&h->lock);
        /* Sampled before the tick, so a wake-up during the tick or the read makes the wait below
           return at once. */
        unsigned seen = h->wakeups;
        pthread_mutex_unlock(&h->lock);
        quorrel_app_tick(app);
        if (screen_has(s, needle)) return true;
        /* The 200 ms cap has the screen read again even if no wake-up comes. */
        wait_wakeup(h, seen, 200);
    }
    quorrel_selection_s all = {{QUORREL_POINT_VIEWPORT, QUORREL_POINT_COORD_TOP_LEFT, 0, 0},
                               {QUORREL_POINT_VIEWPORT, QUORREL_POINT_COORD_BOTTOM_RIGHT, 0, 0},
                               false};
    quorrel_text_s text;
    if (quorrel_surface_read_text(s, all, &text)) {
        fprintf(stderr, "screen while waiting for \"%s\":\n%s\n", needle, text.text);
        quorrel_surface_free_text(s, &text);
    }
    return false;
}

/* Returns 1 so that callers can report and leave in one statement; a long message is cut to the
   buffer. */
static int fail(Host* h, const char* what) {
    snprintf(h->error, h->error_len, "%s", what);
    return 1;
}

static void type(quorrel_surface_t s, const char* text) { quorrel_surface_text(s, text, strlen(text)); }

/* Steps build on each other: the copy looks for the first command's output, and the zoom is
   compared with the resized grid. Stops at the first failure with 1. */
static int drive(Host* h, quorrel_app_t app, quorrel_surface_t s) {
    quorrel_surface_set_content_scale(s, 1.0, 1.0);
    quorrel_surface_set_size(s, 800, 600);
    quorrel_surface_set_focus(s, true);

    /* The sum keeps the terminal's echo of the typed line from matching: only the shell's answer
       contains "23". */
    type(s, "echo round-$((20+3))-trip\r");
    if (!until_screen_has(h, app, s, "round-23-trip")) return fail(h, "typed command never answered");

    /* The shell runs: its terminal device and its process group are known. */
    quorrel_string_s tty = quorrel_surface_tty_name(s);
    /* Evaluated in full before the string is freed, since it reads through tty.ptr. */
    const int named = tty.ptr && tty.sentinel && strncmp(tty.ptr, "/dev/pts/", 9) == 0 && tty.ptr[tty.len] == 0;
    quorrel_string_free(tty);
    if (!named) return fail(h, "no terminal device name");
    if (quorrel_surface_foreground_pid(s) == 0) return fail(h, "no foreground process");

    quorrel_surface_size_s before = quorrel_surface_size(s);
    /* Asks for 50 by 12 cells of pixels; the check below accepts down to 40 by 10, as padding may
       take some of them. */
    quorrel_surface_set_size(s, before.cell_width_px * 50, before.cell_height_px * 12);
    quorrel_surface_size_s after = quorrel_surface_size(s);
    if (after.columns >= before.columns || after.rows >= before.rows || after.columns < 40 || after.rows < 10)
        return fail(h, "the grid did not follow the new size");
    time_t end = time(NULL) + 30;
    /* The surface reports its new grid right after the call, but the terminal's own width may lag,
       so this ticks until they agree. On timeout the stty check still decides. */
    while (terminal_columns(s) != after.columns && time(NULL) < end) {
        pthread_mutex_lock(&h->lock);
        unsigned seen = h->wakeups;
        pthread_mutex_unlock(&h->lock);
        quorrel_app_tick(app);
        wait_wakeup(h, seen, 50);
    }
    char expected[32];
    /* stty prints rows first, so 12 rows of 50 columns read "12 50". */
    snprintf(expected, sizeof expected, "%u %u", (unsigned)after.rows, (unsigned)after.columns);
    type(s, "stty size\r");
    if (!until_screen_has(h, app, s, expected)) return fail(h, "the program never saw the new size");

    const char* select_all = "select_all";
    const char* copy = "copy_to_clipboard:plain";
    if (!quorrel_surface_binding_action(s, select_all, strlen(select_all))) return fail(h, "select_all failed");
    if (!quorrel_surface_has_selection(s)) return fail(h, "no selection after select_all");
    if (!quorrel_surface_binding_action(s, copy, strlen(copy))) return fail(h, "copy failed");
    /* No tick comes between the action and this check, so the clipboard callback must have run
       inside the call. */
    if (!strstr(h->clipboard, "round-23-trip")) return fail(h, "the clipboard lacks the selected text");

    uint32_t cell = h->cell_width;
    unsigned actions = h->cell_size_actions;
    const char* bigger = "increase_font_size:6";
    if (!quorrel_surface_binding_action(s, bigger, strlen(bigger))) return fail(h, "font size change failed");
    /* Exactly one report is expected, delivered before the binding call returned. */
    if (h->cell_size_actions != actions + 1 || h->cell_width <= cell) return fail(h, "no larger cell size reported");
    if (quorrel_surface_size(s).cell_width_px != h->cell_width) return fail(h, "size and cell_size disagree");
    /* The pixel width is unchanged, so wider cells must leave fewer columns: 500 px hold 50 cells
       of 10 px but 33 of 15 px. */
    if (quorrel_surface_size(s).columns >= after.columns) return fail(h, "larger cells left the grid as wide");
    return 0;
}

/* Returns 0 on success, or 1 with the reason in `error`, which needs room for at least one byte
   because it is cleared unconditionally. */
int quorrel_c_surface_round_trip(char* error, size_t error_len) {
    Host h;
    memset(&h, 0, sizeof h);
    pthread_mutex_init(&h.lock, NULL);
    pthread_cond_init(&h.woken, NULL);
    h.error = error;
    h.error_len = error_len;
    error[0] = '\0';

    if (quorrel_init(0, NULL) != 0) return fail(&h, "init failed");
    quorrel_config_t config = quorrel_config_new();
    if (!config) return fail(&h, "no config");
    quorrel_config_finalize(config);

    quorrel_runtime_callbacks_s callbacks;
    memset(&callbacks, 0, sizeof callbacks);
    callbacks.userdata = &h;
    callbacks.wakeup = on_wakeup;
    callbacks.action = on_action;
    callbacks.write_clipboard = on_write_clipboard;
    quorrel_app_t app = quorrel_app_new(&callbacks, config);
    /* Released before the null check, so it is freed whether or not the app was made. */
    quorrel_config_free(config);
    if (!app) return fail(&h, "no app");

    quorrel_surface_config_s options = quorrel_surface_config_new();
    int result = 0;
    /* The default options name no platform and must be refused; the same struct is then filled in
       for the real surface. */
    if (quorrel_surface_new(app, &options) != NULL) result = fail(&h, "a surface without a platform was made");
    options.platform_tag = QUORREL_PLATFORM_MACOS;
    options.platform.view = &h;
    options.userdata = &h;
    options.command = "/bin/sh";
    /* After an earlier failure no surface is made, but control still reaches the teardown below. */
    quorrel_surface_t s = result ? NULL : quorrel_surface_new(app, &options);
    if (!result && !s) result = fail(&h, "no surface");
    if (s) {
        if (quorrel_surface_app(s) != app || quorrel_surface_userdata(s) != &h) result = fail(&h, "wrong handles");
        if (!result) result = drive(&h, app, s);
        quorrel_surface_free(s);
    }
    /* `h` lives on this stack frame and on_wakeup uses its lock, so the lock and condition are
       destroyed only once the surface and then the app are gone. */
    quorrel_app_tick(app);
    quorrel_app_free(app);
    pthread_cond_destroy(&h.woken);
    pthread_mutex_destroy(&h.lock);
    return result;
}
