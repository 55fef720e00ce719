#pragma once
#include <QByteArray>
#include <QString>

// Whole-file bytes for fixtures: a file as a test puts it, and what a file holds (empty when it
// cannot be read).
void writeFile(const QString& path, const QByteArray& bytes);
[[nodiscard]] QByteArray readFile(const QString& path);
