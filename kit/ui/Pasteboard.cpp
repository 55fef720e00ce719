/*
 * Wraps the Qt application clipboard as one shared pasteboard with no state of its own: each call
 * reads or writes the system clipboard at that moment.
 */
#include "kit/ui/Pasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace kit {

Pasteboard& Pasteboard::general()
{
    static Pasteboard board;
    return board;
}

QString Pasteboard::string() const { return QGuiApplication::clipboard()->text(); }

void Pasteboard::setString(const QString& text) { QGuiApplication::clipboard()->setText(text); }

void Pasteboard::setContents(const QString& text, const QImage& image)
{
    // The clipboard takes ownership of this data; an empty text or null image is left out, so the
    // entry holds only what was given.
    auto* data = new QMimeData;
    if (!text.isEmpty())
        data->setText(text);
    if (!image.isNull())
        data->setImageData(image);
    QGuiApplication::clipboard()->setMimeData(data);
}

QImage Pasteboard::image() const { return QGuiApplication::clipboard()->image(); }

} // namespace kit
