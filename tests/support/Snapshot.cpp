#include "Snapshot.h"

#include <QCoreApplication>
#include <QDir>
#include <QPixmap>
#include <QWidget>

bool saveSnapshot(QWidget* widget, const QString& name)
{
    const QString folder = qEnvironmentVariable("TALQO_SNAPSHOTS");
    if (!widget || folder.isEmpty() || !QDir(folder).exists())
        return false;
    // Let pending layout and paint requests run so the picture shows the screen as settled.
    QCoreApplication::processEvents();
    QString safe = name;
    safe.replace(QLatin1Char('/'), QLatin1Char('_'));
    return widget->grab().save(QDir(folder).filePath(safe + QStringLiteral(".png")), "PNG");
}
