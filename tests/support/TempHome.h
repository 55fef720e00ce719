#pragma once
#include <QTemporaryDir>

// A fresh data root for one test case: points TALQO_HOME at a temporary folder and puts the
// previous value back when it goes.
class TempHome final {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    [[nodiscard]] QString path() const { return dir.path(); }

private:
    QTemporaryDir dir;
    QByteArray previous;
    bool hadPrevious = false;
};
