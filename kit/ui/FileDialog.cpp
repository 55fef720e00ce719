/*
 * Provides file dialogs through a backend held in one process-wide slot: backend() returns the
 * installed one, and setBackend replaces it. The default backend opens modal Qt dialogs to pick
 * pictures to open or a PNG path to save. An empty result from either dialog means the user
 * cancelled.
 */
#include "kit/ui/FileDialog.h"

#include "kit/core/BackendSlot.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

namespace kit {

namespace {

class DesktopFileDialog final : public FileDialogBackend {
public:
    QStringList openPictures(const QString& title, const QStringList& preselected) override
    {
        QFileDialog dialog(nullptr, title, startFolder(preselected), FileDialog::pictureFilter());
        dialog.setFileMode(QFileDialog::ExistingFiles);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        // Several names can be shown chosen only in the dialog's own list.
        if (!preselected.isEmpty()) {
            dialog.setOption(QFileDialog::DontUseNativeDialog);
            // Qt's dialog takes several names as one string of quoted names separated by spaces,
            // for example "a.png" "b.png". Only file names are passed, because the dialog already
            // starts in the first picture's folder.
            QStringList quoted;
            for (const QString& path : preselected)
                quoted << QLatin1Char('"') + QFileInfo(path).fileName() + QLatin1Char('"');
            dialog.selectFile(quoted.join(QLatin1Char(' ')));
        }
        return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles() : QStringList();
    }

    QString savePicture(const QString& title, const QString& suggestedName) override
    {
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
        // Starts in the user's pictures folder with the suggested name filled in, offering only
        // PNG.
        return QFileDialog::getSaveFileName(nullptr, title, QDir(folder).filePath(suggestedName),
                                            QStringLiteral("PNG (*.png)"));
    }

private:
    // Opens the folder of the first preselected picture, or the pictures folder when nothing is
    // preselected.
    static QString startFolder(const QStringList& preselected)
    {
        if (!preselected.isEmpty())
            return QFileInfo(preselected.front()).absolutePath();
        return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    }
};

// A function-local static, so the slot is built on first use.
BackendSlot<FileDialogBackend, DesktopFileDialog>& slot()
{
    static BackendSlot<FileDialogBackend, DesktopFileDialog> instance;
    return instance;
}

} // namespace

std::shared_ptr<FileDialogBackend> FileDialog::backend() { return slot().get(); }

void FileDialog::setBackend(std::shared_ptr<FileDialogBackend> backend) { slot().set(std::move(backend)); }

QString FileDialog::pictureFilter()
{
    return QStringLiteral("Pictures (*.png *.jpg *.jpeg *.gif *.bmp *.webp *.svg)");
}

} // namespace kit
