// The writing forms as a person fills them in: a click into an input, typing, a click on
// generate; the devserver receives the prompt with the typed text in it.
#include "FormFixture.h"

#include "support/Snapshot.h"
#include "support/Touch.h"
#include "support/Keys.h"
#include "support/WaitBounds.h"
#include "support/Windows.h"
#include "widgets/QVTextView.h"
#include "writing/QVArticleViewController.h"
#include "writing/QVEmailViewController.h"
#include "writing/QVFestivalViewController.h"
#include "writing/QVNormalContentViewController.h"
#include "writing/QVStoryViewController.h"
#include "writing/QVTrViewController.h"

#include "kit/ui/Button.h"
#include "kit/ui/Pasteboard.h"
#include "kit/ui/TextField.h"

using namespace formfixture;

namespace {

// Suffix that ends the expected prompt in most rows. The translation row uses none, and the essay
// row carries it at the end of its own tail.
const QString kEn = QStringLiteral(" (Please reply in English)");

using Input = std::function<kit::View*(QVFormRoadViewController*)>;

// Turns a pointer to a member of one concrete form into an Input that casts the generic form to
// that type and reads the member. Each row's factory must make that same Form, as every row pairs
// them.
template <class Form, class Field>
Input field(Field* Form::*member)
{
    return [member](QVFormRoadViewController* form) -> kit::View* { return qobject_cast<Form*>(form)->*member; };
}

// Tries the one-line field first and otherwise treats the input as a TextView. The test compares
// the result with the focus widget to prove the click reached the widget that gets the keystrokes.
QWidget* editorOf(kit::View* input)
{
    if (auto* line = qobject_cast<kit::TextField*>(input))
        return line->inputWidget();
    return qobject_cast<kit::TextView*>(input)->inputWidget();
}

// Same dispatch as editorOf, but reads the kit-level text that the form later puts into the
// prompt.
QString textOf(kit::View* input)
{
    if (auto* line = qobject_cast<kit::TextField*>(input))
        return line->text();
    return qobject_cast<kit::TextView*>(input)->text();
}

// touch::tap takes window coordinates, so the view's centre is mapped from its own coordinates
// into the window.
QPoint centreIn(QWidget* window, kit::View* view) { return view->mapTo(window, view->rect().center()); }

} // namespace

// Needed so QTest can hold the std::function in a data column and QFETCH can give it back.
Q_DECLARE_METATYPE(Input)

class TestFormTyping : public QObject {
    Q_OBJECT
private slots:
    // One server serves every row. openAndSelectAll resets it per row, so each row sees only its
    // own prompts.
    void initTestCase()
    {
        QVERIFY(server.start());
        pointServicesAt(server);
    }
    void cleanup()
    {
        // No screen made a window of its own.
        QVERIFY2(strayWindows().isEmpty(), qPrintable(strayWindows().join('\n')));
    }

    // Each row's expected prompt is before + typed + after, after placeholders are swapped for
    // localized text.
    void typedTextReachesThePrompt_data()
    {
        QTest::addColumn<Factory>("make");
        QTest::addColumn<Input>("input");
        QTest::addColumn<bool>("lines"); // the input takes line breaks
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");

        const auto story = [](int type) { return make<QVStoryViewController>([type](auto* f) { f->type = type; }); };
        const auto normal = [](int type) {
            return make<QVNormalContentViewController>([type](auto* f) { f->type = type; });
        };
        // The other field keeps its example, put in once the interface language is set.
        const QString recipient = QStringLiteral("{emaileRecipientInput}");
        const QString subject = QStringLiteral("{emaileInput}");
        // The type set on the story form picks the prompt: 0 gives the story wording, 1 the
        // daily-report wording.
        QTest::newRow("story") << story(0) << field(&QVStoryViewController::inputTextV) << true
                               << "根据下面的提示完成故事的创作:故事长度要求: 适中, 故事主题如下:" << kEn;
        QTest::newRow("report") << story(1) << field(&QVStoryViewController::inputTextV) << true
                                << "将下面的内容生成日报:" << kEn;
        // The title sits mid-sentence here, so the tail after it carries the English suffix.
        QTest::newRow("essay title") << make<QVArticleViewController>() << field(&QVArticleViewController::titleTF)
                                     << false << "按照以下要求写一篇作文:以"
                                     << "为写作题目，作文类型为描写文, 初中阶段，长度为适中" + kEn;
        QTest::newRow("translation") << make<QVTrViewController>() << field(&QVTrViewController::inputTextV) << true
                                     << "将下面的内容翻译成英语:\n" << "";
        QTest::newRow("free text") << normal(1) << field(&QVNormalContentViewController::inputTextV) << true
                                   << "根据下面的提示帮我列一下大纲并根据列出的大纲完成一篇论文创作:\n" << kEn;
        QTest::newRow("festival") << make<QVFestivalViewController>() << field(&QVFestivalViewController::titleTF)
                                  << false << "根据节日名称或关键词，写一封节日祝福:" << kEn;
        // Only the recipient is typed, so the subject part holds the placeholder and is filled in
        // before comparing.
        QTest::newRow("e-mail recipient") << make<QVEmailViewController>() << field(&QVEmailViewController::titleTF)
                                          << false << "根据下面的主题，帮我写一封邮件，收件人是"
                                          << ":" + subject + kEn;
        QTest::newRow("e-mail subject") << make<QVEmailViewController>()
                                        << field(&QVEmailViewController::themeInputTextV) << true
                                        << "根据下面的主题，帮我写一封邮件，收件人是" + recipient + ":" << kEn;
    }

