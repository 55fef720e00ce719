#pragma once
#include "kit/ui/FileDialog.h"
#include "kit/ui/Image.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <vector>

namespace kit {

class PhotoPickerController;
class View;

// A picture of the library and where it lives: on a desktop, a picture file.
struct PhotoAsset final {
    QString path;
    friend bool operator==(const PhotoAsset&, const PhotoAsset&) = default;
};

class PhotoPickerDelegate {
public:
    virtual ~PhotoPickerDelegate() = default;
    // The whole choice, pictures and their assets in the same order; not called on cancel.
    virtual void didFinishPickingPhotos(PhotoPickerController* picker, const std::vector<Image>& photos,
                                        const std::vector<PhotoAsset>& assets) = 0;
};

// The photo library's permission: what the file dialogs' backend answers (always granted on a
// desktop). requestAuthorization answers on the main loop.
class PhotoLibrary final {
public:
    [[nodiscard]] static PhotoAuthorizationStatus authorizationStatus();
    static void requestAuthorization(std::function<void(PhotoAuthorizationStatus)> handler);
};

// The multi-picture picker, on a desktop a file dialog filtered to pictures that takes several
// at once, in the order chosen (through FileDialog's backend, scripted in tests).
//   auto* picker = new PhotoPickerController(3, 3, this);
//   picker->selectedAssets = held; picker->presentFrom(view(), true);
// It opens on the next turn of the main loop, reports to the delegate (when it still exists),
// and deletes itself; it goes with the view it was presented from. More pictures than maxImagesCount keep the first ones; files that are not
// readable pictures are left out with their asset.
class PhotoPickerController final : public QObject {
    Q_OBJECT
public:
    PhotoPickerController(int maxImagesCount, int columnNumber, PhotoPickerDelegate* delegate);

    int maxImagesCount = 9;
    int columnNumber = 4;
    bool allowTakePicture = true;
    bool allowTakeVideo = true;
    bool allowPickingVideo = true;
    bool pushPhotoPickerVc = true;
    bool fullScreen = false;
    std::vector<PhotoAsset> selectedAssets;

    void presentFrom(View* view, bool animated);

private:
    void run();

    // The picker lives inside the view it was presented from, so it never outlives its delegate's screen.
    PhotoPickerDelegate* pickerDelegate = nullptr;
    bool presented = false;
};

} // namespace kit
