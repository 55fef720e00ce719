#pragma once
#include <QTemporaryDir>

#include <memory>

// A fresh data root for one test case: points TALQO_HOME at a temporary folder and puts the
// previous value back when it goes.
class TempHome final {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    // A fresh root whose user defaults start empty but for the interface language.
    [[nodiscard]] static std::unique_ptr<TempHome> withLanguage(const QString& language);

    [[nodiscard]] QString path() const { return dir.path(); }

private:
    QTemporaryDir dir;
    QByteArray previous;
    bool hadPrevious = false;
};
