#pragma once
// The writing forms' tests share this: the in-process devserver, a fresh data root and a window
// whose navigation controller the forms are pushed on, and a few looks at what a form did.
#include "app/QVNavigationController.h"
#include "model/QVChatModel.h"
#include "services/QVLocalization.h"
#include "services/QVNetworkAvailable.h"
#include "services/QVToast.h"
#include "services/QVUserInfo.h"
#include "support/ServiceSettings.h"
#include "support/TempHome.h"
#include "tools/devserver/DevServer.h"
#include "writing/QVCategorySaveReadTool.h"
#include "writing/QVFormRoadViewController.h"

#include "kit/core/UserDefaults.h"
#include "kit/ui/Label.h"
#include "kit/ui/ProgressOverlay.h"
#include "kit/ui/View.h"
#include "kit/ui/Window.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThreadPool>
#include <QtTest>

#include <functional>
#include <memory>

namespace formfixture {

inline const QString kTokenPath = QStringLiteral("/oauth/2.0/token");
inline const QString kChatPath = QStringLiteral("/rpc/2.0/ai_custom/v1/wenxinworkshop/chat/eb-instant");

inline devserver::Reply answer(const QString& text, int delayMs = 0)
{
    devserver::Reply reply{200, QJsonDocument(QJsonObject{{QStringLiteral("result"), text}}).toJson(QJsonDocument::Compact)};
    reply.delayMs = delayMs;
    return reply;
}

inline void setLanguage(const QString& language)
{
    kit::UserDefaults::standardUserDefaults().setObject(language, QStringLiteral("configurationLanguage"));
}

// "title|content" of every record of a history, "none" without a file.
inline QStringList history(const QString& key)
{
    const auto models = QVCategorySaveReadTool::readModels(key);
    if (!models)
        return {QStringLiteral("none")};
    QStringList rows;
    for (const auto& model : *models)
        rows.append(model->title + QLatin1Char('|') + model->content);
    return rows;
}

// The text of the toast shown last, empty when none is shown.
inline QString toastText()
{
    kit::ProgressOverlay* overlay = currentOverlay();
    return overlay ? overlay->label()->text() : QString();
}

// The content of the only message of every chat request, in order.
inline QStringList sentPrompts(const devserver::DevServer& server)
{
    QStringList prompts;
    for (const auto& request : server.requests(kChatPath)) {
        const QJsonArray messages = request.json[QLatin1String("messages")].toArray();
        if (messages.size() != 1 || messages[0][QLatin1String("role")].toString() != QLatin1String("user"))
            prompts.append(QStringLiteral("<not one user message>"));
        else
            prompts.append(messages[0][QLatin1String("content")].toString());
    }
    return prompts;
}

using Factory = std::function<QVFormRoadViewController*()>;
using Step = std::function<void(QVFormRoadViewController*)>;

// A new form of the class, with `setUp` run on it before it is shown.
template <class Form>
Factory make(std::function<void(Form*)> setUp = {})
{
    return [setUp] {
        auto* form = new Form;
        if (setUp)
            setUp(form);
        return form;
    };
}

// One test case's world: data root, defaults, interface language and a window with a navigation
// controller whose root is an empty screen.
class FormWorld final {
public:
    explicit FormWorld(const QString& language = QStringLiteral("en"))
    {
        kit::UserDefaults::resetStandardForTesting();
        setLanguage(language);
        networkAvailable = true;
        navigation = new QVNavigationController(new kit::ViewController);
        window.setRootViewController(navigation);
        window.makeKeyAndVisible();
    }
    ~FormWorld()
    {
        // The forms check the user on showing: a reply still on its way when the process ends
        // leaves Qt's network objects behind.
        (void)QTest::qWaitFor([] { return !QVUserInfo::isRegistering(); });
        delete navigation.data();
        QThreadPool::globalInstance()->waitForDone();
    }

    // Pushes the form and loads its view; false when it did not appear.
    [[nodiscard]] bool push(QVFormRoadViewController* form)
    {
        navigation->pushViewController(form, false);
        (void)form->view();
        return QTest::qWaitFor([form] { return form->isAppeared(); });
    }

    TempHome home;
    kit::Window window;
    QPointer<QVNavigationController> navigation;
};

} // namespace formfixture

Q_DECLARE_METATYPE(formfixture::Factory)
Q_DECLARE_METATYPE(formfixture::Step)
