/*
 * Builds on the base terminal view, adding file drops, submit reports, an outline during drags and
 * the app's colour scheme. A submitting key calls onSubmit before the base class handles the key,
 * and a line break in a paste calls it from pasteRead. The drag handlers share droppedURLs to
 * decide what counts as files, and highlightDrop keeps the flag that paintEvent reads. The scheme
 * is computed from the two objects given to followAppearance, which the constructor first calls
 * with the shared ones. Both callbacks may be empty and are checked before use.
 */
#include "Tolvane/Terminal/TolvaneQuorrelView.h"

#include <QDragEnterEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMimeData>
#include <QPainter>
#include <utility>

#include "Tolvane/DesignSystem/AccessibleEvents.h"
#include "Tolvane/DesignSystem/Painting.h"
#include "Tolvane/DesignSystem/ThemeState.h"
#include "Tolvane/Terminal/TolvaneTerminalAccessible.h"

namespace tolvane {

TolvaneQuorrelView::TolvaneQuorrelView(quorrel::view::TerminalSurfaceOptions options,
                                       std::unique_ptr<quorrel::view::TerminalController> controller, QWidget* parent)
    : TerminalView(std::move(options), std::move(controller), parent) {
    setAcceptDrops(true);
    TolvaneTerminalAccessible::install();
    followAppearance(ThemeState::shared(), SystemAppearance::shared());
    connect(this, &TerminalView::rendererHealthChanged, this, [this](bool healthy) {
        // The exchange is reached only when unhealthy, so a healthy report leaves the flag alone.
        // The first failure in the process sets it and logs, and later ones, from this view or
        // another, stop here.
        if (healthy || std::exchange(rendererProblemLogged, true)) return;
        const QString why = rendererProblem().isEmpty()
                                ? QStringLiteral(
                                      "no usable graphics renderer (OpenGL through EGL), or it failed to "
                                      "draw a frame")
                                : rendererProblem();
        rendererLog()(
            ("Tolvane: terminals cannot be drawn: " + why + "; terminal panes show a notice in place of their screen")
                .toStdString());
    });
}

bool TolvaneQuorrelView::rendererProblemLogged = false;

// Returned by reference so that a caller can assign another sink in its place.
LogSink& TolvaneQuorrelView::rendererLog() {
    static LogSink sink = SystemLog::sink();
    return sink;
}

void TolvaneQuorrelView::followAppearance(ThemeState& themes, SystemAppearance& system) {
    // Drops the links to the previous pair. Without this a second call would leave this view
    // reacting to objects it no longer draws from, or twice to the same one.
    if (themes_) disconnect(themes_, nullptr, this, nullptr);
    if (system_) disconnect(system_, nullptr, this, nullptr);
    themes_ = &themes;
    system_ = &system;
    // A theme applied, or the desktop switching while the app follows it.
    connect(&themes, &ThemeState::revisionChanged, this, &TolvaneQuorrelView::updateColorScheme);
    connect(&system, &SystemAppearance::changed, this, &TolvaneQuorrelView::updateColorScheme);
    if (isVisible()) updateColorScheme();
}

quorrel::view::TerminalColorScheme TolvaneQuorrelView::appearanceColorScheme() const {
    // The pointers are guarded and turn null when their object is destroyed; the base class then
    // decides.
    if (!themes_ || !system_) return TerminalView::appearanceColorScheme();
    return matchesDark(drawingAppearance(*themes_, *system_)) ? quorrel::view::TerminalColorScheme::dark
                                                              : quorrel::view::TerminalColorScheme::light;
}

void TolvaneQuorrelView::focusInEvent(QFocusEvent* e) {
    TerminalView::focusInEvent(e);
    if (!AccessibleEvents::listening()) return;
    // A reader told of the focus asks for the text: the terminal's own interface answers.
    AccessibleEvents::served<TolvaneTerminalAccessible>(this);
    AccessibleEvents::send(this, QAccessible::Focus);
}

QList<QUrl> TolvaneQuorrelView::droppedURLs(const QMimeData& mime) {
    const QString selectionType = QStringLiteral("local.tolvane.file-selection");
    if (mime.hasFormat(selectionType)) {
        const QJsonDocument doc = QJsonDocument::fromJson(mime.data(selectionType));
        if (doc.isArray()) {
            const QJsonArray items = doc.array();
            // One entry that is not a string rejects the whole array and the URLs below are tried.
            // Relative paths are merely skipped: ["/a", "b"] gives /a alone, while ["/a", 3] falls
            // through. An empty array returns an empty list without trying the URLs.
            if (std::all_of(items.begin(), items.end(), [](const QJsonValue& v) { return v.isString(); })) {
                QList<QUrl> out;
                for (const QJsonValue& v : items)
                    if (v.toString().startsWith(QLatin1Char('/'))) out << QUrl::fromLocalFile(v.toString());
                return out;
            }
        }
    }
    QList<QUrl> files;
    for (const QUrl& url : mime.urls())
        if (url.isLocalFile()) files << url;
    return files;
}

void TolvaneQuorrelView::keyPressEvent(QKeyEvent* e) {
    const auto mods = e->modifiers();
    const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    // Ctrl+J and Ctrl+M are the control characters line feed and carriage return, so they submit
    // as Enter does. With Shift held none of these keys count.
    const bool ctrlOnly = (mods & Qt::ControlModifier) && !(mods & Qt::ShiftModifier);
    // A paste's line break submits once its text is read (pasteRead).
    const bool submits =
        (enter && !(mods & Qt::ShiftModifier)) || (ctrlOnly && (e->key() == Qt::Key_J || e->key() == Qt::Key_M));
    if (submits && onSubmit) onSubmit();
    TerminalView::keyPressEvent(e);
}

void TolvaneQuorrelView::copy() { copySelectedTextToClipboard(); }

// The clipboard is read once, by the paste request; its text comes back to pasteRead.
void TolvaneQuorrelView::paste() { pasteFromClipboard(); }

void TolvaneQuorrelView::pasteRead(const QString& text) {
    if ((text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'))) && onSubmit) onSubmit();
}

void TolvaneQuorrelView::selectAll() { TerminalView::selectAll(); }

void TolvaneQuorrelView::highlightDrop(bool on) {
    // Drag moves arrive in quick succession; only a real change asks for a repaint.
    if (highlight_ == on) return;
    highlight_ = on;
    update();
}

void TolvaneQuorrelView::dragEnterEvent(QDragEnterEvent* e) {
    const bool files = !droppedURLs(*e->mimeData()).isEmpty();
    highlightDrop(files);
    if (files) e->acceptProposedAction();
    else e->ignore();
}

void TolvaneQuorrelView::dragMoveEvent(QDragMoveEvent* e) {
    const bool files = !droppedURLs(*e->mimeData()).isEmpty();
    highlightDrop(files);
    if (files) e->acceptProposedAction();
    else e->ignore();
}

void TolvaneQuorrelView::dragLeaveEvent(QDragLeaveEvent* e) {
    highlightDrop(false);
    e->accept();
}

void TolvaneQuorrelView::dropEvent(QDropEvent* e) {
    // Qt sends no leave event after a drop, so the outline has to be cleared here, even if the
    // drop is then ignored.
    highlightDrop(false);
    const QList<QUrl> urls = droppedURLs(*e->mimeData());
    if (urls.isEmpty() || !onDropFiles) return e->ignore();
    onDropFiles(urls);
    e->acceptProposedAction();
}

void TolvaneQuorrelView::paintEvent(QPaintEvent* e) {
    TerminalView::paintEvent(e);
    if (!highlight_) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(tokenColor(P::TokenName::accent), 2));
    // The pen is 2 wide and centred on its path, so an inset of 1 keeps the whole stroke inside:
    // on the left edge it covers 0 to 2.
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
}

}  // namespace tolvane

#include "moc_TolvaneQuorrelView.cpp"