    // The press focuses the input and the screen's tap that ends editing leaves it alone, so the
    // typing arrives; the form's own example text is selected away first, as a person would.
    void typedTextReachesThePrompt()
    {
        QFETCH(Factory, make);
        QFETCH(Input, input);
        QFETCH(bool, lines);
        QFETCH(QString, before);
        QFETCH(QString, after);

        FormWorld world;
        QVFormRoadViewController* form = make();
        kit::View* target = nullptr;
        // A failing QVERIFY inside the helper returns only from the helper, so the test checks for
        // failure itself before typing into nothing.
        openAndSelectAll(world, form, input, target);
        if (QTest::currentTestFailed())
            return;
        // A single-line field takes no line break.
        const QString typed = lines ? QStringLiteral("ab c\n中") : QStringLiteral("ab c中");
        keys::type(QApplication::focusWidget(), typed);
        // The example text was selected by Ctrl+A, so typing replaces it and the field holds
        // exactly the typed string.
        QCOMPARE(textOf(target), typed);
        // The data tag names the file, e.g. "form-typed-story".
        saveSnapshot(&world.window, QStringLiteral("form-typed-%1").arg(QString::fromLatin1(QTest::currentDataTag())));

        touch::tap(&world.window, centreIn(&world.window, form->createBtn));
        QString expected = before + typed + after;
        // Rows without placeholders are left unchanged. For "e-mail recipient": before + "ab c中" +
        // ":" + localizedString("emaileInput") + kEn.
        for (const char* key : {"emaileRecipientInput", "emaileInput"})
            expected.replace(QStringLiteral("{%1}").arg(QLatin1String(key)), localizedString(QLatin1String(key)));
        // Polls until exactly one prompt has arrived and it equals the expected one, within
        // kReplyMs.
        QTRY_COMPARE_WITH_TIMEOUT(sentPrompts(server), QStringList{expected}, waits::kReplyMs);
        // Waits for the form to leave its busy state after the reply, before this row's world is
        // destroyed.
        QTRY_VERIFY_WITH_TIMEOUT(!form->busy, waits::kReplyMs);
    }

    // A one-line input keeps a pasted text of any length, as the multi-line ones do.
    void pastedTextIsKeptWhole_data()
    {
        // Only the one-line titleTF fields are listed, since the multi-line inputs are the
        // reference case.
        QTest::addColumn<Factory>("make");
        QTest::addColumn<Input>("input");
        QTest::newRow("essay title") << make<QVArticleViewController>() << field(&QVArticleViewController::titleTF);
        QTest::newRow("festival") << make<QVFestivalViewController>() << field(&QVFestivalViewController::titleTF);
        QTest::newRow("e-mail recipient") << make<QVEmailViewController>() << field(&QVEmailViewController::titleTF);
    }
    void pastedTextIsKeptWhole()
    {
        QFETCH(Factory, make);
        QFETCH(Input, input);

        // Past the 32,767 characters a line edit keeps unless told otherwise.
        const QString pasted = QStringLiteral("题目").repeated(20000) + QStringLiteral("end");
        // The pasteboard is filled before the form opens, so Ctrl+V later reads this text.
        kit::Pasteboard::general().setString(pasted);
        FormWorld world;
        QVFormRoadViewController* form = make();
        kit::View* target = nullptr;
        openAndSelectAll(world, form, input, target);
        if (QTest::currentTestFailed())
            return;
        // Pastes over the selected example text, replacing it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::ControlModifier);
        // Compares lengths, so a cut shows as a short number rather than a 40000-character diff.
        QCOMPARE(textOf(target).size(), pasted.size());

        touch::tap(&world.window, centreIn(&world.window, form->createBtn));
        QTRY_COMPARE_WITH_TIMEOUT(sentPrompts(server).size(), 1, waits::kReplyMs);
        // The whole pasted string must appear inside the one prompt sent.
        QVERIFY(sentPrompts(server).constFirst().contains(pasted));
        QTRY_VERIFY_WITH_TIMEOUT(!form->busy, waits::kReplyMs);
    }

private:
    // Opens the form, clicks into its input and selects the example text there, as a person would.
    void openAndSelectAll(FormWorld& world, QVFormRoadViewController* form, const Input& input, kit::View*& target)
    {
        // Clears prompts from earlier rows and answers the chat path with "ok", so the form's
        // request completes.
        server.reset();
        server.setReply(kChatPath, answer(QStringLiteral("ok")));
        QVERIFY(world.push(form));
        // Taps and focus only behave once the window is active.
        QVERIFY(QTest::qWaitForWindowActive(&world.window));
        target = input(form);
        touch::tap(&world.window, centreIn(&world.window, target));
        // Focus moves while events are processed, so this polls until the input's editor widget
        // has it.
        QTRY_COMPARE(QApplication::focusWidget(), editorOf(target));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    }

    // Shared by all rows. It is started once in initTestCase and reset per row.
    devserver::DevServer server;
};

QTEST_MAIN(TestFormTyping)
#include "tst_formtyping.moc"
