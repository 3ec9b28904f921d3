/*
 * Builds a chooser that opens a file dialog without blocking and hands the picked paths over
 * later, from the dialog's signal.
 */
#include "Tolvane/Conversation/AttachmentPanel.h"

#include <QApplication>
#include <QFileDialog>

namespace tolvane::AttachmentPanel {

FileChooser chooser() {
    return [](std::function<void(std::vector<std::string>)> chosen) {
        QWidget* window = QApplication::activeWindow();
        if (!window) return false;
        auto* dialog = new QFileDialog(window, QStringLiteral("Choose files or images (20 MiB each)."));
        // The dialog outlives this call, so it deletes itself once closed.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setFileMode(QFileDialog::ExistingFiles);
        dialog->setLabelText(QFileDialog::Accept, QStringLiteral("Attach"));
        dialog->setWindowModality(Qt::WindowModal);
        QObject::connect(dialog, &QFileDialog::filesSelected, dialog,
                         [chosen = std::move(chosen)](const QStringList& files) {
                             std::vector<std::string> paths;
                             for (const auto& file : files) paths.push_back(file.toStdString());
                             chosen(std::move(paths));
                         });
        // open() returns at once; true therefore means the dialog was shown, not that files were
        // picked.
        dialog->open();
        return true;
    };
}

}  // namespace tolvane::AttachmentPanel
