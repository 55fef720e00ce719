#pragma once
#include "model/QVChatModel.h"
#include "writing/QVBaseCategoryViewController.h"
#include "writing/QVResultTextView.h"
#include "writing/QVToolList.h"

#include "kit/core/Geometry.h"
#include "kit/ui/GestureRecognizer.h"

#include <QByteArray>
#include <QColor>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <initializer_list>
#include <memory>
#include <optional>

namespace kit {
class Button;
class ImageView;
class Label;
class TableView;
class TextField;
class TextFieldDelegate;
class TextViewDelegate;
class View;
} // namespace kit

class QVArticleView;
class QVTextView;
class QVTimer;

// The road every writing form runs, written once: generate (network and input checks, locked
// controls), the token request, the one chat request holding the prompt, the reveal one
// character every 0.05 s into the result box, the record filed in the tool's history, and the
// unlock; around it copy, the "more" menu rows and the bits of layout the forms share. A form
// supplies what differs through the hooks below and keeps the names of its own steps.
class QVFormRoadViewController : public QVBaseCategoryViewController,
                                 public QVBaseCategoryViewControllerDelegate,
                                 public QVResultTextViewDelegate,
                                 protected kit::GestureRecognizerDelegate {
    Q_OBJECT
public:
    static constexpr double kRevealInterval = 0.05;

    explicit QVFormRoadViewController(QObject* parent = nullptr);
    ~QVFormRoadViewController() override;

    // Where a form ends editing when generate is pressed.
    enum class GenerateEndsEditing {
        FirstOfAll,       // before the network test
        AfterNetworkTest, // between the network and the input tests
        WhenBusy,         // once every test has passed
        Never,            // the keyboard stays as it is
    };

    // ---- the road's fields (made by the form's set-up) ----
    kit::Button* createBtn = nullptr;
    QVResultTextView* resultTextV = nullptr;
    kit::View* resultV = nullptr;
    bool normalOrCategory = false;
    kit::TableView* chatTableView = nullptr;
    kit::View* chatHeadView = nullptr;
    kit::Button* resultCopyBtn = nullptr;
    std::shared_ptr<QVTimer> wordsTimer;
    QString wordsText;
    QStringList wordsOnes;
    int wordsAdd = -1;
    QString wordsAddText;
    QString plistName;
    std::shared_ptr<QVChatModel> emptyModel = std::make_shared<QVChatModel>();
    // From generate passing its checks to the finish step: a second generate does nothing and
    // text changes leave the generate button alone (some forms keep the keyboard open).
    bool busy = false;

    // ---- the road's steps ----
    void createBtnClick();
    void wordsShowOneByOne();
    void finishReply(bool failed);
    void resultCopyBtnClick();
    virtual void viewTap() = 0;
    void menuItemClick(int row) override;
    void resultTextCopied() override {}

protected:
    // ---- hooks: what each form supplies ----
    [[nodiscard]] virtual GenerateEndsEditing generateEndsEditing() const = 0;
    // The key of the toast that refuses the form's input, none when it may go.
    [[nodiscard]] virtual std::optional<QString> refusedInputKey() const = 0;
    // The form's own controls that take no touches while a generation runs (generate and the
    // result text are the road's).
    virtual void setFormControlsLocked(bool locked) = 0;
    [[nodiscard]] virtual QString historyTitle() const = 0;
    [[nodiscard]] virtual QString prompt() const = 0;
    // The form's tool (history key, pin flag, catalog item); null for a form without one, whose
    // generate and menu rows then do nothing beyond ending editing.
    [[nodiscard]] virtual const QVToolItem* formTool() const = 0;
    [[nodiscard]] virtual bool menuEndsEditing() const = 0;

    // ---- the replies ----
    static void handleTokenReply(QPointer<QVFormRoadViewController> screen, const QString& prompt,
                                 const std::optional<QByteArray>& data, bool success);
    void handleChatReply(const std::optional<QByteArray>& data, bool success);

    // ---- what the forms' set-ups share ----
    // [pin or unpin, history], from the tool's pin flag.
    void setUpMenuTexts();
    // The full-screen table with the form in its header, which starts 0 high.
    void setUpFormTable();
    // Picture (sized to itself) and heading at the top of the header; returns the heading's bottom.
    double setUpTopImageAndTitle(kit::ImageView*& topImgV, kit::Label*& titleL, const QString& imageKey,
                                 const QString& titleKey);
    // A heading label of the form: white, system 16 medium.
    kit::Label* addHeading(const QString& text, kit::Rect frame);
    // A bordered box (radius 8, border "#3D5E5E").
    kit::View* addBorderedBox(kit::Rect frame, const QColor& background);
    // A bordered box 200 high with the clean button at its bottom right and a text view above it
    // (white, black, system 14, the hint in "#576372") holding the example of `inputKey`.
    QVTextView* addTextBox(kit::View*& box, kit::Button*& clean, double top, const QColor& background,
                           const QString& placeKey, const QString& inputKey, kit::TextViewDelegate* delegate);
    // A bordered box 54 high with the clean button centred at its right and a one-line field
    // (white, system 16 medium, the hint in "#576372" system 14 medium) holding the example.
    kit::TextField* addFieldBox(kit::View*& box, kit::Button*& clean, double top, double fieldHeight,
                                const QColor& background, const QString& placeKey, const QString& inputKey,
                                kit::TextFieldDelegate* delegate);
    // A choice button: title "#FCECF1", system 14 medium, radius 8, bordered.
    kit::Button* addChoiceButton(const QString& title, kit::Rect frame, const QColor& background);
    // Marks `chosen` with "#31C4B7" and the other buttons of its row black.
    static void markChoice(kit::Button* chosen, std::initializer_list<kit::Button*> row);
    // The generate button at `top`: "#31C4B7", radius 22, the idle title.
    void setUpCreateButton(double top);

    struct ResultBoxStyle {
        double top = 0;
        QColor background = Qt::transparent;
        double boxRadius = 9;
        double textRadius = 9;
    };
    // The hidden result box with its copy button and result text.
    void setUpResultBox(const ResultBoxStyle& style);
    // The header as tall as `bottom` + 10, installed again so the table takes the new height.
    void setHeaderBottom(double bottom);
    // A tap on the screen's view ends editing; with `skipRowContent` a touch on a row's content
    // view (a drop-down row) is not the tap's.
    void addViewTap(bool skipRowContent);

    // After a clean: generate takes no touches at alpha 0.5; with `emptyResult` the result text
    // is emptied and its box hidden.
    void disableGenerateAfterClean(bool emptyResult);
    // Generate follows the input: alpha 1 and touches with `hasInput`, else alpha 0.5, no touches.
    // Left alone while a generation runs.
    void followInput(bool hasInput);

    // A drop-down under `box`: opens to `height` (the arrow turned by π) or closes (0 high, the
    // arrow back, hidden at the end), in 0.3 s.
    void toggleDropDown(QVArticleView* list, kit::View* box, kit::ImageView* arrow, double height);
    void closeDropDown(QVArticleView* list, kit::View* box, kit::ImageView* arrow);
    // A hidden drop-down of `items` below `box`, bottom corners rounded.
    [[nodiscard]] QVArticleView* makeDropDown(kit::View* box, double height, const QStringList& items);

    bool shouldReceiveTouch(kit::GestureRecognizer* recognizer, const kit::Touch& touch) override;

private:
    void endEditingIf(GenerateEndsEditing when);
    void stopRevealTimer();
    void setBusy(bool on);

    bool tapSkipsRowContent = false;
    // The table may go with the view tree before the screen does.
    QPointer<kit::TableView> tableGuard;
};
