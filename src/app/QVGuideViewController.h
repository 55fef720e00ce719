#pragma once
#include "app/QVBaseMainViewController.h"

#include "kit/ui/CollectionView.h"

#include <QPointer>
#include <QStringList>

namespace kit {
class Button;
}

// The onboarding guide: three screen-sized pictures paged sideways (drag, wheel or arrow keys)
// or with one large button; the button on the last page replaces the key window's root with
// the tab bar.
class QVGuideViewController : public QVBaseMainViewController,
                              private kit::CollectionViewDataSource,
                              private kit::CollectionViewDelegate {
    Q_OBJECT
public:
    QVGuideViewController();

    // The picture set for an interface language and a screen height.
    [[nodiscard]] static QStringList guidePicturesFor(const QString& language, double screenHeight);

    void guideButtonClick();

    // The paging list of pictures: one page per entry of `pics`.
    QPointer<kit::CollectionView> guideCollectionView;
    QStringList pics{QStringLiteral("guide1X"), QStringLiteral("guide2X"), QStringLiteral("guide3X")};
    int scrollRow = 0;
    kit::Button* guideButton = nullptr;

protected:
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    virtual void setUpGuideView();
    virtual void loadGuidePictures();

private:
    int numberOfItemsInSection(kit::CollectionView* collection, int section) override;
    kit::CollectionViewCell* cellForItemAtIndexPath(kit::CollectionView* collection, kit::IndexPath indexPath) override;
    void scrollViewDidScroll(kit::ScrollView* scrollView) override;
};
