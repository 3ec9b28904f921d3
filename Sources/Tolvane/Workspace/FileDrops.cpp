/*
 * Packs explorer paths into drag data, reads dropped data back as file paths or image bytes, and
 * passes them to a session through the store. The drop zone filters the drag events of its
 * content, draws a highlight over it and hands a drop to the store in a coroutine, or to the chat
 * for images. A drop it cannot read becomes an entry in the store's fileTransfers, keyed by target
 * id. The feedback widget rebuilds itself from that map whenever the store reports a change to it.
 */
#include "Tolvane/Workspace/FileDrops.h"

#include <QBuffer>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <nlohmann/json.hpp>

#include "Tolvane/DesignSystem/Controls/TButton.h"
#include "Tolvane/DesignSystem/Controls/TIconButton.h"
#include "Tolvane/DesignSystem/Controls/TText.h"
#include "Tolvane/DesignSystem/Glyphs/TSpinner.h"
#include "Tolvane/DesignSystem/Painting.h"
#include "Tolvane/DesignSystem/TType.h"
#include "Tolvane/DesignSystem/ToolTips.h"
#include "Tolvane/Model/JSONValue.h"

namespace tolvane {

namespace FileDropProviders {

namespace {

// Reads the path list that provider() stored. No value means the format is absent, the bytes are
// not a JSON array or an element is not a string; paths that are not absolute are merely skipped.
// ["/a", "b"] gives "/a", while ["/a", 1] gives no value.
std::optional<std::vector<std::string>> ownSelection(const QMimeData& data) {
    if (!data.hasFormat(QString::fromLatin1(selectionType))) return std::nullopt;
    const QByteArray bytes = data.data(QString::fromLatin1(selectionType));
    // The last argument turns exceptions off: malformed input comes back as a discarded value,
    // tested on the next line.
    const auto json = nlohmann::json::parse(bytes.toStdString(), nullptr, false);
    if (json.is_discarded() || !json.is_array()) return std::nullopt;
    std::vector<std::string> out;
    for (const auto& element : json) {
        if (!element.is_string()) return std::nullopt;
        const auto path = element.get<std::string>();
        if (path.starts_with("/")) out.push_back(path);
    }
    return out;
}

}  // namespace

// The private list counts only for a drag from this process and comes first; local file URLs
// follow. A drag of /a and /b with /b as the primary path also carries the URL of /b, so
// duplicates are removed and the result is /a, /b.
std::vector<std::string> urls(const QMimeData& data, bool ownProcess) {
    std::vector<std::string> out;
    if (auto own = ownProcess ? ownSelection(data) : std::nullopt) {
        out = std::move(*own);
    }
    for (const QUrl& url : data.urls()) {
        if (url.isLocalFile()) out.push_back(url.toLocalFile().toStdString());
    }
    // The linear search keeps the order of first appearance, which sorting would lose.
    std::vector<std::string> unique;
    for (auto& path : out) {
        if (std::find(unique.begin(), unique.end(), path) == unique.end()) unique.push_back(std::move(path));
    }
    return unique;
}

// Yields at most one image, as PNG bytes. Data with a local file among its URLs yields none, since
// urls() already delivers the file and it would otherwise arrive twice.
std::vector<std::string> imageData(const QMimeData& data) {
    const QList<QUrl> dropped = data.urls();
    const bool files = std::any_of(dropped.begin(), dropped.end(), [](const QUrl& u) { return u.isLocalFile(); });
    if (files) return {};
    // PNG is passed on unchanged; any other format is decoded and encoded again below.
    if (data.hasFormat(QStringLiteral("image/png"))) return {data.data(QStringLiteral("image/png")).toStdString()};
    for (const QString& format : data.formats()) {
        if (!format.startsWith(QLatin1String("image/"))) continue;
        QImage image;
        // The first image format listed decides: if it cannot be decoded, the later ones are not
        // tried.
        if (!image.loadFromData(data.data(format))) return {};
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "PNG")) return {};
        return {png.toStdString()};
    }
    return {};
}

// The caller owns the result. A path inside the selection brings the whole selection along,
// sorted; a path outside it goes alone.
QMimeData* provider(const std::string& path, const std::vector<std::string>& selection) {
    auto* data = new QMimeData();
    std::vector<std::string> paths{path};
    if (std::find(selection.begin(), selection.end(), path) != selection.end()) {
        paths = selection;
        std::sort(paths.begin(), paths.end());
    }
    // Other applications see just the primary file through the URL, while this process reads the
    // full list from the private format.
    data->setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
    data->setData(QString::fromLatin1(selectionType), QByteArray::fromStdString(dumpJSON(nlohmann::json(paths))));
    return data;
}

}  // namespace FileDropProviders

// ---- Drop zone ----

