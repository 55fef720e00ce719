/*
 * Builds and runs a share sheet over a list of pictures, links and texts. activityTypes decides
 * which actions apply, loadView and buildContent lay out a dimmed backdrop holding a panel with
 * one button per action plus a Cancel button, and presentFrom attaches it to the host window and
 * slides it up. finish slides it away first, and only then does perform carry out the chosen
 * action and report to completionWithItemsHandler. The finishing flag lets only the first close
 * run, and the controller deletes itself once closed or when it finds no host.
 */
#include "kit/ui/ActivityViewController.h"

#include "kit/core/Locale.h"
#include "kit/core/Log.h"
#include "kit/core/ScreenProfile.h"
#include "kit/ui/Application.h"
#include "kit/ui/Button.h"
#include "kit/ui/FileDialog.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/Pasteboard.h"

#include <QMouseEvent>
#include <QPointer>

namespace kit {

namespace {

constexpr double kMargin = 8;
constexpr double kRowHeight = 57;
constexpr double kHeaderHeight = 72;
constexpr double kGap = 8;
const QColor kDimming(0, 0, 0, 102);
const QColor kSheetColor(242, 242, 247);
const QColor kSeparatorColor(60, 60, 67, 60);
const QColor kActionColor(0x00, 0x7A, 0xFF);
const QColor kSecondaryColor(60, 60, 67, 153);

const QString kCopy = QStringLiteral("copy");
const QString kSave = QStringLiteral("saveToFile");
const QString kMail = QStringLiteral("mail");

// The sheet's own words, in the user's first preferred language.
QString text(const QString& key)
{
    const QStringList languages = Locale::preferredLanguages();
    const QString first = languages.isEmpty() ? QString() : languages.front();
    // Column 0 is used for every language that does not start with "zh". For example "zh-Hant-TW"
    // gives 2, "zh-Hans" gives 1 and "en-GB" gives 0; with no preferred language, the empty string
    // also gives 0.
    int column = 0;
    if (first.startsWith(QLatin1String("zh-Hant")) || first.startsWith(QLatin1String("zh-TW"))
        || first.startsWith(QLatin1String("zh-HK")))
        column = 2;
    else if (first.startsWith(QLatin1String("zh")))
        column = 1;
    static const QHash<QString, QStringList> table{
        {kCopy, {QStringLiteral("Copy"), QStringLiteral("拷贝"), QStringLiteral("拷貝")}},
        {kSave, {QStringLiteral("Save Image"), QStringLiteral("存储图像"), QStringLiteral("儲存影像")}},
        {kMail, {QStringLiteral("Mail"), QStringLiteral("邮件"), QStringLiteral("郵件")}},
        {QStringLiteral("cancel"), {QStringLiteral("Cancel"), QStringLiteral("取消"), QStringLiteral("取消")}},
    };
    // An unknown key finds an empty list, whose value at any column is an empty string.
    return table.value(key).value(column);
}

class SheetBackdrop final : public View {
public:
    using View::View;
    std::function<void()> tappedOutside;

protected:
    // Accepting the press keeps it from the views under the backdrop; the release, when it reaches
    // the backdrop, is taken as a tap outside the sheet.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        event->accept();
        if (tappedOutside)
            tappedOutside();
    }
};

} // namespace

ActivityViewController::ActivityViewController(std::vector<ActivityItem> activityItems)
    : items(std::move(activityItems))
{
}

// Null images are skipped; the pointer points into items and stays valid only while items is
// unchanged.
const Image* ActivityViewController::firstImage() const
{
    for (const ActivityItem& item : items)
        if (const auto* image = std::get_if<Image>(&item); image && !image->isNull())
            return image;
    return nullptr;
}

QString ActivityViewController::firstText() const
{
    for (const ActivityItem& item : items)
        if (const auto* text = std::get_if<QString>(&item); text && !text->isEmpty())
            return *text;
    return {};
}

// Texts and valid links are joined in item order, one per line, and pictures add nothing. For
// example {"Hi", a link, a picture} gives "Hi\n" followed by the link.
QString ActivityViewController::itemsText() const
{
    QStringList lines;
    for (const ActivityItem& item : items) {
        if (const auto* text = std::get_if<QString>(&item); text && !text->isEmpty())
            lines << *text;
        else if (const auto* url = std::get_if<QUrl>(&item); url && url->isValid())
            lines << url->toString();
    }
    return lines.join(QLatin1Char('\n'));
}

