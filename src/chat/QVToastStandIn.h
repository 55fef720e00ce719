#pragma once
#include <QString>
// Temporary until the kit toast lands.
void showToast(const QString& text);
QString lastToastText();
