#include "kit/ui/SharedGraphicsContext.h"

#include <QCoreApplication>
#include <QTest>

// The web engine's context is made late only on the Qt release that hook was checked on; on any
// other, Qt is asked for it at start-up, as a program that has no such hook does.
class SharedGraphicsContextTest final : public QObject {
    Q_OBJECT
private slots:
    void askedAtStartUpOnlyOffTheCheckedQt_data()
    {
        QTest::addColumn<QByteArray>("version");
        QTest::addColumn<bool>("atStartUp");
        QTest::newRow("checked") << QByteArray("6.4.2") << false;
        QTest::newRow("same minor") << QByteArray("6.4.3") << false;
        QTest::newRow("newer minor") << QByteArray("6.5.0") << true;
        QTest::newRow("older minor") << QByteArray("6.3.2") << true;
        QTest::newRow("next major") << QByteArray("7.4.2") << true;
        QTest::newRow("unreadable") << QByteArray("") << true;
    }
    void askedAtStartUpOnlyOffTheCheckedQt()
    {
        QFETCH(QByteArray, version);
        QFETCH(bool, atStartUp);
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts, false);
        kit::SharedGraphicsContext::prepare(version.constData());
        QCOMPARE(QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts), atStartUp);
    }
};

QTEST_APPLESS_MAIN(SharedGraphicsContextTest)
#include "tst_sharedgraphicscontext.moc"