QStringList ActivityViewController::activityTypes() const
{
    QStringList types;
    const bool hasText = !itemsText().isEmpty();
    if (hasText || firstImage())
        types << kCopy;
    if (firstImage())
        types << kSave;
    if (hasText)
        types << kMail;
    return types;
}

Button* ActivityViewController::buttonForActivity(const QString& type) const
{
    // Null until buildContent has created the sheet, which happens when the view loads.
    return sheet ? sheet->findChild<Button*>(type) : nullptr;
}

void ActivityViewController::loadView()
{
    const auto& screen = ScreenProfile::current();
    auto* backdrop = new SheetBackdrop(Rect{0, 0, screen.width, screen.height});
    backdrop->setBackgroundColor(kDimming);
    // A tap on the dimmed area cancels: finish with no type.
    backdrop->tappedOutside = [this] { finish({}); };
    setView(backdrop);
    buildContent();
}

void ActivityViewController::buildContent()
{
    View* root = view();
    // With three actions, the panel is 72 + 3 × 57 = 243 high, Cancel starts at 243 + 8 = 251, and
    // the sheet is 243 + 8 + 57 = 308 high.
    const double width = root->frame().width - 2 * kMargin;
    const QStringList types = activityTypes();

    sheet = new View(root);
    auto* panel = new View(sheet);
    panel->setBackgroundColor(kSheetColor);
    panel->setCornerRadius(13);
    panel->setClipsToBounds(true);

    // The header shows what is shared: the picture, the first text and the first link.
    double y = 0;
    auto* thumbnail = new ImageView(Rect{16, 14, 44, 44}, panel);
    thumbnail->setContentMode(ImageView::ContentMode::ScaleAspectFit);
    thumbnail->setCornerRadius(8);
    thumbnail->setClipsToBounds(true);
    if (const Image* image = firstImage())
        thumbnail->setImage(*image);
    auto* title = new Label(Rect{72, 16, width - 88, 20}, panel);
    title->setFont(Font::systemFont(15, Font::Weight::Semibold));
    title->setText(firstText());
    auto* subtitle = new Label(Rect{72, 38, width - 88, 18}, panel);
    subtitle->setFont(Font::systemFont(13));
    subtitle->setTextColor(kSecondaryColor);
    for (const ActivityItem& item : items)
        if (const auto* url = std::get_if<QUrl>(&item)) {
            // Only the first link counts, valid or not; a link with no host, such as a mailto:
            // one, shows in full.
            subtitle->setText(url->host().isEmpty() ? url->toString() : url->host());
            break;
        }
    y = kHeaderHeight;

    for (const QString& type : types) {
        auto* line = new View(Rect{0, y, width, 1}, panel);
        line->setBackgroundColor(kSeparatorColor);
        auto* button = new Button(Rect{0, y + 1, width, kRowHeight - 1}, panel);
        button->setObjectName(type);
        button->setTitle(text(type));
        button->setTitleColor(kActionColor);
        button->setTitleFont(Font::systemFont(20));
        // type is captured by value, so each button finishes with its own activity.
        button->addTarget(this, Button::TouchUpInside, [this, type](Button*) { finish(type); });
        y += kRowHeight;
    }
    panel->setFrame({0, 0, width, y});

    auto* cancel = new Button(Rect{0, y + kGap, width, kRowHeight}, sheet);
    cancel->setObjectName(QStringLiteral("cancel"));
    cancel->setBackgroundColor(Qt::white);
    cancel->setCornerRadius(13);
    cancel->setClipsToBounds(true);
    cancel->setTitle(text(QStringLiteral("cancel")));
    cancel->setTitleColor(kActionColor);
    cancel->setTitleFont(Font::systemFont(20, Font::Weight::Semibold));
    cancel->addTarget(this, Button::TouchUpInside, [this](Button*) { finish({}); });

    const double height = y + kGap + kRowHeight;
    const double bottom = ScreenProfile::current().bottomInset;
    // The sheet sits above the bottom inset, or at least the margin above the bottom; presentFrom
    // places it again once the host's real height is known.
    sheet->setFrame({kMargin, root->frame().height - height - std::max(kMargin, bottom), width, height});
}

