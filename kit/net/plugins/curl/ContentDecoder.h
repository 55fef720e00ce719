#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

// A reply body's content codings undone as it arrives (gzip, deflate, br, zstd, in any chain of
// up to five), with what curl's own decoders do not tell: whether each compressed stream reached
// its end. A body cut short by a clean close is then known to be cut.
class ContentDecoder final {
public:
    // Takes one decoded piece; false stops decoding (the body went over its bound).
    using Sink = std::function<bool(QByteArrayView)>;
    enum class Outcome { Ok, Corrupt, Stopped };

    // For a Content-Encoding value; null when there is nothing to undo (no coding, "identity"),
    // and null with `error` set when a coding is unknown or the chain is too long.
    [[nodiscard]] static std::unique_ptr<ContentDecoder> forCodings(const QByteArray& contentEncoding, QString* error);
    ~ContentDecoder();

    [[nodiscard]] Outcome decode(QByteArrayView input, const Sink& sink);
    // Every stream reached its end, or none ever began (a reply without a body).
    [[nodiscard]] bool whole() const;

    class Stage;

private:
    ContentDecoder() = default;
    Outcome pass(size_t stage, QByteArrayView input, const Sink& sink);

    std::vector<std::unique_ptr<Stage>> stages; // in the order they are undone
    bool began = false;
};