namespace {

// Runs on after dropData has returned, hence the arguments by value. The list is empty when only
// images were dropped.
QCoro::Task<void> handOver(QPointer<TolvaneStore> store, std::vector<std::string> urls, TermTarget target,
                           FileDestination destination) {
    if (!store) co_return;
    co_await store->insertFiles(std::move(urls), std::move(target), destination);
}

// The highlight drawn over the content; it takes no clicks.
class DropHighlight : public QWidget {
public:
    DropHighlight(FileDropZone* zone, QWidget* parent) : QWidget(parent), zone_(zone) {
        // The widget covers the whole zone and would otherwise catch the presses meant for the
        // content below.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    QString title;

protected:
    void paintEvent(QPaintEvent*) override {
        // The overlay stays in place all the time and paints nothing while no highlight is due.
        if (!zone_->highlighted()) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath outline;
        outline.addRoundedRect(QRectF(rect()).adjusted(4, 4, -4, -4), 8, 8);
        p.setPen(QPen(tokenColor(P::TokenName::accent), 2));
        p.drawPath(outline);
        const QString label = QStringLiteral("Add files to ") + title;
        const QFont font = tolvane::font(TType::captionMedium);
        p.setFont(font);
        const QFontMetrics metrics(font);
        // Centres the label with 8 of padding on either side: a label 84 wide in a zone 300 wide
        // gives a tag 100 wide starting at 100.
        const QRectF tag((width() - metrics.horizontalAdvance(label) - 16) / 2.0, 8,
                         metrics.horizontalAdvance(label) + 16, metrics.height() + 16);
        QPainterPath pill;
        pill.addRoundedRect(tag, 7, 7);
        p.fillPath(pill, tokenColor(P::TokenName::accentSoft));
        p.setPen(tokenColor(P::TokenName::accentText));
        p.drawText(tag, Qt::AlignCenter, label);
    }

private:
    FileDropZone* zone_;
};

}  // namespace

FileDropZone::FileDropZone(TolvaneStore& store, QWidget* content, QWidget* parent)
    : QWidget(parent), store_(store), content_(content) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    content_->setParent(this);
    column->addWidget(content_);
    // Not added to the layout, so resizeEvent has to give it its size.
    overlay_ = new DropHighlight(this, this);
    overlay_->raise();
    setAcceptDrops(true);
    content_->setAcceptDrops(true);
    // Drags over the content are handled in eventFilter.
    content_->installEventFilter(this);
    connect(&store_, &TolvaneStore::changed, overlay_, [this](TolvaneStore::Field field) {
        if (field == TolvaneStore::Field::fileDropHover) overlay_->update();
    });
}

void FileDropZone::setTarget(std::optional<TermTarget> target, FileDestination destination) {
    target_ = std::move(target);
    destination_ = destination;
    // The constructor stores a DropHighlight here, so the cast holds.
    static_cast<DropHighlight*>(overlay_)->title = target_ ? QString::fromStdString(target_->title) : QString();
    overlay_->update();
}

void FileDropZone::setPreview(bool preview) {
    preview_ = preview;
    overlay_->update();
}

// Without a target nothing is highlighted. Otherwise one of three things is enough: a drag over
// the content, the preview flag, or the store's hover naming this target when the zone follows the
// composer.
bool FileDropZone::highlighted() const {
    if (!enabled_ || !target_) return false;
    return targeted_ || preview_ || (fromComposer_ && store_.fileDropHover() == target_->id());
}

// False means the drop was not taken. Unreadable data still returns true, because the failure is
// then reported as a transfer.
bool FileDropZone::dropData(const QMimeData& data, bool ownProcess) {
    if (!enabled_ || !target_) return false;
    const auto urls = FileDropProviders::urls(data, ownProcess);
    // Images are not read for a terminal, so a drop there with image data and no files ends in the
    // failure entry below.
    const auto images =
        destination_ == FileDestination::terminal ? std::vector<std::string>{} : FileDropProviders::imageData(data);
    for (const auto& image : images) store_.chat()->attachImage(image, *target_, store_);
    if (!urls.empty() || !images.empty()) {
        handOver(QPointer<TolvaneStore>(&store_), urls, *target_, destination_);
        return true;
    }
    // The map is copied, changed and set back as a whole, so entries of other targets are kept.
    auto transfers = store_.fileTransfers();
    transfers[target_->id()] = FileTransfer{"Could not read dropped files",
                                            false,
                                            "Try dragging the original files or folders from the file manager again.",
                                            "tolvane upload --help",
                                            true,
                                            "Copy command"};
    store_.setFileTransfers(std::move(transfers));
    return true;
}