void ActivityViewController::presentFrom(View* over, bool animated)
{
    // The host is the window of `over` when that is a View, otherwise `over` itself. With neither,
    // nothing is shown, the handler is never called and the controller deletes itself.
    View* host = over ? qobject_cast<View*>(over->window()) : nullptr;
    if (!host)
        host = over;
    if (!host) {
        deleteLater();
        return;
    }
    setParent(host);
    View* root = view();
    // The backdrop takes the host's size, which can differ from the screen profile's, so the sheet
    // is moved to the bottom again.
    root->setFrame(host->bounds());
    sheet->setOrigin({sheet->frame().x, root->frame().height - sheet->frame().height
                                            - std::max(kMargin, ScreenProfile::current().bottomInset)});
    host->addSubview(root);
    beginAppearanceTransition(true, animated);
    const Rect shown = sheet->frame();
    // When animated, the sheet starts just below the bottom edge and the backdrop fully
    // transparent; the animation brings both to the shown state. Without animation the duration is
    // 0.
    if (animated) {
        root->setAlpha(0);
        sheet->setOrigin({shown.x, root->frame().height});
    }
    // The guard lets the completion do nothing if the controller was destroyed, for instance with
    // its host, during the animation.
    QPointer<ActivityViewController> self(this);
    View::animate(animated ? kPresentSeconds : 0, [this, root, shown] {
        root->setAlpha(1);
        sheet->setFrame(shown);
    }, [self](bool) {
        if (self)
            self->endAppearanceTransition();
    });
}

void ActivityViewController::finish(const QString& type)
{
    // A second call, such as a tap on Cancel while an action is closing the sheet, is ignored, so
    // the handler hears only one outcome.
    if (finishing)
        return;
    finishing = true;
    beginAppearanceTransition(false, true);
    View* root = view();
    QPointer<ActivityViewController> self(this);
    const double height = root->frame().height;
    View::animate(kPresentSeconds, [this, root, height] {
        root->setAlpha(0);
        sheet->setOrigin({sheet->frame().x, height});
    }, [self, type](bool) {
        if (!self)
            return;
        self->view()->removeFromSuperview();
        self->endAppearanceTransition();
        // The action runs only after the sheet is removed, so a save dialog or mail client opens
        // over the plain window. A cancel always reports false.
        const bool completed = !type.isEmpty() && self->perform(type);
        if (self->completionWithItemsHandler)
            self->completionWithItemsHandler(type, completed);
        self->deleteLater();
    });
}

bool ActivityViewController::perform(const QString& type) const
{
    const Image* image = firstImage();
    if (type == kCopy) {
        Pasteboard::general().setContents(itemsText(), image ? image->toQImage() : QImage());
        return true;
    }
    if (type == kSave && image) {
        // The first text names the file, otherwise "picture". ".png" is appended only when the
        // chosen path lacks it in any case, so "photo" becomes "photo.png" while "A.PNG" is kept.
        const QString name = (firstText().isEmpty() ? QStringLiteral("picture") : firstText()) + QStringLiteral(".png");
        QString path = FileDialog::backend()->savePicture(text(kSave), name);
        // An empty path means the dialog was cancelled: reported as not completed.
        if (path.isEmpty())
            return false;
        if (!path.endsWith(QLatin1String(".png"), Qt::CaseInsensitive))
            path += QStringLiteral(".png");
        const bool saved = image->toQImage().save(path, "PNG");
        if (!saved)
            qCWarning(lcKit) << "the shared picture could not be saved";
        return saved;
    }
    if (type == kMail) {
        // Every value percent-encoded: no item can add a header or a recipient.
        const QUrl mail = QUrl::fromEncoded("mailto:?subject=" + QUrl::toPercentEncoding(firstText())
                                            + "&body=" + QUrl::toPercentEncoding(itemsText()));
        bool opened = false;
        // The result is whatever the callback has set by the time openURL returns.
        Application::shared().openURL(mail, [&opened](bool ok) { opened = ok; });
        return opened;
    }
    return false;
}

} // namespace kit
