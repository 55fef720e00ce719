#pragma once
#include "app/QVBaseViewController.h"

#include "kit/net/HttpReply.h"
#include "kit/ui/CollectionViewDataSource.h"
#include "kit/ui/CollectionViewDelegate.h"
#include "kit/ui/PhotoPickerController.h"

#include <QPointer>

#include <memory>
#include <optional>
#include <vector>

namespace kit {
class Button;
class CollectionView;
class Label;
class TextField;
} // namespace kit
class QVPicModel;
class QVTextView;

// The feedback form: a feedback text (checked, sent nowhere), a contact handle and submit. The
// contact handle goes to the user record ("/api/editUserInfo"), after the form has made sure the
// user has one: it registers, or migrates an older account, under a busy overlay first. It also
// keeps a grid of up to three picked pictures, which it fills but does not show.
class QVFeedbackViewController final : public QVBaseViewController,
                                       private kit::CollectionViewDataSource,
                                       private kit::CollectionViewDelegate,
                                       private kit::PhotoPickerDelegate {
    Q_OBJECT
public:
    static constexpr int kMaxPictures = 3;
    static constexpr double kEmptyContactSeconds = 0.2;

    QVFeedbackViewController();
    ~QVFeedbackViewController() override;

    kit::Button* titleButton = nullptr;
    QPointer<QVTextView> textView;
    QPointer<kit::CollectionView> colV;
    std::vector<kit::Image> imgs;
    std::vector<kit::PhotoAsset> assets;
    std::vector<std::shared_ptr<QVPicModel>> imgModels;
    kit::Label* connectTitleL = nullptr;
    kit::TextField* connectTextF = nullptr;
    kit::Button* submitBtn = nullptr;

    void viewTap();
    void submitBtnClick();
    void sendContact(const QString& uid);

    // The picture grid.
    void showPhotoPicker();
    void applyPickedPhotos(const std::vector<kit::Image>& pictures, const std::vector<kit::PhotoAsset>& pickedAssets);
    void deletePicture(kit::IndexPath indexPath);
    void didSelectItemAtIndexPath(kit::CollectionView* collection, kit::IndexPath indexPath) override;

protected:
    void viewDidLoad() override;
    void setUpUI() override;

private:
    int numberOfItemsInSection(kit::CollectionView* collection, int section) override;
    kit::CollectionViewCell* cellForItemAtIndexPath(kit::CollectionView* collection, kit::IndexPath indexPath) override;
    void didFinishPickingPhotos(kit::PhotoPickerController* picker, const std::vector<kit::Image>& photos,
                                const std::vector<kit::PhotoAsset>& pickedAssets) override;

    void setUpContactLabel();
    // Registers (or migrates) and then sends the contact while the form still exists.
    static void sendRegistration(QPointer<QVFeedbackViewController> self, const QMap<QString, QString>& body);

    std::vector<QPointer<kit::View>> ownedFields;
};
