#include "kit/ui/ApplicationMain.h"
#include "kit/text/FontWarmUp.h"

#include <QApplication>
#include <QTest>

using namespace kit;

// The font warm-up thread lists Qt's faces once the application object exists. An application
// that quits before drawing any text (the onboarding pages are pictures) must not leave it
// listing the faces of a font database that is gone: Qt aborts the process then.
class FontWarmUpTest final : public QObject {
    Q_OBJECT
private slots:
    void endsBeforeTheApplication()
    {
        prepareApplication();
        QVERIFY(!FontWarmUp::isDone());
        {
            int argc = 1;
            char name[] = "tst_fontwarmup";
            char* argv[] = {name, nullptr};
            QApplication app(argc, argv);
            FontWarmUp::applicationReady();
        }
        QVERIFY(FontWarmUp::isDone());
    }
};

QTEST_APPLESS_MAIN(FontWarmUpTest)
#include "tst_fontwarmup.moc"
