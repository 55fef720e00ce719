#pragma once
#include <QString>

class QWidget;

// Writes <TALQO_SNAPSHOTS>/<name>.png of the widget as it paints now, so a person can look at a
// screen a test built. Does nothing when TALQO_SNAPSHOTS is unset or not a folder. Returns whether
// a picture was written.
bool saveSnapshot(QWidget* widget, const QString& name);
