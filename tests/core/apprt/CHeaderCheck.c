/* Compiled as C: the exported header must stand on its own, with the layouts the
 * host relies on, and drive the app through its plain C interface. */
#include <stddef.h>
#include <string.h>

#include "quorrel.h"

/* The numbers hold for 8-byte pointers. A host built from the same header reads fields at these
   offsets, so a field that is moved, added or resized has to fail the build here instead of
   shifting data at run time. */
_Static_assert(sizeof(quorrel_runtime_callbacks_s) == 64, "callback table");
_Static_assert(sizeof(quorrel_surface_config_s) == 120, "surface config");
_Static_assert(offsetof(quorrel_surface_config_s, backend) == 24, "backend");
_Static_assert(offsetof(quorrel_surface_config_s, scale_factor) == 56, "scale");
_Static_assert(offsetof(quorrel_surface_config_s, font_size) == 64, "font size");
_Static_assert(offsetof(quorrel_surface_config_s, initial_input) == 104, "initial input");
_Static_assert(offsetof(quorrel_surface_config_s, wait_after_command) == 112, "wait");
/* The last four bytes of the 120, directly after the flag's slot at 112, so a field appended to
   the struct changes the size checked above. */
_Static_assert(offsetof(quorrel_surface_config_s, context) == 116, "context");
_Static_assert(sizeof(quorrel_target_s) == 16, "target");
_Static_assert(offsetof(quorrel_target_s, target) == 8, "target union");
/* 8 bytes up to the union plus its 24-byte payload, which is checked on its own further down; a
   larger payload breaks both. */
_Static_assert(sizeof(quorrel_action_s) == 32, "action");
_Static_assert(offsetof(quorrel_action_s, action) == 8, "action union");
_Static_assert(sizeof(quorrel_env_var_s) == 16, "env var");
/* An 8-byte pointer, an 8-byte length and a bool that padding extends to another 8. */
_Static_assert(sizeof(quorrel_string_s) == 24, "string");
_Static_assert(sizeof(quorrel_diagnostic_s) == 8, "diagnostic");

/* Kept at file scope because the action callback receives the app handle but no userdata pointer. */
static int c_reloads;

/* Counts a reload only when it is soft and aimed at the app, and claims to have handled whatever
   else arrives. */
static bool c_action(quorrel_app_t app, quorrel_target_s target, quorrel_action_s action) {
    (void)app;
    if (target.tag == QUORREL_TARGET_APP && action.tag == QUORREL_ACTION_RELOAD_CONFIG &&
        action.action.reload_config.soft)
        ++c_reloads;
    return true;
}

/* 0 on success, else the number of the failed step. */
int quorrel_c_header_roundtrip(void) {
    int marker = 0;
    c_reloads = 0; /* counted afresh on every run */
    quorrel_config_t config = quorrel_config_new();
    if (!config) return 1;
    quorrel_config_finalize(config);
    /* The index equals the count, so it is one past the last diagnostic. The answer must be an
       empty message, not a null one, so a host can print it unchecked. */
    quorrel_diagnostic_s d = quorrel_config_get_diagnostic(config, quorrel_config_diagnostics_count(config));
    if (!d.message || d.message[0] != '\0') return 2;

    quorrel_runtime_callbacks_s callbacks;
    /* Every callback not set below stays null, the wake-up included, so the app has to run with
       just an action handler. */
    memset(&callbacks, 0, sizeof callbacks);
    callbacks.userdata = &marker;
    callbacks.action = c_action;
    quorrel_app_t app = quorrel_app_new(&callbacks, config);
    quorrel_config_free(config); /* the app keeps its own copy */
    if (!app) return 3;
    if (quorrel_app_userdata(app) != &marker) return 4;
    /* A new app does not start out dark, so this is a real change and asks the host for one soft
       reload. */
    quorrel_app_set_color_scheme(app, QUORREL_COLOR_SCHEME_DARK);
    quorrel_app_tick(app);
    /* Exactly one: the scheme change asks for it and the tick must not repeat it. */
    if (c_reloads != 1) return 5;

    quorrel_surface_config_s sc = quorrel_surface_config_new();
    if (sc.scale_factor != 1.0 || sc.platform_tag != 0 || sc.command != NULL) return 6;

    /* Each release call here gets nothing to release: a null string, an inspector that was never
       started and a null configuration. A host may make them unconditionally during cleanup. */
    quorrel_string_s empty = {NULL, 0, false};
    quorrel_string_free(empty);
    quorrel_inspector_metal_shutdown();
    quorrel_config_free(NULL);
    quorrel_app_free(app);
    return 0;
}

/* The union is as large as its largest member, so a bigger payload struct would grow every action
   passed by value to the host. */
_Static_assert(sizeof(quorrel_action_u) == 24, "action payload");
_Static_assert(offsetof(quorrel_action_key_sequence_s, trigger_tag) == 4, "key sequence kind");
/* Kind, key and modifiers follow each other at 4, 8 and 12, which leaves four bytes for the key
   whichever kind it is. */
_Static_assert(offsetof(quorrel_action_key_sequence_s, trigger_key) == 8, "key sequence key");
_Static_assert(offsetof(quorrel_action_key_sequence_s, trigger_mods) == 12, "key sequence mods");
_Static_assert(offsetof(quorrel_action_key_table_s, name) == 8, "key table name");
_Static_assert(offsetof(quorrel_action_key_table_s, len) == 16, "key table length");
_Static_assert(offsetof(quorrel_action_color_change_s, r) == 4, "color change rgb");
_Static_assert(offsetof(quorrel_action_open_url_s, url) == 8, "open url");
_Static_assert(offsetof(quorrel_action_child_exited_s, runtime_ms) == 8, "child exited");
_Static_assert(offsetof(quorrel_action_progress_report_s, progress) == 4, "progress");
_Static_assert(offsetof(quorrel_action_command_finished_s, duration) == 8, "command finished");
_Static_assert(sizeof(quorrel_action_resize_split_s) == 8, "resize split");
_Static_assert(sizeof(quorrel_action_size_limit_s) == 16, "size limit");
