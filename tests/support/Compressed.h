#pragma once
#include <QByteArray>
#include <QStringList>

// `data` in one HTTP content coding: "gzip", "deflate" (zlib-wrapped), "br" or "zstd", whole.
QByteArray compressed(const QByteArray& data, const QByteArray& coding);
// The codings compressed() makes.
inline const QList<QByteArray> kContentCodings{"gzip", "deflate", "br", "zstd"};
