/*
 * Runs one terminal surface for the host, from its construction out of the host's options to the
 * stopping of its threads. Host calls change the configuration and geometry here and travel on as
 * messages, to the io thread through writer_ and to the renderer thread through rendererQueue_. In
 * the other direction messages wait in mailbox_, and the latest frame, health and scrollbar in
 * slots under frameMutex_, until the app's tick calls poll, which passes them to the host through
 * perform. The terminal itself is shared between the threads under rendererState_.mutex. A surface
 * is usable once create has returned it; on the way down the queues close before the threads are
 * stopped.
 */
#include "apprt/EmbeddedSurface.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cassert>
#include <cmath>
#include <cstdio>
#include <random>
#include <utility>

#include "apprt/CloseRequest.h"
#include "apprt/ConfigClone.h"
#include "apprt/EmbeddedApp.h"
#include "apprt/GlobalState.h"
#include "apprt/RuntimeAction.h"
#include "apprt/SurfaceDerivedConfig.h"
#include "os/Log.h"
#include "renderer/GpuBackend.h"
#include "renderer/GpuDevice.h"

namespace quorrel::apprt {

namespace log = quorrel::log;

SurfaceOptions SurfaceOptions::from(const quorrel_surface_config_s& c) {
    SurfaceOptions o;
    o.platform = c.platform_tag;
    o.view = c.platform.view;
    o.userdata = c.userdata;
    o.backend = c.backend;
    // A host that gives no separate pointer for the io callbacks gets the surface's userdata in
    // them.
    o.receiveUserdata = c.receive_userdata ? c.receive_userdata : c.userdata;
    o.receiveBuffer = c.receive_buffer;
    o.receiveResize = c.receive_resize;
    // NaN has to be caught here: the constructor's std::max(scale, 1.0f) would return it
    // unchanged, since comparisons with NaN are false.
    o.scale = std::isnan(c.scale_factor) ? 1.0f : float(c.scale_factor);
    o.fontSize = c.font_size;
    // An empty directory or command counts as not given, so the configured one can apply.
    if (c.working_directory && *c.working_directory) o.workingDirectory = c.working_directory;
    if (c.command && *c.command) o.command = c.command;
    // A null array yields no variables whatever the count says. An entry without a key is skipped,
    // while a null value becomes an empty string, so the variable is still set.
    for (std::size_t i = 0; c.env_vars && i < c.env_var_count; ++i)
        if (c.env_vars[i].key) o.env.emplace_back(c.env_vars[i].key, c.env_vars[i].value ? c.env_vars[i].value : "");
    if (c.initial_input) o.initialInput = c.initial_input;
    o.waitAfterCommand = c.wait_after_command;
    o.context = c.context;
    return o;
}

namespace {

std::uint64_t newSurfaceId() {
    // One generator per thread, so drawing an id needs no lock. Zero is drawn again and never
    // returned.
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    std::uint64_t id = 0;
    while (id == 0) id = rng();
    return id;
}

// A requested working directory that exists, with "~/" expanded; nothing otherwise (logged).
std::optional<std::string> requestedDirectory(const std::string& dir) {
    struct stat st {};
    // stat follows symbolic links, so a link to a directory is accepted by the check below.
    if (::stat(dir.c_str(), &st) != 0) {
        log::emit(log::Scope::embedded_window, log::Level::warning,
                  "failed to stat requested working directory dir=", dir,
                  " err=", log::ErrorValue(std::string_view("FileNotFound")));
        return std::nullopt;
    }
    if (!S_ISDIR(st.st_mode)) {
        log::emit(log::Scope::embedded_window, log::Level::warning,
                  "requested working directory is not a directory dir=", dir);
        return std::nullopt;
    }
    return config::Path::expandHome(dir);
}

// The child's environment: the snapshot quorrel_init took, without what only the
// host's own launch needed.
EnvMap childEnvironment(std::uint64_t id) {
    EnvMap env;
    const GlobalState& g = globalState();
    if (g.initialized) {
        for (const std::string& e : g.env) {
            // Split at the first equals sign: "A=b=c" gives the name A and the value "b=c". An
            // entry without one is dropped.
            const auto eq = e.find('=');
            if (eq != std::string::npos) env.put(e.substr(0, eq), e.substr(eq + 1));
        }
    } else {
        env = EnvMap::fromProcess();
    }
    env.remove("QUORREL_MAC_LAUNCH_SOURCE");
    env.remove("QUORREL_LOG");
    // Room for "0x", 16 hex digits and the terminating zero: 2 + 16 + 1 = 19. The id 255 becomes
    // 0x00000000000000ff.
    char buf[19];
    std::snprintf(buf, sizeof buf, "0x%016llx", static_cast<unsigned long long>(id));
    env.put("QUORREL_SURFACE_ID", buf);
    return env;
}

// The host's command wins, then initial_command if this is the app's first surface, then command.
// With none of them the result is empty and the choice is left to Exec.
std::optional<Command> commandOf(const config::Config& c, bool first, const std::optional<std::string>& requested) {
    if (requested) return Command::shell(*requested);
    const auto& cmd = first && c.initial_command ? c.initial_command : c.command;
    if (!cmd) return std::nullopt;
    if (cmd->kind == config::Command::Kind::shell) return Command::shell(std::string(cmd->shell));
    std::vector<std::string> argv(cmd->args.begin(), cmd->args.end());
    return Command::direct(std::move(argv));
}

// The configured `input` entries in the form the io thread sends them.
std::vector<InputEntry> inputEntries(const config::Config& c, const std::optional<std::string>& initial) {
    std::vector<InputEntry> out;
    auto raw = [&](std::string_view escaped) {
        // The buffer is as long as the escaped text, and the result is a view whose own length is
        // copied out, so the unused tail of the buffer is not sent. An entry that cannot be
        // unescaped is left out.
        std::string buf(escaped.size(), '\0');
        if (auto r = config::unescapeString(buf, escaped))
            out.push_back({InputEntry::Kind::bytes, std::string(r->data(), r->size())});
    };
    for (const auto& e : c.input.list) {
        if (e.kind == config::RepeatableInput::Entry::Kind::path)
            out.push_back({InputEntry::Kind::path, std::string(e.text)});
        else raw(e.text);
    }
    // The host's text is literal, so it is escaped first to survive the unescaping in raw. It
    // follows the configured entries.
    if (initial) raw(escapeInput(*initial));
    return out;
}

// The surface's GPU, made on its renderer thread, or why there is none.
RendererThread::GpuFactory::result_type surfaceGpu() {
    auto device = GpuDevice::create();
    if (!device) return std::unexpected(device.error());
    return std::make_unique<GpuBackend>(std::move(*device));
}

}  // namespace

EmbeddedSurface::EmbeddedSurface(EmbeddedApp& app, SurfaceOptions options) : app_(app), options_(std::move(options)) {
    // A scale below 1 is raised to 1, so 0.5 gives the same geometry as 1.
    scaleX_ = scaleY_ = std::max(options_.scale, 1.0f);
}

std::expected<std::unique_ptr<EmbeddedSurface>, SurfaceError> EmbeddedSurface::create(
    EmbeddedApp& app, const quorrel_surface_config_s& config) {
    SurfaceOptions options = SurfaceOptions::from(config);
    // Options are checked before the surface is registered, so a refusal here needs no cleanup and
    // the host sees no action.
    if (options.platform != QUORREL_PLATFORM_MACOS && options.platform != QUORREL_PLATFORM_IOS)
        return std::unexpected(SurfaceError::InvalidEnumTag);
    if (!options.view)
        return std::unexpected(options.platform == QUORREL_PLATFORM_MACOS ? SurfaceError::NSViewMustBeSet
                                                                          : SurfaceError::UIViewMustBeSet);
    // Kept aside because the options are moved into the surface on the next line.
    const float fontSize = options.fontSize;
    std::unique_ptr<EmbeddedSurface> s(new EmbeddedSurface(app, std::move(options)));
    // Registered before init, since the threads init starts may post notices at once, and the app
    // ignores notices from surfaces it does not know.
    app.app().addSurface(s.get());
    app.performAction(action::appTarget(), action::quitTimer(false));
    // Takes back the registration and, if no surface is left, starts the quit timer again. The
    // surface is destroyed when create returns, and its destructor has to cope with whatever part
    // init had built.
    auto fail = [&](SurfaceError e) {
        app.app().removeSurface(s.get());
        if (app.app().surfaces().empty()) app.performAction(action::appTarget(), action::quitTimer(true));
        return std::unexpected(e);
    };
    if (auto r = s->init(); !r) return fail(r.error());
    // Zero leaves the configured size in place. Other values are limited to 1 to 255 points: 300
    // becomes 255, 0.5 becomes 1. This runs after init because applyContentScale needs the queues
    // and the renderer thread object.
    if (fontSize != 0) {
        font::FontSize size = s->fontSize_;
        size.points = std::clamp(fontSize, 1.0f, 255.0f);
        if (auto r = s->applyContentScale(size); !r) return fail(r.error());
    }
    return s;
}

// Builds the parts in the order they depend on each other: configuration, font grid, geometry,
// terminal, renderer, io, and the threads last. A step that fails returns its error and leaves the
// cleanup to create and the destructor.
std::expected<void, SurfaceError> EmbeddedSurface::init() {
    auto copy = cloneConfig(app_.config());
    if (!copy) return std::unexpected(SurfaceError::OutOfMemory);
    config_ = std::make_unique<config::Config>(std::move(*copy));
    conditional_ = app_.app().conditional;
    dark_ = conditional_.theme == config::ConditionalState::Theme::dark;
    mouseReporting_ = config_->mouse_reporting;
    compileLinks();

    // Working directory: the focused surface's, then the requested one.
    std::optional<std::string> cwd;
    // Each later source overrides the earlier one. With /a configured, /b in the focused surface
    // and a requested /c that does not exist, the result is /b.
    if (const auto& wd = config_->working_directory) {
        if (wd->kind == config::WorkingDirectory::Kind::path) cwd = std::string(wd->path);
        else if (wd->kind == config::WorkingDirectory::Kind::home) cwd = config::Path::expandHome("~/");
    }
    const bool inherit = options_.context == QUORREL_SURFACE_CONTEXT_TAB ? config_->tab_inherit_working_directory
                         : options_.context == QUORREL_SURFACE_CONTEXT_SPLIT
                             ? config_->split_inherit_working_directory
                             : config_->window_inherit_working_directory;
    // The focused pointer is looked up among the registered surfaces before it is dereferenced.
    // Its directory is read under that surface's own mutex, as its terminal is shared with its own
    // threads.
    if (inherit && app_.app().focused && app_.app().hasSurface(app_.app().focused)) {
        auto* focused = static_cast<EmbeddedSurface*>(app_.app().focused);
        std::lock_guard lock(focused->rendererState_.mutex);
        if (!focused->terminal_.pwd.empty()) cwd = std::string(focused->terminal_.pwdText());
    }
    if (options_.workingDirectory)
        if (auto dir = requestedDirectory(*options_.workingDirectory)) cwd = std::move(dir);

    // Fonts and geometry.
    const auto dpi = [](float scale) { return std::uint16_t(std::trunc(scale * 72.0f)); };
    // The DPI is 72 times the scale, cut to a whole number: scale 2 gives 144, scale 1.5 gives 108
    // and scale 1.33 gives 95.
    fontSize_ = {std::clamp(config_->font_size, 1.0f, 255.0f), dpi(scaleX_), dpi(scaleY_)};
    auto grid = SharedGlyphGrid::fromSet(app_.gridSet(), font::FontDerivedConfig::from(*config_), fontSize_,
                                         deriveFontFeatures(*config_));
    if (!grid) return std::unexpected(SurfaceError::FontError);
    grid_ = std::move(*grid);
    metrics_ = grid_->metrics();
    // A starting size of 800 by 600 pixels, so that the terminal and renderer have a grid before
    // the host reports its own through setSize.
    size_ = {800, 600, metrics_.cellWidth, metrics_.cellHeight, 0, 0, 0, 0};
    balancePadding(size_, explicitPadding(), static_cast<std::uint8_t>(config_->window_padding_balance));
    id_ = newSurfaceId();

    // The terminal and the renderer.
    TermioConfig termioConfig = deriveTermioConfig(*config_, dark_);
    Terminal::Options topts = terminalOptions(*config_, termioConfig);
    // The terminal is created with the grid that results from the padded size, the same one initIo
    // gives the backend.
    const GridSize g = gridSize(size_);
    topts.cols = g.columns;
    topts.rows = g.rows;
    if (!terminal_.init({}, std::pmr::get_default_resource(), topts))
        return std::unexpected(SurfaceError::TerminalError);
    if (cwd)
        if (!terminal_.setPwd(*cwd))
            log::emit(log::Scope::io_exec, log::Level::warning,
                      "error setting initial pwd err=", log::ErrorValue(std::string_view("OutOfMemory")));
    auto rendererConfig = deriveRendererConfig(*config_);
    // Read before the next line moves the configuration into the renderer.
    inputs_.scrollToBottomOnOutput = rendererConfig->scrollToBottomOnOutput;
    renderer_ = std::make_unique<Renderer>(grid_, std::move(rendererConfig), size_);
    // Called with a finished frame, and it keeps just the newest. The exchange lets one notice
    // stand for several frames: of three frames between two polls the first posts, and the host
    // then fetches the third.
    renderer_->host.present = [this](FrameRef frame) {
        {
            std::lock_guard lock(frameMutex_);
            // The same frame handed over again (a host's synchronous draw) is nothing new.
            if (frame == frame_ || !framesShown_) return;
            frame_ = std::move(frame);
        }
        if (!framePending_.exchange(true)) postFromRenderer();
    };
    // The slot holds the latest state alone. The host hears of it from poll, not from the thread
    // that reports it.
    renderer_->host.health = [this](bool healthy, std::string_view reason) {
        {
            std::lock_guard lock(frameMutex_);
            rendererHealth_ = RendererHealth{healthy, std::string(reason)};
        }
        postFromRenderer();
    };
    renderer_->host.scrollbar = [this](const std::array<std::uint64_t, 3>& bar) {
        {
            std::lock_guard lock(frameMutex_);
            scrollbar_ = bar;
        }
        postFromRenderer();
        return true;
    };
    frameSource_ =
        std::make_unique<TerminalFrameSource>(rendererState_.mutex, terminal_, inputs_, &rendererState_.turn);
    rendererThread_ = std::make_unique<RendererThread>(*renderer_, rendererQueue_, *frameSource_, surfaceGpu);
    rendererThread_->compression = config_->scrollback_compression;

    // Needs the renderer thread object, the terminal and size_, because the io side is linked to
    // them by reference or built from them.
    if (auto r = initIo(cwd); !r) return r;
    // Written directly rather than as messages, which is possible because the io thread has not
    // started yet.
    termio_->config = termioConfig;
    termio_->stream.handler.applyConfig(termioConfig);
    termio_->input = inputEntries(*config_, options_.initialInput);

    perform(action::size(QUORREL_ACTION_CELL_SIZE, size_.cellWidth, size_.cellHeight));
    // The smallest window the host should allow is 10 cells wide and 4 high: cells of 8 by 17
    // pixels give 80 by 68.
    perform(action::sizeLimit(10 * size_.cellWidth, 4 * size_.cellHeight, 0, 0));
    // Both threads are still to be started, so the size messages wait in their queues until then.
    applySize(size_.screenWidth, size_.screenHeight);

    if (auto r = rendererThread_->start(); !r) return std::unexpected(SurfaceError::SystemResources);
    // Set after a successful start, so that deinit stops exactly the threads that run. If the io
    // thread fails to start, the renderer is stopped alone.
    rendererStarted_ = true;
    if (auto r = io_.start(*termio_, *mailbox_); !r) return std::unexpected(SurfaceError::SystemResources);
    ioStarted_ = true;

    sendInitialSize();
    if (config_->title) sendTitle(*config_->title);
    // Cleared at the very end: if the first surface fails, the next one still counts as first and
    // gets initial_command.
    app_.app().firstSurface = false;
    return {};
}

std::expected<void, SurfaceError> EmbeddedSurface::initIo(const std::optional<std::string>& cwd) {
    // Runs on the posting thread and sends an empty notice. Instant mode does not wait for room in
    // the app's mailbox; a lost notice is made up for by the poll at the end of the tick.
    mailbox_ = std::make_unique<quorrel::AppMailbox>(
        [this] { app_.app().mailbox.pushSurfaceMessage(handle(), {}, AppMailbox::Mode::instant); });
    auto* alloc = std::pmr::get_default_resource();
    termio_ = std::make_unique<IoTermio>(alloc, TermioLinks{rendererState_, *rendererThread_, rendererQueue_, writer_},
                                         IoHandlerLinks{&terminal_, nullptr, &writer_, mailbox_.get(),
                                                        &rendererState_.mutex, rendererThread_.get(), alloc});
    // The pointer leads into the termio_ object itself, so it can be set no earlier than here.
    termio_->stream.handler.links.size = &termio_->size;
    termio_->size = size_;
    const GridSize g = gridSize(size_);
    // No child process is started for a host-managed surface: what the terminal writes goes to the
    // host's receive callback, which is therefore required. The resize callback is passed on
    // unchecked.
    if (options_.backend == QUORREL_SURFACE_IO_HOST_MANAGED) {
        if (!options_.receiveBuffer) return std::unexpected(SurfaceError::HostManagedWriteRequired);
        termio_->backend = InMemoryBackend{options_.receiveUserdata,
                                           options_.receiveBuffer,
                                           options_.receiveResize,
                                           size_.screenWidth,
                                           size_.screenHeight,
                                           g.columns,
                                           g.rows};
        return {};
    }
    ExecOptions o;
    // firstSurface is still set while the first surface is being built, as init clears it after
    // this returns.
    o.command = commandOf(*config_, app_.app().firstSurface, options_.command);
    o.env = childEnvironment(id_);
    // The configured variables come first and the host's for this surface after them.
    for (const auto& [k, v] : config_->env.entries) o.envOverride.emplace_back(std::string(k), std::string(v));
    for (const auto& [k, v] : options_.env) o.envOverride.emplace_back(k, v);
    o.resourcesDir = globalState().resourcesDir;
    o.term = std::string(config_->term);
    o.integrationMode = static_cast<std::uint8_t>(config_->shell_integration);
    o.integrationFeatures = std::uint8_t(config_->shell_integration_features.bits & 0x3F);
    // Given before the command is built, so the child's PWD names where it starts.
    o.workingDirectory = cwd;
    o.cursorBlink = config_->cursor_style_blink;
    auto exec = Exec::init(std::move(o));
    if (!exec) return std::unexpected(SurfaceError::ExecError);
    // The size is filled in before the backend is handed over, and so before the io thread runs
    // it.
    exec->size = {size_.screenWidth, size_.screenHeight, g.columns, g.rows};
    termio_->backend = std::move(*exec);
    return {};
}

EmbeddedSurface::~EmbeddedSurface() { deinit(); }

// deinit calls this again, so it must bear being repeated. The null checks cover a surface whose
// init ended early.
void EmbeddedSurface::beginClose() noexcept {
    // The host thread that drains the mailbox and feeds the renderer queue
    // is busy here: from now on no thread may wait on either.
    if (mailbox_) mailbox_->close();
    rendererQueue_.close();
    // Output still being parsed ends at its current slice, and the renderer starts no frame:
    // nobody sees either now. Both are asked at once, so their ends overlap.
    if (termio_) termio_->stopOutput();
    if (renderer_) renderer_->requestStop();
}

bool EmbeddedSurface::runsChild() const noexcept { return termio_ && std::holds_alternative<Exec>(termio_->backend); }

// The queues are closed first, so that neither thread is stuck waiting on them while it is being
// stopped. The search ends while the renderer thread is still there, and the renderer stops before
// the io thread.
void EmbeddedSurface::deinit() {
    beginClose();
    if (rendererThread_) stopSearch();
    if (rendererStarted_) rendererThread_->stop();
    if (ioStarted_) io_.stop();
    // Cleared so that a further call does not stop the threads again.
    rendererStarted_ = ioStarted_ = false;
    for (auto& r : clipboardRequests_) r.reset();
    {
        // Taken after both threads have ended, so nothing holds it for long.
        std::lock_guard lock(rendererState_.mutex);
        endClickSeries();
    }
    log::emit(log::Scope::surface, log::Level::info, "surface closed id=", log::Hex(id_));
}

// Messages from the surface's threads.

// A notice only: the messages wait in the surface's own mailbox, and the tick polls every
// surface once at its end.
std::expected<void, Error> EmbeddedSurface::handleMessage(const apprt::SurfaceMessage&) { return {}; }

bool EmbeddedSurface::poll() {
    // A thread that posts as fast as they are taken (a flood of bells) would otherwise keep
    // the host thread here for good; the rest waits, in order, for the next turn.
    for (std::size_t handled = 0; handled < messagesPerTurn; ++handled) {
        auto m = mailbox_->pop();
        if (!m) break;
        handle(*m);
    }
    // Search counts and renderer values are delivered on each poll, even without a message,
    // because their notices may have been lost.
    deliverSearchCounts();
    deliverRendererState();
    // The flag is cleared before the host is called. A frame that arrives during the callback sets
    // it again and posts its own notice, so it is not overlooked.
    if (framePending_.exchange(false)) perform(action::plain(QUORREL_ACTION_RENDER));
    // True makes the tick wake the host again for the messages beyond this turn's share.
    return mailbox_->size() > 0;
}

// A notice only: the values wait in their slots, and every app tick polls
// every surface, so a notice lost to a full mailbox delays them at most.
void EmbeddedSurface::postFromRenderer() {
    app_.app().mailbox.pushSurfaceMessage(handle(), {}, AppMailbox::Mode::instant);
}

void EmbeddedSurface::deliverRendererState() {
    std::optional<RendererHealth> health;
    std::optional<std::array<std::uint64_t, 3>> bar;
    {
        // The slots are emptied under the lock and delivered after it. The renderer, which needs
        // the same mutex to hand over a frame, then does not wait for the host's callback.
        std::lock_guard lock(frameMutex_);
        health = std::exchange(rendererHealth_, std::nullopt);
        bar = std::exchange(scrollbar_, std::nullopt);
    }
    if (health) {
        if (health->healthy)
            log::emit(log::Scope::surface, log::Level::warning, "renderer health status change status=healthy");
        else
            log::emit(log::Scope::surface, log::Level::warning,
                      "renderer health status change status=unhealthy reason=", health->reason);
        quorrel_action_s a = action::plain(QUORREL_ACTION_RENDERER_HEALTH);
        a.action.renderer_health.status = health->healthy ? 0 : 1;
        // Points into the local copy, so the host must not keep it beyond the call.
        a.action.renderer_health.reason = health->healthy ? nullptr : health->reason.c_str();
        perform(a);
    }
    if (bar) {
        quorrel_action_s a = action::plain(QUORREL_ACTION_SCROLLBAR);
        a.action.scrollbar = {(*bar)[0], (*bar)[1], (*bar)[2]};
        perform(a);
    }
}

bool EmbeddedSurface::perform(const quorrel_action_s& a) {
    return app_.performAction(action::surfaceTarget(handle()), a);
}

void EmbeddedSurface::sendTitle(std::string_view title) {
    // Kept as a member because report_title answers from it later; the host gets a pointer into
    // it.
    title_ = std::string(title);
    perform(action::title(QUORREL_ACTION_SET_TITLE, title_->c_str()));
}

// Turns one message from the surface's threads into its effect on the host thread. Strings passed
// to the host belong to the message and last as long as the call.
void EmbeddedSurface::handle(quorrel::SurfaceMessage& m) {
    using T = SurfaceMessageTag;
    switch (m.tag) {
    case T::set_title:
        // A title set by override or by the configuration takes precedence over the one the
        // program asks for.
        if (!titleOverride_ && !config_->title) sendTitle(m.text);
        return;
    case T::report_title:
        if (config_->title_report) {
            // For the title "vim" the program reads ESC ] l vim ESC \. Before any title was set
            // the text between is empty.
            const std::string reply = "\x1b]l" + title_.value_or("") + "\x1b\\";
            queueWrite({reinterpret_cast<const std::uint8_t*>(reply.data()), reply.size()}, WriteLane::reply);
        } else {
            log::emit(log::Scope::surface, log::Level::info, "report_title requested, but disabled via config");
        }
        return;
    case T::mouse_shape: perform(action::u32(QUORREL_ACTION_MOUSE_SHAPE, static_cast<std::uint32_t>(m.shape))); return;
    case T::clipboard_read:
        // Just deny is settled here; the other settings go on to requestClipboard.
        if (config_->clipboard_read == config::ClipboardAccess::deny) {
            log::emit(log::Scope::surface, log::Level::info,
                      "application attempted to read clipboard, but 'clipboard-read' is set to deny");
            return;
        }
        requestClipboard(static_cast<quorrel_clipboard_e>(m.clipboard), QUORREL_CLIPBOARD_REQUEST_OSC_52_READ);
        return;
    case T::clipboard_write: clipboardWriteOsc52(m.text, static_cast<quorrel_clipboard_e>(m.clipboard)); return;
    case T::kitty_clipboard_read:
        if (m.kittyRead) kittyClipboardRead(std::move(m.kittyRead));
        return;
    case T::kitty_clipboard_write:
        if (m.kittyWrite) kittyClipboardWrite(std::move(m.kittyWrite));
        return;
    case T::child_exited: childExited(m.exitCode, m.runtimeMs); return;
    case T::tmux_question: {
        quorrel_action_s a = action::plain(QUORREL_ACTION_TMUX_QUESTION);
        a.action.tmux_question.id = m.questionId;
        a.action.tmux_question.state = static_cast<quorrel_tmux_question_state_e>(m.questionState);
        // An open question is remembered by its id, so closeTmuxQuestion can end it. Another state
        // forgets it if the ids match: the end of question 3 leaves an open question 4 alone.
        if (m.questionState == TmuxQuestionState::open) {
            tmuxQuestion_ = m.questionId;
            a.action.tmux_question.holder = m.text.c_str();
            a.action.tmux_question.holder_len = static_cast<std::uint32_t>(m.text.size());
        } else if (tmuxQuestion_ == m.questionId) {
            tmuxQuestion_.reset();
        }
        perform(a);
        return;
    }
    case T::desktop_notification: {
        if (!config_->desktop_notifications) {
            log::emit(log::Scope::surface, log::Level::info,
                      "application attempted to display a desktop notification, but 'desktop-notifications' is "
                      "disabled");
            return;
        }
        // The check needs the time as well as the text, as it limits the rate and also drops
        // repeats. It belongs to the app, so its surfaces share the limit.
        switch (app_.app().notifications.check(monotonicNs(), m.text, m.body)) {
        case NotificationVerdict::rate_limited:
            log::emit(log::Scope::surface, log::Level::warning, "rate limiting desktop notifications");
            return;
        case NotificationVerdict::duplicate:
            log::emit(log::Scope::surface, log::Level::warning, "suppressing identical desktop notification");
            return;
        case NotificationVerdict::deliver: perform(action::notification(m.text.c_str(), m.body.c_str())); return;
        }
        return;
    }
    case T::password_input: {
        // The terminal's flag is what the host was last told; the renderer draws the lock from it.
        std::lock_guard lock(rendererState_.mutex);
        // A repeated state ends here, so the host hears of changes alone. The lock's scope closes
        // before the host is called.
        if (m.flag == terminal_.flags.password_input()) return;
        terminal_.flags.setPasswordInput(m.flag);
    }
        perform(action::u32(QUORREL_ACTION_SECURE_INPUT, m.flag ? 0 : 1));
        wakeRenderer();
        return;
    case T::color_change:
        if (m.color.kind == 0) {
            perform(action::colorChange(m.color.index, m.color.rgb.r, m.color.rgb.g, m.color.rgb.b));
        } else if (m.color.kind == 2 && m.color.index >= 10 && m.color.index <= 12) {
            // 9 minus the index turns 10, 11 and 12 into -1, -2 and -3, which cannot collide with
            // a palette index sent by the branch above.
            perform(action::colorChange(9 - m.color.index, m.color.rgb.r, m.color.rgb.g, m.color.rgb.b));
        }
        return;
    case T::selection_scroll: selectionScrollTick(m.flag); return;
    case T::pwd: perform(action::pwd(m.text.c_str())); return;
    case T::bell:
        // Bells the limiter refuses are dropped, not delayed.
        if (bell_.allow(monotonicNs())) perform(action::plain(QUORREL_ACTION_RING_BELL));
        return;
    case T::progress_report:
        perform(action::progressReport(static_cast<quorrel_action_progress_report_state_e>(m.progressState),
                                       m.progressPercent));
        return;
    case T::command_started: commandStartNs_ = monotonicNs(); return;
    case T::command_finished:
        // An end without a recorded start has no duration and is ignored. Otherwise a start at 5 s
        // and an end at 7.5 s report 2,500,000,000 ns, and the start is cleared so a second end
        // reports nothing.
        if (!commandStartNs_) return;
        perform(action::commandFinished(m.flag ? std::optional<std::uint8_t>(std::uint8_t(m.exitCode)) : std::nullopt,
                                        monotonicNs() - *commandStartNs_));
        commandStartNs_.reset();
        return;
    }
}

void EmbeddedSurface::childExited(std::uint32_t exitCode, std::uint64_t runtimeMs) {
    // Set before anything else because requestClose, further down, passes it on to the decision
    // whether to ask the user.
    childExited_ = true;
    // Judged by running time alone, not by the exit code. With a limit of 250 ms, a run of 250 ms
    // is abnormal and one of 251 ms is not.
    const bool abnormal = runtimeMs <= config_->abnormal_command_exit_runtime;
    if (abnormal)
        log::emit(log::Scope::surface, log::Level::warning, "abnormal process exit detected, showing error message");
    // A host that handles the exit itself ends the matter: no text is written and no close is
    // requested.
    if (perform(action::childExited(exitCode, runtimeMs))) return;
    std::string text;
    const bool lnm = [&] {
        std::lock_guard lock(rendererState_.mutex);
        return terminal_.modes.get(Mode::linefeed);
    }();
    const std::string nl = lnm ? "\r\n" : "\n";
    if (abnormal) {
        bool hasText = false;
        std::uint16_t cols = 0;  // the io thread resizes the terminal
        {
            std::lock_guard lock(rendererState_.mutex);
            hasText = terminal_.screen().selectAll().has_value();
            cols = terminal_.cols;
        }
        text += "\r\x1b[0m";
        if (hasText) {
            text += nl;
            // One line character per column draws a rule across the whole width, separating
            // earlier output from the message.
            for (std::uint16_t i = 0; i < cols; ++i) text += "\u2501";
            text += "\r" + nl + nl;
        }
        text += "\x1b[91;1mQuorrel failed to launch the requested command:\x1b[0m\r" + nl + nl;
        std::string command = "host-managed session";
        if (const auto* exec = std::get_if<Exec>(&termio_->backend)) {
            command.clear();
            // Joined with spaces for display, without quoting: the arguments sh, -c and "a b"
            // appear as sh -c a b.
            for (std::size_t i = 0; i < exec->argv.size(); ++i) command += (i ? " " : "") + exec->argv[i];
        }
        text += command + "\x1b[0m\r" + nl + nl;
        text += "Runtime: \x1b[31m" + std::to_string(runtimeMs) + " ms\x1b[0m\r" + nl + nl;
        text += "Press any key to close the window.\x1b[?25l";
    } else {
        text += "\r" + nl + "Process exited. Press any key to close the terminal.\x1b[2l\x1b[?25l";
    }
    {
        std::lock_guard lock(rendererState_.mutex);
        // The text passes through the terminal's parser as if the program had written it, which is
        // why it may carry escape sequences. This variant expects the caller to hold the mutex.
        termio_->processOutputLocked({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
        // Clears the keyboard protocol flags the finished program may have left set.
        if (!abnormal) terminal_.kittyKeyboardSet(0, KittyKeyboardSetMode::set);
    }
    // Closes by itself after a normal exit when neither the configuration nor the surface's
    // options ask to wait. After an abnormal one the message stays to be read.
    if (!abnormal && !config_->wait_after_command && !options_.waitAfterCommand) requestClose();
}

void EmbeddedSurface::requestClose() { apprt::requestClose(app_.callbacks(), options_.userdata, needsConfirmQuit()); }

bool EmbeddedSurface::needsConfirmQuit() {
    CloseFacts f;
    f.readonly = readonly_;
    f.childExited = childExited_;
    f.confirm = config_->confirm_close_surface;
    // The terminal is examined just when the answer can depend on it. In the other cases the
    // remaining facts keep their defaults and the mutex is not taken.
    if (!f.readonly && !f.childExited && f.confirm == config::ConfirmCloseSurface::true_) {
        std::lock_guard lock(rendererState_.mutex);
        f.alternateScreen = terminal_.screens.active_key == ScreenKey::alternate;
        const Screen& s = terminal_.screen();
        const Row* row = s.cursor.page_row;
        f.cursorRowIsPrompt = row && row->semantic_prompt() != SemanticPrompt::none;
        f.cursorContentIsOutput = s.cursor.semantic_content == SemanticContent::output;
    }
    return apprt::needsConfirmQuit(f);
}

// Configuration updates.

std::expected<void, Error> EmbeddedSurface::updateConfig(const config::Config& given) {
    std::optional<config::Config> evaluated;
    // Evaluated against this surface's own theme, which setColorScheme can change independently of
    // the app's.
    if (auto r = given.changeConditionalState(conditional_); !r) {
        log::emit(log::Scope::surface, log::Level::warning,
                  "failed to apply conditional state to config err=", log::ErrorValue(r.error()));
    } else if (*r) {
        evaluated = std::move(**r);
    }
    const config::Config& working = evaluated ? *evaluated : given;
    // Cloned before any state is touched, so a failure leaves the surface running with its old
    // configuration.
    auto copy = cloneConfig(working);
    if (!copy) {
        log::emit(log::Scope::surface, log::Level::error,
                  "error updating configuration err=", log::ErrorValue(copy.error()));
        // Reported as success on purpose of the caller's loop: an error would keep the app from
        // updating the remaining surfaces.
        return {};
    }
    // The key state points into the old bindings: end it before they go.
    pendingSequence_.reset();
    heldWrites_.clear();
    perform(action::keySequenceEnd());
    if (!keyTables_.empty()) {
        keyTables_.clear();
        perform(action::keyTable(QUORREL_KEY_TABLE_DEACTIVATE_ALL));
    }
    config_ = std::make_unique<config::Config>(std::move(*copy));
    mouseReporting_ = config_->mouse_reporting;
    compileLinks();
    // A pointer hidden under the old setting has to be shown again now that hiding is switched
    // off.
    if (!config_->mouse_hide_while_typing && mouseHidden_) {
        mouseHidden_ = false;
        perform(action::u32(QUORREL_ACTION_MOUSE_VISIBILITY, 0));
    }

    font::FontSize size = fontSize_;
    if (fontSizeByHand_) {
        log::emit(log::Scope::surface, log::Level::info,
                  "font size manually adjusted, preserving previous size on config reload");
    } else {
        size.points = std::clamp(config_->font_size, 1.0f, 255.0f);
    }
    if (auto r = applyContentScale(size); !r) return std::unexpected(Error::Unexpected);

    auto rendererConfig = deriveRendererConfig(*config_);
    {
        // The frame source is built with this mutex and these inputs, so the change is made under
        // it.
        std::lock_guard lock(rendererState_.mutex);
        inputs_.scrollToBottomOnOutput = rendererConfig->scrollToBottomOnOutput;
    }
    RendererMessage r;
    r.tag = RendererMessageTag::config_changed;
    // The renderer gets a shared, constant object, so later changes to config_ do not reach it.
    r.config = std::make_shared<const ConfigChange>(ConfigChange{config_->scrollback_compression, rendererConfig});
    rendererQueue_.push(r, RendererQueue::PushMode::forever);
    auto* alloc = std::pmr::new_delete_resource();
    IoMessage io(IoMessageTag::change_config);
    // The message carries the allocator along with the object, so that the receiving side can
    // release it the way it was allocated.
    io.changeConfig.alloc = alloc;
    io.changeConfig.config = new (alloc->allocate(sizeof(TermioConfig), alignof(TermioConfig)))
        TermioConfig(deriveTermioConfig(*config_, dark_));
    queueIo(io);
    wakeRenderer();

    if (config_->title) sendTitle(*config_->title);
    // Points at the evaluated copy or the caller's object, both of which last just for this call.
    perform(action::configChange(const_cast<config::Config*>(&working)));
    return {};
}

// Writing to the program.

void EmbeddedSurface::queueIo(const IoMessage& message) {
    const bool write = message.tag == IoMessageTag::write_small || message.tag == IoMessageTag::write_stable ||
                       message.tag == IoMessageTag::write_alloc;
    // In read-only mode the three write kinds are dropped and their payload released here, as no
    // receiver will do it. Other messages, such as resizes and focus changes, still go through.
    if (write && readonly_) {
        IoMessage m = message;
        m.free();
        return;
    }
    writer_.push(message, nullptr);
    writer_.notify();
}

// Empty input sends nothing, and a message that cannot be built is dropped. The lane decides
// whether the io side sees the bytes as a reply.
void EmbeddedSurface::queueWrite(std::span<const std::uint8_t> bytes, WriteLane lane) {
    if (bytes.empty()) return;
    IoMessage m;
    if (!IoMessage::writeReply(bytes, std::pmr::new_delete_resource(), m)) return;
    m.reply = lane == WriteLane::reply;
    queueIo(m);
}

// Does the same as queueWrite but marks the bytes as pointer input.
void EmbeddedSurface::queuePointerWrite(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return;
    IoMessage m;
    if (!IoMessage::writeReply(bytes, std::pmr::new_delete_resource(), m)) return;
    m.pointer = true;
    queueIo(m);
}

void EmbeddedSurface::wakeRenderer() { rendererThread_->notify(); }

void EmbeddedSurface::scrollToBottom() {
    {
        // Released before the renderer is woken, so the renderer can take the mutex straight away.
        std::lock_guard lock(rendererState_.mutex);
        terminal_.screen().moveViewport({Screen::Scroll::Tag::active, 0});
    }
    wakeRenderer();
}

void EmbeddedSurface::writeBuffer(std::span<const std::uint8_t> bytes) {
    // Output is parsed on the calling thread and may produce mailbox messages. The thread that
    // drains the mailbox must not end up waiting for room that it alone can make.
    assert(!app_.app().mailbox.onDrainingThread() && "a host-managed surface is fed from the tick thread");
    termio_->processOutput(bytes);
}

void EmbeddedSurface::processExit(std::uint32_t exitCode, std::uint64_t runtimeMs) {
    assert(!app_.app().mailbox.onDrainingThread() && "a host-managed exit is reported from the tick thread");
    quorrel::SurfaceMessage m;
    m.tag = SurfaceMessageTag::child_exited;
    m.exitCode = exitCode;
    m.runtimeMs = runtimeMs;
    // Waits for room if the mailbox is full, which the tick thread would do forever. The exit is
    // handled in a later poll, by childExited.
    mailbox_->push(std::move(m), quorrel::AppMailbox::Mode::forever);
}

// Geometry, focus and appearance.

SurfacePadding EmbeddedSurface::explicitPadding() const {
    return paddingFromPoints(config_->window_padding_x.first, config_->window_padding_y.first, scaleX_, scaleY_);
}

void EmbeddedSurface::applySize(std::uint32_t width, std::uint32_t height) {
    size_.screenWidth = width;
    size_.screenHeight = height;
    const auto balance = static_cast<std::uint8_t>(config_->window_padding_balance);
    // With balancing on, the padding depends on the window size and is worked out anew. Otherwise
    // the fixed padding already in size_ stays.
    if (balance != 0) balancePadding(size_, explicitPadding(), balance);
    const GridSize raw = rawGridSize(size_);
    const char* tiny = "WARNING: very small terminal grid detected with padding set. Is your padding reasonable?";
    // The warning needs both a tiny grid, under 5 columns or 2 rows, and padding on that axis; a
    // window that is small by itself is not reported.
    if (raw.columns < 5 && (size_.paddingLeft || size_.paddingRight))
        log::emit(log::Scope::surface, log::Level::warning, tiny);
    if (raw.rows < 2 && (size_.paddingTop || size_.paddingBottom))
        log::emit(log::Scope::surface, log::Level::warning, tiny);
    IoMessage m(IoMessageTag::resize);
    m.resize = size_;
    queueIo(m);
    RendererMessage r;
    r.tag = RendererMessageTag::size_changed;
    r.size = size_;
    // The renderer and the io thread each get a copy of the size, so neither reads size_ while the
    // host thread changes it.
    rendererQueue_.push(r, RendererQueue::PushMode::forever);
    wakeRenderer();
}

std::expected<void, SurfaceError> EmbeddedSurface::applyContentScale(font::FontSize size) {
    fontSize_ = size;
    // Fetched from the app's shared set. If that fails, the cell size and the grid in use stay as
    // they are and no message is sent.
    auto grid = SharedGlyphGrid::fromSet(app_.gridSet(), font::FontDerivedConfig::from(*config_), size,
                                         deriveFontFeatures(*config_));
    if (!grid) return std::unexpected(SurfaceError::FontError);
    const font::GridMetrics metrics = (*grid)->metrics();
    size_.cellWidth = metrics.cellWidth;
    size_.cellHeight = metrics.cellHeight;
    const auto balance = static_cast<std::uint8_t>(config_->window_padding_balance);
    if (balance != 0) balancePadding(size_, explicitPadding(), balance);
    IoMessage m(IoMessageTag::resize);
    m.resize = size_;
    queueIo(m);
    // Repeated here because the initial window size is counted in cells and the cell has just
    // changed.
    sendInitialSize();
    perform(action::size(QUORREL_ACTION_CELL_SIZE, size_.cellWidth, size_.cellHeight));
    RendererMessage r;
    r.tag = RendererMessageTag::font_grid_changed;
    // Copied before grid_ takes over the handle two lines below; moved first, the message would
    // carry an empty one.
    r.grid = *grid;
    rendererQueue_.push(r, RendererQueue::PushMode::forever);
    grid_ = std::move(*grid);
    metrics_ = metrics;
    wakeRenderer();
    return {};
}

void EmbeddedSurface::sendInitialSize() {
    InitialSize s;
    // Sends nothing when no initial size follows from the configured width and height.
    if (initialSizeFor(config_->window_width, config_->window_height, size_, scaleX_, scaleY_, s))
        perform(action::size(QUORREL_ACTION_INITIAL_SIZE, s.width, s.height));
}

std::expected<void, SurfaceError> EmbeddedSurface::setFontSize(float points) {
    font::FontSize size = fontSize_;
    size.points = points;
    return applyContentScale(size);
}

void EmbeddedSurface::setSize(std::uint32_t width, std::uint32_t height) {
    // Compares with what the host said last, not with the size in use. If its first report is 800
    // by 600, that is recorded here but not applied again, since init already did so.
    if (width == hostWidth_ && height == hostHeight_) return;
    hostWidth_ = width;
    hostHeight_ = height;
    if (width != size_.screenWidth || height != size_.screenHeight) applySize(width, height);
}

quorrel_surface_size_s EmbeddedSurface::size() const {
    const GridSize g = gridSize(size_);
    return {g.columns, g.rows, size_.screenWidth, size_.screenHeight, size_.cellWidth, size_.cellHeight};
}

void EmbeddedSurface::setContentScale(double x, double y) {
    const auto clean = [](double v) { return std::isnan(v) ? 1.0f : float(std::max(v, 1.0)); };
    scaleX_ = clean(x);
    scaleY_ = clean(y);
    const auto dpi = [](float scale) { return std::uint16_t(std::trunc(scale * 72.0f)); };
    font::FontSize size = fontSize_;
    size.xdpi = dpi(scaleX_);
    size.ydpi = dpi(scaleY_);
    // Scales that truncate to the same DPI need no new fonts: going from 2.0 to 2.01 gives 144.72,
    // still 144.
    if (size.xdpi == fontSize_.xdpi && size.ydpi == fontSize_.ydpi) return;
    if (auto r = applyContentScale(size); !r) {
        log::emit(log::Scope::embedded_window, log::Level::error,
                  "error in content scale callback err=", log::ErrorValue(r.error()));
        return;
    }
    // Fixed padding is configured in points and must be converted at the new scale; applySize
    // recalculates it just when balancing is on.
    if (config_->window_padding_balance == config::WindowPaddingBalance::false_) setPadding(size_, explicitPadding());
    applySize(size_.screenWidth, size_.screenHeight);
}

void EmbeddedSurface::setFocus(bool focused) {
    // Placed before the check for a repeat, so the app's pointer is renewed even if this surface
    // believes it already has the focus. Losing the focus does not clear it here, and a new
    // surface can still inherit its directory.
    if (focused && app_.app().hasSurface(static_cast<AppSurface*>(this))) app_.app().focused = this;
    if (focused == focused_) return;
    focused_ = focused;
    RendererMessage r;
    r.tag = RendererMessageTag::focus_changed;
    r.flag = focused;
    rendererQueue_.push(r, RendererQueue::PushMode::forever);
    // The key releases may now go to another surface, so held keys are ended here.
    if (!focused) releaseHeldKeys();
    wakeRenderer();
    if (mouseHidden_) {
        mouseHidden_ = false;
        perform(action::u32(QUORREL_ACTION_MOUSE_VISIBILITY, 0));
    }
    {
        // The flag in the shared terminal changes first; the io thread is told afterwards, outside
        // the lock.
        std::lock_guard lock(rendererState_.mutex);
        terminal_.flags.setFocused(focused);
    }
    queueIo(IoMessage::withFlag(IoMessageTag::focused, focused));
}

void EmbeddedSurface::setOcclusion(bool visible) {
    if (visible == visible_) return;
    visible_ = visible;
    {
        // A frame nobody shows is let go of; the renderer draws a new one once visible.
        std::lock_guard lock(frameMutex_);
        // The present callback tests this under the same mutex, so a frame that finishes late is
        // not stored after the reset.
        framesShown_ = visible;
        if (!visible) frame_.reset();
    }
    bool report = false;
    {
        std::lock_guard lock(rendererState_.mutex);
        // DSR 998 and DECSET 2033 answer from this flag.
        terminal_.flags.setState2033(visible);
        report = terminal_.modes.get(Mode::mode_2033);
    }
    // Sent just when the program has switched the mode on; the mode was read under the lock
    // together with the change of the flag.
    if (report) {
        IoMessage m(IoMessageTag::visibility_report);
        m.visibility = {visible, false};
        queueIo(m);
    }
    RendererMessage r;
    r.tag = RendererMessageTag::visibility_changed;
    r.flag = visible;
    rendererQueue_.push(r, RendererQueue::PushMode::forever);
    wakeRenderer();
}

void EmbeddedSurface::setColorScheme(quorrel_color_scheme_e scheme) {
    if (scheme != QUORREL_COLOR_SCHEME_LIGHT && scheme != QUORREL_COLOR_SCHEME_DARK) return;
    const bool dark = scheme == QUORREL_COLOR_SCHEME_DARK;
    if (dark == dark_) return;
    dark_ = dark;
    // Set before the reload request, because a host that answers with updateConfig has the
    // configuration evaluated against it.
    conditional_.theme = dark ? config::ConditionalState::Theme::dark : config::ConditionalState::Theme::light;
    perform(action::reloadConfig(true));
    queueIo(IoMessage::withFlag(IoMessageTag::color_scheme_report, false));
}

std::string EmbeddedSurface::ttyName() {
    // The io thread publishes the descriptor once the child runs; the
    // session itself is never read from here.
    if (ttyName_) return *ttyName_;
    const int fd = io_.ptyMaster();
    // No descriptor yet gives an empty name that is not cached, so a later call tries again.
    if (fd < 0) return {};
    char buf[128];
    // A name that does not fit into the buffer with its terminating zero makes the call fail, and
    // that is not cached either.
    if (::ptsname_r(fd, buf, sizeof buf) != 0) {
        log::emit(log::Scope::pty, log::Level::error, "error getting name of slave PTY errno=", errno);
        return {};
    }
    ttyName_ = buf;
    return *ttyName_;
}

void EmbeddedSurface::tmuxAnswer(std::uint64_t id, bool follow, bool remember) {
    IoMessage m(IoMessageTag::tmux_answer);
    m.tmuxAnswer.id = id;
    m.tmuxAnswer.follow = follow;
    m.tmuxAnswer.remember = remember;
    queueIo(m);
}

void EmbeddedSurface::closeTmuxQuestion() {
    // Taken out before the host is told, so a second call finds nothing and sends nothing.
    const auto id = std::exchange(tmuxQuestion_, std::nullopt);
    if (!id) return;
    quorrel_action_s a = action::plain(QUORREL_ACTION_TMUX_QUESTION);
    a.action.tmux_question.id = *id;
    a.action.tmux_question.state = QUORREL_TMUX_QUESTION_CLOSED;
    perform(a);
}

std::uint32_t EmbeddedSurface::foregroundPid() {
    const int fd = io_.ptyMaster();
    if (fd < 0) return 0;
    // The result is a process group id, which equals the pid of the group's leader. Zero stands
    // for no terminal or a failed query.
    const pid_t pgrp = ::tcgetpgrp(fd);
    return pgrp < 0 ? 0 : std::uint32_t(pgrp);
}

void EmbeddedSurface::draw() {
    // Draws on the calling thread instead of waking the renderer thread. A failure is logged and
    // not passed to the host.
    if (auto r = renderer_->renderNow(true); !r)
        log::emit(log::Scope::embedded_window, log::Level::error, "error in draw err=", log::ErrorValue(r.error()));
}

void EmbeddedSurface::refresh() { wakeRenderer(); }

FrameRef EmbeddedSurface::frame() {
    std::lock_guard lock(frameMutex_);
    // Hands out a reference taken under the lock, so the renderer can replace the stored frame
    // meanwhile. It is empty before the first frame and after the surface was hidden, until a new
    // one arrives.
    return frame_;
}

}  // namespace quorrel::apprt
