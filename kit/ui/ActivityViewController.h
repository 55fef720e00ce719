#pragma once
#include "kit/ui/Image.h"
#include "kit/ui/ViewController.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <variant>
#include <vector>

namespace kit {

class Button;

// One thing to share: a picture, a link or a text.
using ActivityItem = std::variant<Image, QUrl, QString>;

// The share sheet. On a desktop it offers what the desktop can do with the items, in this
// order and only where they apply:
//   "copy"       all texts and links, one a line, and the first picture, to the clipboard;
//   "saveToFile" the first picture as a PNG file, where the save dialog says (FileDialog);
//   "mail"       a new message through the desktop's mailto: handler, the first text as its
//                subject and every text and link as its body (a mailto: link carries no picture);
// then Cancel. It slides up from the bottom of the window over a dimmed backdrop; a tap on the
// backdrop cancels. The activity runs once the sheet has gone; completionWithItemsHandler hears
// which one ran (empty when cancelled) and whether it succeeded. The sheet's own texts follow
// the user's first preferred language.
//   auto* sheet = new ActivityViewController({Image::named("logo"), link, name});
//   sheet->presentFrom(view(), true);
class ActivityViewController final : public ViewController {
    Q_OBJECT
public:
    static constexpr double kPresentSeconds = 0.3;

    explicit ActivityViewController(std::vector<ActivityItem> activityItems);

    [[nodiscard]] const std::vector<ActivityItem>& activityItems() const { return items; }
    // The activity types offered, in their order ("copy", "saveToFile", "mail").
    [[nodiscard]] QStringList activityTypes() const;
    // Each activity's button carries its type as object name.
    [[nodiscard]] Button* buttonForActivity(const QString& type) const;

    std::function<void(const QString& activityType, bool completed)> completionWithItemsHandler;

    // Shows the sheet over the whole window of `view`; the window owns it from then on.
    void presentFrom(View* view, bool animated);
    // Closes the sheet, then runs `type` (none: cancelled).
    void finish(const QString& type);

protected:
    void loadView() override;

private:
    void buildContent();
    [[nodiscard]] bool perform(const QString& type) const;
    [[nodiscard]] QString itemsText() const;
    [[nodiscard]] QString firstText() const;
    [[nodiscard]] const Image* firstImage() const;

    std::vector<ActivityItem> items;
    View* sheet = nullptr;
    bool finishing = false;
};

} // namespace kit
