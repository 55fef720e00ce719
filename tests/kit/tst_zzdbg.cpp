// temporary
#include "kit/text/Font.h"
#include "../bench/MixedText.h"
#include <QGuiApplication>
#include <QElapsedTimer>
#include <cstdio>
// Times Font::boundingRect on mixed text and on prose of about equal length, at width 265 with a
// height that never clips, and prints both in milliseconds.
int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  kit::Font font = kit::Font::systemFont(14);
  QString u = mixedText(4096);
  QString t = u.repeated(64);
  QString p = QString("The quick brown fox jumps over the lazy dog. ").repeated(t.size() / 45);
  for (int r = 0; r < 3; ++r) {
  // Each round alters the first character, so no two rounds measure identical text.
  t[0] = QChar('A' + r); p[0] = QChar('A' + r);
  QElapsedTimer e; e.start();
  auto a = font.boundingRect(t, {265, 1e15});
  double x = e.nsecsElapsed()/1e6; e.restart();
  auto b = font.boundingRect(p, {265, 1e15});
  printf("mixed %.1f ms prose %.1f ms (%lld units)\n", x, e.nsecsElapsed()/1e6, (long long)t.size());
  }
}
