/*
 * Gives callers one function per log event, so that they supply only the parts that vary. The
 * parameter types show what is printed: ErrorValue for an error enum, Value for an object that
 * formats itself, string_view for ready text and int for an errno number. A function without
 * parameters has a text that is complete as it stands. Nothing is returned, so a call never
 * replaces handling the failure.
 */
#pragma once
// Log call sites with a fixed wording: one function per message. The wording,
// scope and level are what the user sees in the log, so call these rather
// than writing the text again.
//
// Usage:
//   #include "os/LogSites.h"
//   quorrel::log::pageListIncreaseCapacityCloneFailed(err);  // err: any enum with errorName()
//   quorrel::log::streamCsiTNoParameters(csiCommand);        // needs logFormat(Writer&, const CsiCommand&)
//
// `Value` parameters take any type with a `logFormat(log::Writer&, const T&)`
// found by argument-dependent lookup (CSI commands, erase-line modes, binding
// actions, clipboard kinds as tags). Error numbers are plain errno values.

#include <cstdint>
#include <string_view>

#include "os/Log.h"

namespace quorrel::log {

// Key of the once-per-key set that both stream handlers share for the C1 warning.
inline constexpr std::uint32_t c1ControlsOnceKey = 0x80;

// Can be called for each control met, as it filters repeats itself. Don't claim c1ControlsOnceKey
// before the call: that would use up the one claim and silence the message.
void streamIgnoringC1(std::uint32_t firstControl) noexcept;
void terminalHyperlinkReallocFailed(ErrorValue err) noexcept;
void terminalAltScreenCursorCopyFailed(ErrorValue err) noexcept;
void osNsEventClassMissing() noexcept;
void initFailed(ErrorValue err) noexcept;
void pageListIncreaseCapacityCloneFailed(ErrorValue err) noexcept;
void screenGraphemeAppendFailed() noexcept;
// The message names deleteLines, so failures in insertLines belong to
// terminalInsertLinesTrackPinError, even where both operations share code.
void terminalDeleteLinesTrackPinError(ErrorValue err) noexcept;
void screenCursorHyperlinkUpdateFailed(ErrorValue err) noexcept;
void screenCursorStyleUpdateFailed(ErrorValue err) noexcept;
void screenStyleRehashNeedsRehash() noexcept;
void screenStyleAddFailed() noexcept;
void pageListSplitCloneFailed(ErrorValue err) noexcept;
void pageListRestoreCompressedFailed(ErrorValue err) noexcept;
// The argument's type needs a logFormat that argument-dependent lookup can find, which means
// declaring it in the type's own namespace. Otherwise the call doesn't compile.
void streamCsiTNoParameters(Value csiCommand) noexcept;
void screenResizeHyperlinkUpdateFailed(ErrorValue err) noexcept;
void screenCursorReloadStyleFailed(ErrorValue err) noexcept;
void pageListRegrowActiveFailed(ErrorValue err) noexcept;
void pageListMoveLastRowCloneFailed(ErrorValue err) noexcept;
void pageListAddWithIdFailed(ErrorValue err) noexcept;
void pageListSetHyperlinkFailed(ErrorValue err) noexcept;
void pageListAddWithIdContextFailed(ErrorValue err) noexcept;
void pageListLinkDupeFailed(ErrorValue err) noexcept;
void pageListSetGraphemesFailed(ErrorValue err) noexcept;
void terminalUnimplementedEraseLineMode(Value eraseLineMode) noexcept;
void terminalInsertLinesTrackPinError(ErrorValue err) noexcept;
void parserColonSeparatorsRefused(Value csiCommand) noexcept;
void pageListCloneCompressedFailed(ErrorValue err) noexcept;
void surfaceSetClipboardFailed(ErrorValue err) noexcept;
void embeddedClipboardCompleteFailed(ErrorValue err) noexcept;
// Takes the text as it was received, before any action exists. Once parsing has succeeded,
// embeddedBindingActionPerformFailed is the one to call.
void embeddedBindingActionParseFailed(std::string_view actionText, ErrorValue err) noexcept;
void embeddedBindingActionPerformFailed(Value action, ErrorValue err) noexcept;
void tempdirDeleteFailed(ErrorValue err) noexcept;
void embeddedClipboardConfirmFailed(ErrorValue err) noexcept;
void surfaceCopyUrlFailed(ErrorValue err) noexcept;
void surfaceReadUrlFailed(ErrorValue err) noexcept;
// Use this one when the clipboard kind is known, since it prints the kind.
// surfaceSetClipboardStringFailed has nearly the same text but carries the error alone.
void surfaceSetClipboardStringForFailed(Value clipboard, ErrorValue err) noexcept;
void surfaceSearchStopNotifyFailed(ErrorValue err) noexcept;
void embeddedScrollCallbackFailed(ErrorValue err) noexcept;
void embeddedCursorPosCallbackFailed(ErrorValue err) noexcept;
void embeddedMouseButtonCallbackFailed(ErrorValue err) noexcept;
void embeddedPreeditCallbackFailed(ErrorValue err) noexcept;
void embeddedKeyCallbackFailed(ErrorValue err) noexcept;
void embeddedOcclusionCallbackFailed(ErrorValue err) noexcept;
void embeddedFocusCallbackFailed(ErrorValue err) noexcept;
void embeddedContentScaleCallbackFailed(ErrorValue err) noexcept;
void embeddedTtyNameAllocFailed(ErrorValue err) noexcept;
// Expects the positive errno number, not the -1 that the failed call returned. Copy errno right
// after the failure, because a later library call may overwrite it.
void ptySlaveNameFailed(int errnoValue) noexcept;
void embeddedDrawFailed(ErrorValue err) noexcept;
void rendererDrawNowNotifyFailed(ErrorValue err) noexcept;
// A null C string must be replaced before the call, as a string_view can't be built from one. The
// characters must stay alive until the call returns.
void metalError(std::string_view description) noexcept;
void embeddedRefreshCallbackFailed(ErrorValue err) noexcept;
void ioHandlerTerminalSizeUpdateFailed(ErrorValue err) noexcept;
void ioHandlerModeReportEncodeFailed(ErrorValue err) noexcept;
void embeddedConfigUpdateFailed(ErrorValue err) noexcept;
void embeddedAppConfigUpdateFailed(ErrorValue err) noexcept;
void surfaceConfigurationUpdateFailed(ErrorValue err) noexcept;
void ioExecSighupFailed(ErrorValue err) noexcept;
void fontShaperCfReleaseStopNotifyFailed(ErrorValue err) noexcept;
void surfaceIoThreadStopNotifyFailed(ErrorValue err) noexcept;
void surfaceRendererThreadStopNotifyFailed(ErrorValue err) noexcept;
void embeddedSurfaceInitFailed(ErrorValue err) noexcept;
// Belongs to the drawing itself, while rendererDrawNowNotifyFailed reports that the request for it
// couldn't be sent.
void rendererThreadDrawNowFailed(ErrorValue err) noexcept;
void rendererThreadMailboxDrainFailed(ErrorValue err) noexcept;
void rendererThreadWakeupFailed(ErrorValue err) noexcept;
// Pick the function by the thread that reports: the text equals that of
// cfReleaseDrainLoopStartFailed, and a mix-up would show only in the scope.
void ioThreadDrainLoopStartFailed(ErrorValue err) noexcept;
void ioThreadMailboxDrainFailed(ErrorValue err) noexcept;
void ioExecFocusEventEncodeFailed(ErrorValue err) noexcept;
void ioThreadWakeupFailed(ErrorValue err) noexcept;
void ioExecWriteError(ErrorValue err) noexcept;
void ioExecGatherThreadSpawnFailed(ErrorValue err) noexcept;
void ioExecGatherError(ErrorValue err) noexcept;
void ioExecPtyFdBlocking() noexcept;
void ioExecChildInitFailed(ErrorValue err) noexcept;
// Same rule for the number as in ptySlaveNameFailed: a saved errno value, taken before any other
// call.
void ptyControllingTerminalFailed(int errnoValue) noexcept;
void cfReleaseDrainLoopStartFailed(ErrorValue err) noexcept;
void cfReleaseWakeupFailed(ErrorValue err) noexcept;
void surfaceAbnormalExitHandlingFailed(ErrorValue err) noexcept;
void surfaceSetClipboardStringFailed(ErrorValue err) noexcept;
void embeddedAppTickFailed(ErrorValue err) noexcept;
void embeddedAppInitFailed(ErrorValue err) noexcept;
void configFinalizeFailed(ErrorValue err) noexcept;
// The path needs no terminating null, so a slice of a longer string will do.
void configLoadFileFailed(std::string_view path, ErrorValue err) noexcept;
void configAllocFailed(ErrorValue err) noexcept;
void configCreateFailed(ErrorValue err) noexcept;

}  // namespace quorrel::log