bool FileDropZone::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::DragEnter: {
        auto* drag = static_cast<QDragEnterEvent*>(event);
        if (!enabled_ || !target_) return false;
        // Cleared again by a leave or a drop.
        targeted_ = true;
        overlay_->update();
        // Qt sends the later move and drop events only if the enter event was accepted.
        drag->acceptProposedAction();
        return true;
    }
    case QEvent::DragMove:
        if (enabled_ && target_) {
            static_cast<QDragMoveEvent*>(event)->acceptProposedAction();
            return true;
        }
        return false;
    case QEvent::DragLeave:
        targeted_ = false;
        overlay_->update();
        return false;
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        // A drop is not followed by a leave event, so the highlight has to end here too.
        targeted_ = false;
        overlay_->update();
        // The source is non-null only when the drag began in this application, which decides
        // whether the private path list is read.
        if (dropData(*drop->mimeData(), drop->source() != nullptr)) {
            drop->acceptProposedAction();
            return true;
        }
        return false;
    }
    default: return QWidget::eventFilter(watched, event);
    }
}

void FileDropZone::paintEvent(QPaintEvent*) {}

void FileDropZone::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    overlay_->setGeometry(rect());
    // Keeps the highlight above the content.
    overlay_->raise();
}

void FileDropZone::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Clears the shared hover only if it names this zone's target, so that of another one is left
    // alone.
    if (fromComposer_ && target_ && store_.fileDropHover() == target_->id()) store_.setFileDropHover(std::nullopt);
}

// ---- Transfer feedback ----

FileTransferFeedback::FileTransferFeedback(TolvaneStore& store, QWidget* parent) : QWidget(parent), store_(store) {
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    connect(&store_, &TolvaneStore::changed, this, [this](TolvaneStore::Field field) {
        if (field == TolvaneStore::Field::fileTransfers) rebuild();
    });
    // No key is set yet, so this first run just hides the widget.
    rebuild();
}

void FileTransferFeedback::setTarget(std::optional<std::string> key) {
    key_ = std::move(key);
    rebuild();
}

void FileTransferFeedback::copyCommand() {
    if (!shown_ || !shown_->command) return;
    if (auto* clipboard = QGuiApplication::clipboard()) clipboard->setText(QString::fromStdString(*shown_->command));
}

// Only the store is changed; the widget goes away when the store's signal leads to rebuild.
void FileTransferFeedback::dismiss() {
    if (!key_) return;
    auto transfers = store_.fileTransfers();
    transfers.erase(*key_);
    store_.setFileTransfers(std::move(transfers));
}

void FileTransferFeedback::rebuild() {
    std::optional<FileTransfer> transfer;
    if (key_) {
        if (auto it = store_.fileTransfers().find(*key_); it != store_.fileTransfers().end()) transfer = it->second;
    }
    // Other targets' transfers change the same map, and an unchanged entry must not recreate the
    // widgets. With no content the code runs on and, without a transfer, merely hides the widget
    // again.
    if (transfer == shown_ && content_) return;
    shown_ = transfer;
    if (content_) {
        // Out of the tree at once; deleted later, since a button inside may be what asked.
        content_->hide();
        content_->setParent(nullptr);
        content_->deleteLater();
    }
    content_ = nullptr;
    setVisible(transfer.has_value());
    if (!transfer) return;
    content_ = new QWidget(this);
    content_->setAccessibleName(QString::fromStdString(transfer->message));
    auto* rows = new QVBoxLayout(content_);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(4);
    auto* line = new QHBoxLayout();
    line->setSpacing(6);
    if (transfer->busy) line->addWidget(new TSpinner(12, P::TokenName::text3, false, content_));
    line->addWidget(new TText(QString::fromStdString(transfer->message), TType::caption,
                              transfer->failed ? P::TokenName::badFg : P::TokenName::text2, 2, content_),
                    1);
    // While busy there is a spinner and no way to dismiss; the close button appears once the
    // transfer has ended.
    if (!transfer->busy) {
        line->addWidget(new TIconButton(
            Glyph::close, TIconButton::Options{.size = TButtonSize::sm}, QStringLiteral("Dismiss file status"),
            [this] { dismiss(); }, content_));
    }
    rows->addLayout(line);
    if (transfer->hint) {
        auto* hint =
            new TText(QString::fromStdString(*transfer->hint), TType::caption, P::TokenName::text2, 2, content_);
        hint->setToolTip(plainToolTip(QString::fromStdString(*transfer->hint)));
        rows->addWidget(hint);
    }
    if (transfer->command) {
        auto* copy = new TButton(
            QString::fromStdString(transfer->copyLabel),
            TButton::Options{.kind = TButtonKind::quiet,
                             .size = TButtonSize::sm,
                             .help = QString::fromStdString(*transfer->command)},
            [this] { copyCommand(); }, content_);
        copy->setObjectName(QStringLiteral("copy"));
        rows->addWidget(copy, 0, Qt::AlignLeft);
    }
    column_->addWidget(content_);
}

}  // namespace tolvane

#include "moc_FileDrops.cpp"
