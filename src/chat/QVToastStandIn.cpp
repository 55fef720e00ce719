/*
 * Keeps each toast's text in a file-local string for lastToastText.
 */
#include "chat/QVToastStandIn.h"
namespace { QString last; }
void showToast(const QString& text) { last = text; }
QString lastToastText() { return last; }
