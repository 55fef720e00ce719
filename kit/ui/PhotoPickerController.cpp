/*
 * Asks the file dialog backend for photo permission and runs a multi-picture picker through it.
 * presentFrom parents the picker to a view and defers run to the next main-loop turn. run opens
 * the dialog with selectedAssets' paths preselected, schedules the picker's deletion, and passes
 * the readable pictures, capped at maxImagesCount, to the delegate.
 */
#include "kit/ui/PhotoPickerController.h"

#include "kit/core/Dispatch.h"
#include "kit/ui/View.h"


namespace kit {

PhotoAuthorizationStatus PhotoLibrary::authorizationStatus() { return FileDialog::backend()->photoAuthorizationStatus(); }

void PhotoLibrary::requestAuthorization(std::function<void(PhotoAuthorizationStatus)> handler)
{
    // The backend is asked at once; only the handler's call is deferred, so the handler runs after
    // requestAuthorization has returned.
    const PhotoAuthorizationStatus answer = FileDialog::backend()->requestPhotoAuthorization();
    Dispatch::mainAsync([handler, answer] {
        if (handler)
            handler(answer);
    });
}

PhotoPickerController::PhotoPickerController(int maxImages, int columns, PhotoPickerDelegate* delegate)
    : maxImagesCount(maxImages)
    , columnNumber(columns)
    , pickerDelegate(delegate)
{
}

void PhotoPickerController::presentFrom(View* view, bool)
{
    if (presented)
        return;
    presented = true;
    setParent(view);
    QPointer<PhotoPickerController> self(this);
    Dispatch::mainAsync([self] {
        if (self)
            self->run();
    });
}

void PhotoPickerController::run()
{
    QStringList preselected;
    for (const PhotoAsset& asset : selectedAssets)
        preselected << asset.path;
    QPointer<PhotoPickerController> self(this);
    const QStringList chosen = FileDialog::backend()->openPictures(QString(), preselected);
    // The view it was presented from (and so the picker) may have gone while the dialog was open.
    if (!self)
        return;
    // deleteLater keeps the picker alive through the delegate's callback below, which receives it
    // as `picker`.
    deleteLater();
    if (chosen.isEmpty() || !pickerDelegate)
        return; // cancelled
    std::vector<Image> photos;
    std::vector<PhotoAsset> assets;
    for (const QString& path : chosen) {
        // Only readable pictures count toward the cap. For example, with a cap of 3 and five files
        // whose second is unreadable, files 1, 3 and 4 are kept.
        if (int(photos.size()) >= maxImagesCount)
            break;
        Image image = Image::fromFile(path);
        if (image.isNull())
            continue;
        photos.push_back(image);
        assets.push_back({path});
    }
    pickerDelegate->didFinishPickingPhotos(this, photos, assets);
}

} // namespace kit
