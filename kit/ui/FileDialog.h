#pragma once
#include <QString>
#include <QStringList>

#include <memory>

namespace kit {

// The desktop's file dialogs, behind a backend that tests replace: the photo picker and the
// share sheet choose files through it. The real backend shows Qt's dialogs (modal).
// The photo library's permission, in the platform's numbering.
enum class PhotoAuthorizationStatus { NotDetermined = 0, Restricted = 1, Denied = 2, Authorized = 3, Limited = 4 };

class FileDialogBackend {
public:
    virtual ~FileDialogBackend() = default;
    // A desktop asks no permission to read pictures: both answer Authorized.
    [[nodiscard]] virtual PhotoAuthorizationStatus photoAuthorizationStatus() { return PhotoAuthorizationStatus::Authorized; }
    [[nodiscard]] virtual PhotoAuthorizationStatus requestPhotoAuthorization() { return PhotoAuthorizationStatus::Authorized; }
    // Pictures to open, in the order chosen; `preselected` are shown chosen when the dialog can.
    // Empty when cancelled.
    [[nodiscard]] virtual QStringList openPictures(const QString& title, const QStringList& preselected) = 0;
    // Where to save a picture; empty when cancelled.
    [[nodiscard]] virtual QString savePicture(const QString& title, const QString& suggestedName) = 0;
};

class FileDialog final {
public:
    [[nodiscard]] static std::shared_ptr<FileDialogBackend> backend();
    // Installs a backend (tests); none puts the desktop's dialogs back.
    static void setBackend(std::shared_ptr<FileDialogBackend> backend);
    // The name filter of the picture formats the application can read.
    [[nodiscard]] static QString pictureFilter();
};

} // namespace kit
