/*
 * Checks how dragged files and pictures are packed and read back, what a drop zone does with them,
 * and how the resulting transfer is shown. Payloads are built by hand as mime data and given to
 * the zone directly, with no real drag. The zone acts on its current target and destination, and
 * its outcome lands in the store or the chat's attachments. The feedback widget draws its state
 * from the store's transfers, keyed by host and unit as in "mac|web".
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QMimeData>
#include <QUrl>

#include "../Store/LaunchTestSupport.h"
#include "Tolvane/DesignSystem/Controls/TButton.h"
#include "Tolvane/DesignSystem/Controls/TIconButton.h"
#include "Tolvane/Workspace/FileDrops.h"

namespace tolvane {
namespace {

using namespace tolvane::testing;

QByteArray picture(const char* format) {
    QImage image(2, 2, QImage::Format_RGB32);
    // A new QImage has uninitialised pixels. Filling it lets two calls give the same bytes, which
    // the PNG comparison below relies on.
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

TEST(FileDropProviders, SelectionFilesAndPictures) {
    // The dragged row belongs to the selection, so the whole selection travels, and it reads back
    // sorted. A row outside the selection, like `/x` below, travels alone.
    std::unique_ptr<QMimeData> drag(FileDropProviders::provider("/b", {"/c", "/b", "/a"}));
    EXPECT_EQ(FileDropProviders::urls(*drag, true), (std::vector<std::string>{"/a", "/b", "/c"}));
    EXPECT_EQ(FileDropProviders::urls(*drag, false), (std::vector<std::string>{"/b"}));  // other apps see the file
    std::unique_ptr<QMimeData> single(FileDropProviders::provider("/x", {"/a"}));
    EXPECT_EQ(FileDropProviders::urls(*single, true), (std::vector<std::string>{"/x"}));

    QMimeData odd;
    // The relative entry is dropped and only the absolute path is kept.
    odd.setData(FileDropProviders::selectionType, "[\"rel\", \"/ok\"]");
    odd.setUrls({QUrl::fromLocalFile("/ok"), QUrl("https://example.org/x")});
    EXPECT_EQ(FileDropProviders::urls(odd, true), (std::vector<std::string>{"/ok"}));
    QMimeData broken;
    broken.setData(FileDropProviders::selectionType, "not json");
    broken.setUrls({QUrl::fromLocalFile("/f")});
    // A selection that cannot be parsed falls back to the plain file URLs.
    EXPECT_EQ(FileDropProviders::urls(broken, true), (std::vector<std::string>{"/f"}));
    EXPECT_TRUE(FileDropProviders::imageData(broken).empty());  // a file URL wins over pictures

    QMimeData png;
    png.setData("image/png", picture("PNG"));
    EXPECT_EQ(FileDropProviders::imageData(png), (std::vector<std::string>{picture("PNG").toStdString()}));
    QMimeData jpeg;
    jpeg.setData("image/jpeg", picture("JPEG"));
    const auto converted = FileDropProviders::imageData(jpeg);
    ASSERT_EQ(converted.size(), 1u);
    // Other picture formats come out as PNG, recognised by the signature's first four bytes.
    EXPECT_TRUE(converted[0].starts_with("\x89PNG"));
}

TEST(FileDropZone, DropsAndTheirOutcomes) {
    LaunchFixture f;
    const TermTarget target{"mac", "web", "web", false};
    QWidget* content = new QWidget;
    FileDropZone zone(*f.store, content);
    QMimeData nothing;
    EXPECT_FALSE(zone.dropData(nothing, false));  // no target yet
    zone.setTarget(target, FileDestination::terminal);
    QMimeData image;
    image.setData("image/png", picture("PNG"));
    // True means the drop was taken, not that it worked: a bare picture dropped on the terminal
    // leaves a failed transfer in the store.
    EXPECT_TRUE(zone.dropData(image, false));
    EXPECT_EQ(f.store->fileTransfers().at("mac|web"),
              (FileTransfer{"Could not read dropped files", false,
                            "Try dragging the original files or folders from the file manager again.",
                            "tolvane upload --help", true, "Copy command"}));
    zone.setTarget(target, FileDestination::chat);
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile("/a"), QUrl::fromLocalFile("/a")});
    EXPECT_TRUE(zone.dropData(files, false));
    f.settle();
    // The same file given twice is attached once.
    EXPECT_EQ(f.chat->attached, (std::vector<std::vector<std::string>>{{"/a"}}));
    zone.setEnabledZone(false);
    zone.setPreview(true);
    EXPECT_FALSE(zone.highlighted());
    EXPECT_FALSE(zone.dropData(files, false));
    zone.setEnabledZone(true);
    // The preview set while the zone was disabled was kept, so enabling it is enough to light it
    // up.
    EXPECT_TRUE(zone.highlighted());
    zone.setPreview(false);
    zone.setHighlightFromComposer(true);
    f.store->setFileDropHover("mac|web");
    EXPECT_TRUE(zone.highlighted());
    // Shown first because Qt sends a hide event only to a widget that was visible; hiding then
    // clears the hover held in the store.
    zone.show();
    zone.hide();
    EXPECT_FALSE(f.store->fileDropHover());
}

TEST(FileTransferFeedback, FailedAndRunningTransfers) {
    LaunchFixture f;
    FileTransferFeedback feedback(*f.store);
    feedback.setTarget("far|api");
    EXPECT_TRUE(feedback.isHidden());
    f.store->setFileTransfers(
        {{"far|api", FileTransfer{"Upload failed", false, "Check", "tolvane upload /x", true, "Copy command"}}});
    EXPECT_FALSE(feedback.isHidden());
    EXPECT_TRUE(feedback.findChild<TButton*>("copy"));
    EXPECT_TRUE(feedback.findChild<TIconButton*>());
    feedback.dismiss();
    // Dismissing removes the entry from the store, not just from view.
    EXPECT_TRUE(f.store->fileTransfers().empty());
    f.store->setFileTransfers(
        {{"far|api", FileTransfer{"Uploading 1 item to Far box\u2026", true, {}, {}, false, "Copy command"}}});
    QCoreApplication::processEvents();
    // A running transfer offers neither copying nor dismissing, so both buttons of the failed one
    // must be gone.
    EXPECT_FALSE(feedback.findChild<TButton*>("copy"));
    EXPECT_FALSE(feedback.findChild<TIconButton*>());
}

}  // namespace
}  // namespace tolvane
