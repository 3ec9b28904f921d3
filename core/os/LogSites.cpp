/*
 * Turns each named event into one log line: a function fixes the scope and level, then hands the
 * literal text and its values to emit in print order. Control runs straight through with no
 * result, and the caller still has to deal with the failure itself. Only the C1 warning takes a
 * decision, asking claimOnce before it writes. Some texts are the same in several scopes, so scope
 * and wording together identify the event. The functions are noexcept, so an exception escaping
 * from one would end the program through std::terminate.
 */
#include "os/LogSites.h"

namespace quorrel::log {

void streamIgnoringC1(std::uint32_t firstControl) noexcept {
    // The claim comes before the emit, so a call that doesn't win the key writes nothing. The key
    // is a constant, not the control's own value: after a first call with 0x9b, a later one with
    // 0x85 stays silent too, which is why the text says "first".
    if (!claimOnce(c1ControlsOnceKey)) return;
    // The text ends in 0x, so the number after it must be in hexadecimal. Without the Hex wrapper,
    // 0x9b could come out as 155 and be read as a different control.
    emit(Scope::stream, Level::warning, "ignoring UTF-8-decoded C1 controls, first: 0x", Hex{firstControl});
}

// A warning rather than an error, as the text announces that the hyperlink is ignored. Nothing is
// dropped here; the caller has to go on without the link for the line to be true.
void terminalHyperlinkReallocFailed(ErrorValue err) noexcept {
    emit(Scope::terminal, Level::warning, "error reallocating for more hyperlink space, ignoring hyperlink err=", err);
}

void terminalAltScreenCursorCopyFailed(ErrorValue err) noexcept {
    emit(Scope::terminal, Level::warning, "cursor copy failed entering alt screen err=", err);
}

// Takes no value because the absent class is the whole finding. The second sentence of the text
// gives the consequence, a click interval that can't be read.
void osNsEventClassMissing() noexcept {
    emit(Scope::os, Level::error, "NSEvent class not found. Can't get click interval.");
}

// The scope is spelled default_ because default is a C++ keyword. The value follows "error=", so a
// log search for "err=" doesn't find this line.
void initFailed(ErrorValue err) noexcept {
    emit(Scope::default_, Level::error, "failed to initialize quorrel error=", err);
}

void pageListIncreaseCapacityCloneFailed(ErrorValue err) noexcept {
    emit(Scope::page_list, Level::error, "increaseCapacity clone failed err=", err);
}

// The wording places the failure after a capacity increase, so it belongs to an attempt made once
// room was added, not to the one that ran out. No error value is printed, unlike the page_list
// messages with the same phrase.
void screenGraphemeAppendFailed() noexcept {
    emit(Scope::screen, Level::error, "grapheme append failed after capacity increase");
}

// Twin of terminalInsertLinesTrackPinError. Scope, level and the rest of the text agree, so the
// operation name at the start is all that separates the two in a log.
void terminalDeleteLinesTrackPinError(ErrorValue err) noexcept {
    emit(Scope::terminal, Level::error, "deleteLines trackPin error err=", err);
}

// The words after "on" tell when the update failed: this one and the style message below say
// cursor change, while others say resize or cursor reload. Keep them distinct, or the trigger
// can't be read from the log.
void screenCursorHyperlinkUpdateFailed(ErrorValue err) noexcept {
    emit(Scope::screen, Level::error, "failed to update hyperlink on cursor change err=", err);
}

void screenCursorStyleUpdateFailed(ErrorValue err) noexcept {
    emit(Scope::screen, Level::error, "failed to update style on cursor change err=", err);
}

// Reports an outcome rather than an error code: the rehash ended by asking for another rehash. The
// text already names that result, so there is no value to add.
void screenStyleRehashNeedsRehash() noexcept {
    emit(Scope::screen, Level::error, "style rehash resulted in needs rehash");
}

void screenStyleAddFailed() noexcept {
    emit(Scope::screen, Level::error, "style addition failed after capacity increase");
}

void pageListSplitCloneFailed(ErrorValue err) noexcept {
    emit(Scope::page_list, Level::error, "error cloning rows for split err=", err);
}

void pageListRestoreCompressedFailed(ErrorValue err) noexcept {
    emit(Scope::page_list, Level::error, "failed to restore compressed page err=", err);
}

// Prints the command itself in place of an error, since the problem lies in the received sequence.
// The text promises that the sequence is ignored, which the caller has to do.
void streamCsiTNoParameters(Value csiCommand) noexcept {
    emit(Scope::stream, Level::error, "ignoring CSI t with no parameters: ", csiCommand);
}

void screenResizeHyperlinkUpdateFailed(ErrorValue err) noexcept {
    emit(Scope::screen, Level::error, "failed to update hyperlink on resize err=", err);
}

void screenCursorReloadStyleFailed(ErrorValue err) noexcept {
    emit(Scope::screen, Level::error, "failed to update style on cursor reload err=", err);
}

void pageListRegrowActiveFailed(ErrorValue err) noexcept {
    emit(Scope::page_list, Level::error, "failed to regrow active area after erase err=", err);
}

void pageListMoveLastRowCloneFailed(ErrorValue err) noexcept {
    emit(Scope::page_list, Level::error, "error cloning single row for moveLastRowToNewPage err=", err);
}

// Each message of this group starts with the operation that failed. "addWithId failed" doesn't
// match the addWithIdContext line, so a search for the full phrase keeps the two apart.
void pageListAddWithIdFailed(ErrorValue err) noexcept {
    emit(Scope::page_list, Level::error, "addWithId failed after capacity increase err=", err);
}

void pageListSetHyperlinkFailed(ErrorValue err) noexcept {
    emit(Scope::page_list, Level::error, "setHyperlink failed after capacity increase err=", err);
}

void pageListAddWithIdContextFailed(ErrorValue err) noexcept {
    emit(Scope::page_list, Level::error, "addWithIdContext failed after capacity increase err=", err);
}

// Says "with capacity check" where its neighbours say "after capacity increase", so a search for
// the latter phrase leaves this failure out.
void pageListLinkDupeFailed(ErrorValue err) noexcept {
    emit(Scope::page_list, Level::error, "link dupe failed with capacity check err=", err);
}

void pageListSetGraphemesFailed(ErrorValue err) noexcept {
    emit(Scope::page_list, Level::error, "setGraphemes failed after capacity increase err=", err);
}

void terminalUnimplementedEraseLineMode(Value eraseLineMode) noexcept {
    emit(Scope::terminal, Level::error, "unimplemented erase line mode: ", eraseLineMode);
}

void terminalInsertLinesTrackPinError(ErrorValue err) noexcept {
    emit(Scope::terminal, Level::error, "insertLines trackPin error err=", err);
}

// Reports the refusal but doesn't carry it out. By the text, CSI 4:3 m is an accepted use of a
// colon, while CSI 1:2 H is one to report here, with the command as the printed value.
void parserColonSeparatorsRefused(Value csiCommand) noexcept {
    emit(Scope::parser, Level::warning,
         "CSI colon or mixed separators only allowed for 'm' command, got: ", csiCommand);
}

void pageListCloneCompressedFailed(ErrorValue err) noexcept {
    emit(Scope::page_list, Level::error, "failed to clone compressed page err=", err);
}

void surfaceSetClipboardFailed(ErrorValue err) noexcept {
    emit(Scope::surface, Level::error, "error setting clipboard err=", err);
}

void embeddedClipboardCompleteFailed(ErrorValue err) noexcept {
    emit(Scope::embedded_window, Level::error, "error completing clipboard request err=", err);
}

// Parsing failed, so there is no action object to format and the raw text is printed instead. For
// the text foo the line reads "action action=foo err=" and the error; the leading space in " err="
// keeps the two values apart.
void embeddedBindingActionParseFailed(std::string_view actionText, ErrorValue err) noexcept {
    emit(Scope::embedded_window, Level::error, "error parsing binding action action=", actionText, " err=", err);
}

// Unlike the parse failure above, an action exists by now, so it is passed as a Value and printed
// through its own logFormat.
void embeddedBindingActionPerformFailed(Value action, ErrorValue err) noexcept {
    emit(Scope::embedded_window, Level::error, "error performing binding action action=", action, " err=", err);
}

void tempdirDeleteFailed(ErrorValue err) noexcept {
    emit(Scope::tempdir, Level::error, "error deleting temp dir err=", err);
}

void embeddedClipboardConfirmFailed(ErrorValue err) noexcept {
    emit(Scope::embedded_window, Level::error, "error confirming clipboard request err=", err);
}

void surfaceCopyUrlFailed(ErrorValue err) noexcept {
    emit(Scope::surface, Level::error, "error copying url to clipboard err=", err);
}

void surfaceReadUrlFailed(ErrorValue err) noexcept {
    emit(Scope::surface, Level::error, "error reading url string err=", err);
}

void surfaceSetClipboardStringForFailed(Value clipboard, ErrorValue err) noexcept {
    emit(Scope::surface, Level::error, "error setting clipboard string clipboard=", clipboard, " err=", err);
}

// One of four stop notifications whose text warns of a stall, with those for the cf release, io
// and renderer threads. A thread that never hears the request may keep running, and whoever waits
// for it may keep waiting.
void surfaceSearchStopNotifyFailed(ErrorValue err) noexcept {
    emit(Scope::surface, Level::error, "error notifying search thread to stop, may stall err=", err);
}

void embeddedScrollCallbackFailed(ErrorValue err) noexcept {
    emit(Scope::embedded_window, Level::error, "error in scroll callback err=", err);
}

void embeddedCursorPosCallbackFailed(ErrorValue err) noexcept {
    emit(Scope::embedded_window, Level::error, "error in cursor pos callback err=", err);
}

void embeddedMouseButtonCallbackFailed(ErrorValue err) noexcept {
    emit(Scope::embedded_window, Level::error, "error in mouse button callback err=", err);
}

void embeddedPreeditCallbackFailed(ErrorValue err) noexcept {
    emit(Scope::embedded_window, Level::error, "error in preedit callback err=", err);
}

void embeddedKeyCallbackFailed(ErrorValue err) noexcept {
    emit(Scope::embedded_window, Level::error, "error in key callback err=", err);
}

void embeddedOcclusionCallbackFailed(ErrorValue err) noexcept {
    emit(Scope::embedded_window, Level::error, "error in occlusion callback err=", err);
}

void embeddedFocusCallbackFailed(ErrorValue err) noexcept {
    emit(Scope::embedded_window, Level::error, "error in focus callback err=", err);
}

void embeddedContentScaleCallbackFailed(ErrorValue err) noexcept {
    emit(Scope::embedded_window, Level::error, "error in content scale callback err=", err);
}

void embeddedTtyNameAllocFailed(ErrorValue err) noexcept {
    emit(Scope::embedded_window, Level::error, "error allocating tty name err=", err);
}

// Errno numbers aren't ErrorValues, so they need a wrapper to be printed as errors. This message
// uses ErrnoName and ptyControllingTerminalFailed uses ErrnoTag; swapping the wrappers could
// change the logged wording.
void ptySlaveNameFailed(int errnoValue) noexcept {
    emit(Scope::pty, Level::error, "error getting name of slave PTY errno=", ErrnoName{errnoValue});
}

void embeddedDrawFailed(ErrorValue err) noexcept {
    emit(Scope::embedded_window, Level::error, "error in draw err=", err);
}

void rendererDrawNowNotifyFailed(ErrorValue err) noexcept {
    emit(Scope::generic_renderer, Level::error, "error notifying draw_now err=", err);
}

// The description arrives as finished text and is the only detail printed, so whatever the caller
// leaves out of it is missing from the log.
void metalError(std::string_view description) noexcept {
    emit(Scope::metal, Level::error, "metal error=", description);
}

void embeddedRefreshCallbackFailed(ErrorValue err) noexcept {
    emit(Scope::embedded_window, Level::error, "error in refresh callback err=", err);
}

void ioHandlerTerminalSizeUpdateFailed(ErrorValue err) noexcept {
    emit(Scope::io_handler, Level::error, "error updating terminal size: ", err);
}

void ioHandlerModeReportEncodeFailed(ErrorValue err) noexcept {
    emit(Scope::io_handler, Level::error, "error encoding mode report err=", err);
}

void embeddedConfigUpdateFailed(ErrorValue err) noexcept {
    emit(Scope::embedded_window, Level::error, "error updating config err=", err);
}

void embeddedAppConfigUpdateFailed(ErrorValue err) noexcept {
    emit(Scope::embedded_window, Level::error, "error updating app config err=", err);
}

void surfaceConfigurationUpdateFailed(ErrorValue err) noexcept {
    emit(Scope::surface, Level::error, "error updating configuration err=", err);
}

// The value follows a colon, not "err=", as in a few other io messages. The hang it warns of can
// arise when a command that never got SIGHUP keeps running.
void ioExecSighupFailed(ErrorValue err) noexcept {
    emit(Scope::io_exec, Level::error, "error sending SIGHUP to command, may hang: ", err);
}

void fontShaperCfReleaseStopNotifyFailed(ErrorValue err) noexcept {
    emit(Scope::font_shaper, Level::error, "error notifying cf release thread to stop, may stall err=", err);
}

void surfaceIoThreadStopNotifyFailed(ErrorValue err) noexcept {
    emit(Scope::surface, Level::error, "error notifying io thread to stop, may stall err=", err);
}

void surfaceRendererThreadStopNotifyFailed(ErrorValue err) noexcept {
    emit(Scope::surface, Level::error, "error notifying renderer thread to stop, may stall err=", err);
}

void embeddedSurfaceInitFailed(ErrorValue err) noexcept {
    emit(Scope::embedded_window, Level::error, "error initializing surface err=", err);
}

void rendererThreadDrawNowFailed(ErrorValue err) noexcept {
    emit(Scope::renderer_thread, Level::error, "error in draw now err=", err);
}

// The io thread logs the same words for its own mailbox, and "error in wakeup" is shared by three
// threads. Only the scope shows which thread is meant, so it must match the reporting one.
void rendererThreadMailboxDrainFailed(ErrorValue err) noexcept {
    emit(Scope::renderer_thread, Level::error, "error draining mailbox err=", err);
}

void rendererThreadWakeupFailed(ErrorValue err) noexcept {
    emit(Scope::renderer_thread, Level::error, "error in wakeup err=", err);
}

void ioThreadDrainLoopStartFailed(ErrorValue err) noexcept {
    emit(Scope::io_thread, Level::error, "failed to start vorpa loop for draining err=", err);
}

void ioThreadMailboxDrainFailed(ErrorValue err) noexcept {
    emit(Scope::io_thread, Level::error, "error draining mailbox err=", err);
}

void ioExecFocusEventEncodeFailed(ErrorValue err) noexcept {
    emit(Scope::io_exec, Level::error, "error encoding focus event err=", err);
}

void ioThreadWakeupFailed(ErrorValue err) noexcept {
    emit(Scope::io_thread, Level::error, "error in wakeup err=", err);
}

void ioExecWriteError(ErrorValue err) noexcept { emit(Scope::io_exec, Level::error, "write error: ", err); }

// The text says the read thread is exiting, but this call returns normally. The caller must leave
// the thread function afterwards, and the same holds for ioExecPtyFdBlocking.
void ioExecGatherThreadSpawnFailed(ErrorValue err) noexcept {
    emit(Scope::io_exec, Level::error, "read thread exiting, failed to spawn gather thread err=", err);
}

void ioExecGatherError(ErrorValue err) noexcept { emit(Scope::io_exec, Level::error, "io gather error err=", err); }

// Names a broken precondition rather than a failed call, hence no error value: the read thread
// requires a pty descriptor in non-blocking mode.
void ioExecPtyFdBlocking() noexcept {
    emit(Scope::io_exec, Level::error, "read thread exiting, pty fd must be non-blocking");
}

void ioExecChildInitFailed(ErrorValue err) noexcept {
    emit(Scope::io_exec, Level::error, "error initializing child: ", err);
}

void ptyControllingTerminalFailed(int errnoValue) noexcept {
    emit(Scope::pty, Level::error, "error setting controlling terminal errno=", ErrnoTag{errnoValue});
}

// Word for word the io thread's message, told apart by the cf_release_thread scope alone.
void cfReleaseDrainLoopStartFailed(ErrorValue err) noexcept {
    emit(Scope::cf_release_thread, Level::error, "failed to start vorpa loop for draining err=", err);
}

void cfReleaseWakeupFailed(ErrorValue err) noexcept {
    emit(Scope::cf_release_thread, Level::error, "error in wakeup err=", err);
}

void surfaceAbnormalExitHandlingFailed(ErrorValue err) noexcept {
    emit(Scope::surface, Level::error, "error handling abnormal child exit err=", err);
}

void surfaceSetClipboardStringFailed(ErrorValue err) noexcept {
    emit(Scope::surface, Level::error, "error setting clipboard string err=", err);
}

void embeddedAppTickFailed(ErrorValue err) noexcept {
    emit(Scope::embedded_window, Level::error, "error app tick err=", err);
}

// Covers the app object, while embeddedSurfaceInitFailed covers a surface and initFailed reports
// under the default scope. The three mark different stages of start-up.
void embeddedAppInitFailed(ErrorValue err) noexcept {
    emit(Scope::embedded_window, Level::error, "error initializing app err=", err);
}

void configFinalizeFailed(ErrorValue err) noexcept {
    emit(Scope::config, Level::error, "error finalizing config err=", err);
}

// Prints the path ahead of the error, as several files may be loaded and the error alone wouldn't
// say which one failed. The other config messages carry just the error.
void configLoadFileFailed(std::string_view path, ErrorValue err) noexcept {
    emit(Scope::config, Level::error, "error loading config from file path=", path, " err=", err);
}

void configAllocFailed(ErrorValue err) noexcept {
    emit(Scope::config, Level::error, "error allocating config err=", err);
}

void configCreateFailed(ErrorValue err) noexcept {
    emit(Scope::config, Level::error, "error creating config err=", err);
}
}  // namespace quorrel::log
