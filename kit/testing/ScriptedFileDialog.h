/*
 * A file-dialog backend whose picture choices, save path and photo-permission answer are plain
 * fields that a test fills in before the code under test calls it. Each dialog call is logged, so
 * the test can check what it was asked.
 */
#pragma once
#include "kit/ui/FileDialog.h"

#include <QList>

namespace kit::testing {

// File dialogs whose answers a test sets; it records what each dialog was opened with.
class ScriptedFileDialog final : public FileDialogBackend {
public:
    QStringList openPictures(const QString&, const QStringList& preselected) override
    {
        openedWith << preselected;
        return nextPictures;
    }
    QString savePicture(const QString&, const QString& suggestedName) override
    {
        suggestedNames << suggestedName;
        return nextSavePath;
    }

    PhotoAuthorizationStatus photoAuthorizationStatus() override { return status; }
    PhotoAuthorizationStatus requestPhotoAuthorization() override
    {
        ++authorizationRequests;
        // Granting stores the answer as the status, so a later photoAuthorizationStatus() reports
        // it, as after a real permission prompt.
        status = answer;
        return answer;
    }

    PhotoAuthorizationStatus status = PhotoAuthorizationStatus::Authorized;
    PhotoAuthorizationStatus answer = PhotoAuthorizationStatus::Authorized;
    int authorizationRequests = 0;
    QStringList nextPictures;
    QString nextSavePath;
    QList<QStringList> openedWith;
    QStringList suggestedNames;
};

} // namespace kit::testing
