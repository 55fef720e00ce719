#pragma once
#include <QString>
#include <QtGlobal>

namespace kit {

// What one read of stored data may build, counted as it is built: the objects a reader makes and
// the memory they take, a text counted again at every reference to it. A small file whose objects
// refer to each other many times cannot make a read outgrow these, whatever the file's size.
class ReadBudget final {
public:
    struct Limits {
        qint64 objects = 0;
        qint64 bytes = 0;
    };

    explicit ReadBudget(Limits limits) : left(limits) {}

    // Charges one object of `bytes`; false once either limit is passed.
    [[nodiscard]] bool takeObject(qint64 bytes)
    {
        --left.objects;
        return takeBytes(bytes);
    }
    [[nodiscard]] bool takeBytes(qint64 bytes)
    {
        left.bytes -= bytes;
        return left.objects >= 0 && left.bytes >= 0;
    }
    // The memory a text holds in UTF-16.
    [[nodiscard]] static qint64 textBytes(const QString& text) { return qint64(text.size()) * qint64(sizeof(QChar)); }

private:
    Limits left;
};

} // namespace kit
