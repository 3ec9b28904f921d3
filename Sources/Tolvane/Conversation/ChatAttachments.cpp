// Attachments of a target's draft: files checked against the limits, images with a thumbnail,
// pasted images saved to a private folder, refusals kept as the draft's attachment failure.

#include <sys/stat.h>

#include <QBuffer>
#include <QImage>
#include <QSaveFile>
#include <QUuid>
#include <algorithm>
#include <filesystem>

#include "Tolvane/Bridge/CLILocator.h"
#include "Tolvane/Conversation/ChatSession.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane {

namespace {

namespace fs = std::filesystem;

constexpr int thumbnailSize = 40;

// Goes by the extension alone, ignoring case: "Photo.JPG" counts as an image, and the content is
// not looked at.
bool imageType(const fs::path& path) {
    auto ext = path.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext == ".png" || ext == ".jpg" || ext == ".jpeg" || ext == ".gif" || ext == ".webp";
}

// Gives nothing when the file can't be decoded or encoded; the caller then keeps the attachment as
// an image without a thumbnail.
std::optional<Bytes> thumbnail(const std::string& path) {
    QImage image(QString::fromStdString(path));
    if (image.isNull()) return std::nullopt;
    // The aspect ratio is ignored, so a 400 by 200 picture is squeezed into 40 by 40.
    const QImage small = image.scaled(thumbnailSize, thumbnailSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!small.save(&buffer, "PNG")) return std::nullopt;
    Bytes bytes;
    bytes.data.assign(png.begin(), png.end());
    return bytes;
}

std::string uuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString(); }

// Not run here: it is stored next to a refusal, as the command that belongs to the failed file.
std::vector<std::string> readCommand(const TermTarget& target, const std::string& path) {
    return {"send", target.target, "--text", "Read the attachment", "--attach", path, "--queue"};
}

}  // namespace

// The selected target's list lives in the session's own fields; any other target's list is read
// from the stored drafts.
std::vector<DraftAttachment> ChatSession::attachments(const TermTarget& target) const {
    if (draftTarget_ == target.id()) return draftAttachments_;
    return drafts_.get(target.id()).attachments.value_or(std::vector<DraftAttachment>{});
}

void ChatSession::keepAttachment(const DraftAttachment& attachment, const TermTarget& target) {
    if (draftTarget_ == target.id()) {
        auto list = draftAttachments_;
        list.push_back(attachment);
        // The setter both updates the field and persists the draft, so no separate put is needed
        // on this path.
        setDraftAttachments(std::move(list));
        return;
    }
    // The target isn't the selected one, so its stored draft is read, extended and put back whole;
    // the fields on screen stay untouched.
    auto stored = drafts_.get(target.id());
    if (!stored.attachments) stored.attachments.emplace();
    stored.attachments->push_back(attachment);
    drafts_.put(std::move(stored), target.id());
}

void ChatSession::attachmentFailed(const Envelope& failure, const std::vector<std::string>& command,
                                   const TermTarget& target) {
    if (draftTarget_ == target.id()) {
        // The command goes first because setting the failure persists the draft, and that snapshot
        // should already hold the matching command.
        setAttachmentCommand(command);
        setAttachmentFailure(failure);
        return;
    }
    auto stored = drafts_.get(target.id());
    stored.attachmentCommand = command;
    stored.attachmentFailure = failure;
    drafts_.put(std::move(stored), target.id());
}

void ChatSession::attachmentIssue(const std::string& message, const std::string& hint, const std::string& code,
                                  const std::vector<std::string>& command, const TermTarget& target) {
    attachmentFailed(Envelopes::failure(std::nullopt, code, message, hint), command, target);
}

