// The AI chat as a screen reader sees it: walked through QAccessible, as AT-SPI walks it.
#include "app/QVNavigationController.h"
#include "app/QVTabBarController.h"
#include "chat/QVChatFrameModel.h"
#include "chat/QVMavroViewController.h"
#include "model/QVChatModel.h"
#include "services/QVLocalization.h"
#include "services/QVNetworkAvailable.h"

#include "kit/core/UserDefaults.h"
#include "kit/ui/Button.h"
#include "kit/ui/Image.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TextView.h"
#include "kit/ui/Window.h"
#include "support/ServiceSettings.h"
#include "support/TempHome.h"
#include "support/WaitBounds.h"
#include "tools/devserver/DevServer.h"

#include <QAccessible>
#include <QJsonObject>
#include <QtTest>

namespace {

// Every element under `root`, depth first.
QList<QAccessibleInterface*> walk(QAccessibleInterface* root)
{
    // Depth-first pre-order: each child is listed before its own subtree. The root itself is not
    // included, and null children are skipped.
    QList<QAccessibleInterface*> all;
    for (int i = 0; i < root->childCount(); ++i)
        if (QAccessibleInterface* child = root->child(i)) {
            all << child;
            all << walk(child);
        }
    return all;
}

// The shown element of that role and name; null when there is none or more than one.
QAccessibleInterface* find(QAccessibleInterface* root, QAccessible::Role role, const QString& name)
{
    // Collects every visible match instead of stopping at the first. A duplicate, such as two tabs
    // with one title, then returns null and fails the check that asked for it. Elements flagged
    // invisible never count.
    QList<QAccessibleInterface*> found;
    for (QAccessibleInterface* e : walk(root))
        if (e->role() == role && e->text(QAccessible::Name) == name && !e->state().invisible)
            found << e;
    return found.size() == 1 ? found.front() : nullptr;
}

// Names are compared in localized form, so they only match when the configured language is set
// before the window is built.
QString L(const char* key) { return localizedString(QString::fromLatin1(key)); }

} // namespace

class ChatAccessibleTest final : public QObject {
    Q_OBJECT
private slots:
    // Runs once for the whole test: starts the dev server, points the services at it, and turns
    // animations off so frames and visibility settle at once.
    void initTestCase()
    {
        QVERIFY(server.start());
        pointServicesAt(server);
        kit::View::setAnimationsEnabled(false);
    }

    void chatReadsAsItLooks()
    {
        TempHome home;
        // Defaults are reset and the language set to English before any view exists, so the tab
        // titles read in English.
        kit::UserDefaults::resetStandardForTesting();
        kit::UserDefaults::standardUserDefaults().setObject(QStringLiteral("en"), QStringLiteral("configurationLanguage"));
        networkAvailable = true;
        kit::Window window;
        auto* tabs = new QVTabBarController;
        window.setRootViewController(tabs);
        window.makeKeyAndVisible();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // Tab 2 holds the navigation controller with the chat on top, and the tab loop below
        // expects it selected at start.
        auto* navigation = qobject_cast<QVNavigationController*>(tabs->viewControllers()[2]);
        auto* chat = qobject_cast<QVMavroViewController*>(navigation->topViewController());
        QVERIFY(chat);
        // The right button becomes interactive only after the stored rows are in. Walking the tree
        // earlier could see a half-built screen.
        QTRY_VERIFY_WITH_TIMEOUT(chat->rightButton->isUserInteractionEnabled(), waits::kLoadMs);
        QAccessibleInterface* root = QAccessible::queryAccessibleInterface(&window);
        QVERIFY(root);

        // The tabs by their titles, the AI chat's selected; pressing one opens it.
        for (const char* key : {"mainTabbarTitle", "toolboxNavTitle", "mavroNavTitle", "userNavTitle"}) {
            QAccessibleInterface* tab = find(root, QAccessible::PageTab, L(key));
            QVERIFY2(tab, key);
            QCOMPARE(tab->state().selected, qstrcmp(key, "mavroNavTitle") == 0);
        }
        QAccessibleInterface* toolbox = find(root, QAccessible::PageTab, L("toolboxNavTitle"));
        // Pressing through the accessibility action must change the selected tab. Pressing the
        // chat tab afterwards brings the screen back, so the rest of the test runs on it.
        QVERIFY(toolbox->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        toolbox->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(tabs->selectedIndex(), 1);
        find(root, QAccessible::PageTab, L("mavroNavTitle"))->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(tabs->selectedIndex(), 2);

        // The input: an editable text with what was typed, its hint shown beside it.
        QAccessibleInterface* input = nullptr;
        // Keeps the last visible editable text in walk order. The next check ties it to the chat's
        // own input widget.
        for (QAccessibleInterface* e : walk(root))
            if (e->role() == QAccessible::EditableText && !e->state().invisible)
                input = e;
        QVERIFY(input);
        QCOMPARE(input->object(), chat->chatTextV->inputWidget());
        QVERIFY(find(root, QAccessible::StaticText, L("mavroInputPlace")));
        // Focus comes first so that the typed keys land and the focused state holds.
        QVERIFY(chat->chatTextV->becomeFirstResponder());
        QTRY_VERIFY(chat->chatTextV->isFirstResponder());
        QTest::keyClicks(chat->chatTextV->inputWidget(), QStringLiteral("Tell me a story"));
        QCOMPARE(input->text(QAccessible::Value), QStringLiteral("Tell me a story"));
        QVERIFY(input->state().focused);

        // While the answer is typed out, the stop button is there by its picture's name, and
        // pressing it stops the answer.
        const QString stopName = QFileInfo(kit::Image::named(L("chatStopReplyImage")).path()).completeBaseName();
        QVERIFY(!stopName.isEmpty());
        QVERIFY(!find(root, QAccessible::Button, stopName));
        // A 200-character answer keeps the reveal running long enough for the stop button to be
        // found.
        server.setReply(QStringLiteral("/rpc/2.0/ai_custom/v1/wenxinworkshop/chat/eb-instant"),
                        {200, QJsonDocument(QJsonObject{{"result", QString(200, u'a')}}).toJson()});
        QTest::keyClick(chat->chatTextV->inputWidget(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(find(root, QAccessible::Button, stopName), waits::kSaveMs);
        QAccessibleInterface* stop = find(root, QAccessible::Button, stopName);
        QCOMPARE(stop->actionInterface()->actionNames().value(0), QAccessibleActionInterface::pressAction());
        stop->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        // Pressing stop ends the reveal timer and marks the last sent record as stopped.
        QVERIFY(!chat->wordsTimer);
        QVERIFY(chat->sendFrameModels.back()->chatModel()->stop);

        // The rows read as their texts: the question is one of them.
        QTRY_VERIFY_WITH_TIMEOUT(find(root, QAccessible::ListItem, QStringLiteral("Tell me a story")), waits::kSaveMs);
        QAccessibleInterface* table = QAccessible::queryAccessibleInterface(chat->chatTabV);
        QCOMPARE(table->role(), QAccessible::List);
        delete tabs;
    }

private:
    // Started in initTestCase and kept on the test object, so its replies serve every slot.
    devserver::DevServer server;
};

QTEST_MAIN(ChatAccessibleTest)
#include "tst_chataccessible.moc"
