/*
 * Lays out the constellation form on the shared form road. There are two sides, each a caption, a
 * bordered box showing the chosen sign with an arrow, and a hidden drop-down of all signs. Tapping
 * a box toggles its list. Picking a row writes the sign into the box and closes the list. The
 * history title and the prompt are built only from the two chosen labels' texts, and the boxes are
 * locked while a generation runs.
 */
#include "writing/QVMonstellationViewController.h"

#include "services/QVColor.h"
#include "services/QVLayout.h"
#include "services/QVLocalization.h"
#include "writing/QVArticleView.h"

#include "kit/ui/Button.h"
#include "kit/text/Font.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"

namespace {

QString L(const char* key) { return localizedString(QString::fromLatin1(key)); }

// Not the calendar order: the two default signs come first.
QStringList signTexts()
{
    // The two defaults, Sagittarius and Capricorn, match the signs the two sides show at first.
    QStringList texts;
    for (const char* key : {"xingzuoSagittarius", "xingzuoCapricorn", "xingzuoLeo", "xingzuoVirgo", "xingzuoscorpio",
                            "xingzuoGemini", "xingzuoLibra", "xingzuoPisces", "xingzuoAquarius", "xingzuoAries",
                            "xingzuoCancer", "xingzuoTaurus"})
        texts.append(L(key));
    return texts;
}

// Both lists open to this height, both in setUpUI and in the two tap handlers.
constexpr double kListHeight = 480;

} // namespace

QVMonstellationViewController::QVMonstellationViewController(QObject* parent)
    : QVFormRoadViewController(parent)
    , articles(signTexts())
{
}

QVMonstellationViewController::~QVMonstellationViewController() = default;

void QVMonstellationViewController::setUpUI()
{
    QVFormRoadViewController::setUpUI();
    setTitle(L("categoryBigTitle4-3"));
    setUpMenuTexts();
    setUpFormTable();
    const double W = kScreenWidth();
    const double titleBottom =
        setUpTopImageAndTitle(topImgV, titleL, QStringLiteral("xingzuoImage"), QStringLiteral("xingzuoTitle"));

    // One side: caption at `x`, the box right of it with the chosen sign and the arrow, its list.
    QPointer<QVMonstellationViewController> weak(this);
    // The lambda captures by reference and is called only inside setUpUI. It writes the new views
    // straight into the fields passed in.
    auto side = [&](double x, const char* caption, const char* sign, kit::Label*& captionL, kit::View*& box,
                    kit::Label*& chosenL, kit::ImageView*& arrow, QVArticleView*& list) {
        captionL = new kit::Label;
        captionL->setFrame({x, titleBottom + 28, 30, 20});
        captionL->setTextColor(paleTextColor());
        captionL->setFont(kit::Font::systemFont(14, kit::Font::Weight::Medium));
        captionL->setText(L(caption));
        chatHeadView->addSubview(captionL);
        // Each box fills the rest of its half after the 30-wide caption, an 8 gap and 20 at each
        // side. With W 375 that is 109.5 wide. The man's box spans 58 to 167.5, and the woman's
        // starts at 225.5.
        box = addBorderedBox({captionL->frame().maxX() + 8, 0, W * 0.5 - 20 - 30 - 8 - 20, 44}, Qt::black);
        // The box is centred on the caption's line, so both boxes share one y.
        box->setCenter({box->center().x, captionL->center().y});
        // The list is made here but joins the header only at the end of setUpUI.
        list = makeDropDown(box, kListHeight, articles);
        arrow = new kit::ImageView;
        arrow->setFrame({box->frame().width - 8 - 16, 0, 16, 16});
        arrow->setCenter({arrow->center().x, box->frame().height / 2});
        arrow->setImage(kit::Image::named(QStringLiteral("xiala")));
        box->addSubview(arrow);
        chosenL = new kit::Label;
        chosenL->setFrame({10, 0, box->frame().width - 8 - 16 - 10, 44});
        chosenL->setCenter({chosenL->center().x, box->frame().height / 2});
        chosenL->setFont(kit::Font::systemFont(15, kit::Font::Weight::Medium));
        chosenL->setTextColor(paleTextColor());
        chosenL->setText(L(sign));
        box->addSubview(chosenL);
    };
    // The man's side starts at 20 and the woman's at the screen's middle.
    side(20, "xingzuoMaleTitle", "xingzuoSagittarius", maleLabel, maleView, maleL, maleImgV, maleChooseV);
    side(W * 0.5, "xingzuoFemaleTitle", "xingzuoCapricorn", femaleLabel, femaleView, femaleL, femaleImgV, femaleChooseV);
    maleView->addGestureRecognizer(new kit::TapGestureRecognizer([this](kit::GestureRecognizer*) { maleViewTap(); }));
    femaleView->addGestureRecognizer(new kit::TapGestureRecognizer([this](kit::GestureRecognizer*) { femaleViewTap(); }));
    // A pick closes the list it came from and shows the text in that side's label. The row index
    // is ignored.
    maleChooseV->chooseArticleBlock = [weak](const QString& text, int) {
        if (weak)
            weak->chooseSign(weak->maleL, weak->maleChooseV, weak->maleView, weak->maleImgV, text);
    };
    femaleChooseV->chooseArticleBlock = [weak](const QString& text, int) {
        if (weak)
            weak->chooseSign(weak->femaleL, weak->femaleChooseV, weak->femaleView, weak->femaleImgV, text);
    };

    // Generate goes 30 below the man's box. The woman's box has the same y, so either would serve.
    setUpCreateButton(maleView->frame().maxY() + 30);
    setUpResultBox({createBtn->frame().maxY() + 30, Qt::black, 9, 9});
    // Last, so an open list lies over the button and the result below it.
    chatHeadView->addSubview(maleChooseV);
    chatHeadView->addSubview(femaleChooseV);
    // The header reaches past the lower of the result box and an open list, so the table can
    // scroll to the whole list.
    setHeaderBottom(std::max(resultV->frame().maxY(), maleChooseV->frame().maxY()));
    baseDelegate = this;
}

void QVMonstellationViewController::maleViewTap() { toggleDropDown(maleChooseV, maleView, maleImgV, kListHeight); }

void QVMonstellationViewController::femaleViewTap()
{
    toggleDropDown(femaleChooseV, femaleView, femaleImgV, kListHeight);
}

// This serves both sides. The caller passes the side's label, list, box and arrow.
void QVMonstellationViewController::chooseSign(kit::Label* label, QVArticleView* list, kit::View* box,
                                               kit::ImageView* arrow, const QString& text)
{
    label->setText(text);
    closeDropDown(list, box, arrow);
}

// Locking the boxes stops either list from being opened while a generation runs.
void QVMonstellationViewController::setFormControlsLocked(bool locked)
{
    maleView->setUserInteractionEnabled(!locked);
    femaleView->setUserInteractionEnabled(!locked);
}

QString QVMonstellationViewController::historyTitle() const
{
    // This is a fixed localized lead before each chosen sign, with a space between the two halves.
    return L("xingzuoSaveMaleTitle") + maleL->text() + QStringLiteral(" ") + L("xingzuoSaveFemaleTitle") + femaleL->text();
}

QString QVMonstellationViewController::prompt() const
{
    // The prompt is the two chosen signs joined by fixed literal text, followed by the
    // useLanguageReply suffix.
    return maleL->text() + QStringLiteral("男和") + femaleL->text() + QStringLiteral("女的匹配解析")
        + L("useLanguageReply");
}