void ChatSession::attachFiles(const std::vector<std::string>& paths, const TermTarget& target, TolvaneStore& store) {
    if (store.mock()) return;
    // Makes the draft current when the target is the store's terminal, so that the files land in
    // the live fields. For other targets the stored draft is changed instead.
    if (store.terminal() && store.terminal()->id() == target.id()) selectDraft(target, store);
    for (const auto& path : paths) {
        const auto command = readCommand(target, path);
        std::error_code error;
        const auto status = fs::status(path, error);
        if (error) {
            attachmentIssue("Could not read attachment", "Choose the file again and check its permissions.",
                            "attachment_type_unsupported", command, target);
            // A refused file doesn't end the batch; the files after it are still tried. Each
            // refusal replaces the one before, so the last one remains.
            continue;
        }
        // status() follows symbolic links, so a link to a regular file passes while folders,
        // sockets and devices are refused.
        if (!fs::is_regular_file(status)) {
            attachmentIssue("Choose individual files", "Folders are never uploaded as chat attachments.",
                            "attachment_type_unsupported", command, target);
            continue;
        }
        const auto rawSize = fs::file_size(path, error);
        const std::int64_t size = error ? 0 : static_cast<std::int64_t>(rawSize);
        // Read again for each file, so files attached earlier in this same call count towards the
        // limits.
        const auto held = attachments(target);
        std::int64_t total = size;
        for (const auto& a : held) total += a.size;
        // Values equal to a limit pass. With a limit of 10 files, 9 held lets the tenth in (9 > 9
        // is false) and 10 held refuses the next.
        if (size > maxFileSize || held.size() > maxAttachments - 1 || total > maxTotalSize) {
            attachmentIssue("Attachment limit reached", "Use up to 10 files, 20 MiB each and 50 MiB total.",
                            "attachment_type_unsupported", command, target);
            continue;
        }
        // Duplicates are dropped silently, by comparing the path text exactly.
        if (std::any_of(held.begin(), held.end(), [&](const DraftAttachment& a) { return a.path == path; })) continue;
        DraftAttachment attachment;
        attachment.id = uuid();
        attachment.path = path;
        attachment.name = fs::path(path).filename().string();
        attachment.size = size;
        if (imageType(path)) {
            attachment.kind = "image";
            attachment.thumbnail = thumbnail(path);
        } else {
            attachment.kind = "file";
        }
        keepAttachment(attachment, target);
    }
}

// Decodes the pasted bytes, writes them as a PNG file and passes its path to attachFiles, so a
// pasted image goes through the same checks as a picked file.
void ChatSession::attachImage(const std::string& data, const TermTarget& target, TolvaneStore& store) {
    if (store.mock()) return;
    const std::vector<std::string> command = {"help", "send"};
    const auto couldNotSave = [&] {
        attachmentIssue("Could not save pasted image", "Save the image as a file and attach it again.",
                        "attachment_upload_failed", command, target);
    };
    const fs::path folder =
        pastedImages_.empty() ? fs::path(TolvanePaths::support()) / "ComposerAttachments" : fs::path(pastedImages_);
    std::error_code error;
    fs::create_directories(folder, error);
    // The mode is set on an existing folder too, and before any image is written, so only the
    // owner can enter it.
    if (error || ::chmod(folder.c_str(), 0700) != 0) {
        couldNotSave();
        return;
    }
    // Checks the pasted bytes before they are decoded. The PNG written from them may have another
    // size, which attachFiles measures again.
    if (static_cast<std::int64_t>(data.size()) > maxFileSize) {
        attachmentIssue("Image exceeds 20 MiB", "Resize the image before pasting it.", "attachment_upload_failed",
                        command, target);
        return;
    }
    // The file is named .png, so it holds PNG whatever format the clipboard gave.
    const QImage image = QImage::fromData(reinterpret_cast<const uchar*>(data.data()), static_cast<int>(data.size()));
    const auto file = folder / ("Pasted image " + uuid() + ".png");
    QSaveFile out(QString::fromStdString(file.string()));
    // The order matters: each step needs the one before. QSaveFile writes to a temporary file, and
    // only commit() puts it under the final name, so a failed save leaves no partial image there.
    if (image.isNull() || !out.open(QIODevice::WriteOnly) || !image.save(&out, "PNG") || !out.commit()) {
        couldNotSave();
        return;
    }
    attachFiles({file.string()}, target, store);
}

void ChatSession::chooseAttachments(const TermTarget& target, TolvaneStore& store) {
    if (store.mock() || !chooser_) return;
    QPointer<ChatSession> self(this);
    QPointer<TolvaneStore> owner(&store);
    chooser_([self, owner, target](std::vector<std::string> paths) {
        if (!self) return;
        // Attaching waits for the event loop, after the chooser's callback has returned. The
        // session or the store may be gone by then, hence the second check of both pointers.
        self->later([self, owner, target, paths = std::move(paths)] {
            if (self && owner) self->attachFiles(paths, target, *owner);
        });
    });
}

}  // namespace tolvane
