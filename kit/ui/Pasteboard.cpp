#include "kit/ui/Pasteboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace kit {

Pasteboard& Pasteboard::general()
{
    static Pasteboard board;
    return board;
}

QString Pasteboard::string() const { return QGuiApplication::clipboard()->text(); }

void Pasteboard::setString(const QString& text) { QGuiApplication::clipboard()->setText(text); }

} // namespace kit
