/*
 * Reads and writes whole files for fixtures; writeFile fails the running test when the file cannot
 * be opened or written completely.
 */
#include "support/FileBytes.h"

#include <QFile>
#include <QtTest>

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
