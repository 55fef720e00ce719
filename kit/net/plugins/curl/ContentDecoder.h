#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// A reply body's content codings undone as it arrives (gzip, deflate, br, zstd, in any chain of
// up to five), with what curl's own decoders do not tell: whether each compressed stream reached
// its end. A body cut short by a clean close is then known to be cut.
//
// What it costs is bounded. Bytes are taken with feed() and undone by undo() a slice at a time,
// so a caller hands each slice on before more is made. Every stage's output counts against the
// body's bound, not only the last one's; a stage may not make much more than the stage after it
// makes of it (what one stage makes is the next one's compressed text, never much larger than
// what it holds); and each stage's memory is bounded by its coding's window: 32 KiB for gzip and
// deflate, 16 MiB for br (RFC 7932, large windows are not taken), 8 MiB for zstd (the most a zstd
// content coding may use, RFC 9659).
//
// libbrotlidec fills its whole ring buffer (up to 16 MiB) in one call, whatever room it is given
// for output, so a step of its own is not bounded: a br stage decodes on a thread of its own and
// hands its output over in pieces, at most 1 MiB of them waiting, and undo() takes them within the
// same slices. While that thread works and nothing is ready, undo() says Waiting and `wake` is
// called (from that thread) once there is; it may be called once more after the decoder is gone,
// so it must hold what it reaches.
//
// A stage's end is its decoder's own result, whichever thread ran it. A body is whole when every
// stage's stream has ended. What follows the end of a stage's stream
// must be another gzip member or zstd frame (read in order, as zcat does); anything else there,
// in every coding, fails the body as going on after its end.
class ContentDecoder final {
public:
    // Takes one decoded piece; false stops decoding.
    using Sink = std::function<bool(QByteArrayView)>;
    enum class Outcome {
        Done,      // everything fed is undone
        More,      // the slice is used up: call again
        Damaged,   // see damage(); told once what the stages after the damage held is undone
        OverBound, // the stages together made more than the bound
        Stopped,   // the sink said so
        Waiting,   // a stage's thread is at work (or at the hand-over) with nothing ready: `wake` tells when
    };
    // As many codings as curl itself takes in one chain: more is a way to spend a client's memory.
    static constexpr size_t kMaxCodings = 5;
    [[nodiscard]] static QString tooManyCodings();
    // Called on a stage's own thread, perhaps once after the decoder is destroyed.
    using Wake = std::function<void()>;

    // For a Content-Encoding value; null when there is nothing to undo (no coding, "identity"),
    // and null with `error` set when a coding is unknown or the chain is too long. `maxBytes`
    // bounds what all stages together may make.
    [[nodiscard]] static std::unique_ptr<ContentDecoder> forCodings(const QByteArray& contentEncoding,
                                                                   std::optional<qint64> maxBytes, QString* error,
                                                                   Wake wake = {});
    ~ContentDecoder();

    void feed(QByteArrayView input);
    // Undoes what was fed, handing the last stage's output to `sink`, until all of it is undone or
    // the stages together have made about `slice` bytes in this call.
    [[nodiscard]] Outcome undo(qint64 slice, const Sink& sink);
    // Bytes fed and not yet all undone (or still being undone on a stage's thread).
    [[nodiscard]] bool pending() const;
    // Every stream reached its end, or none ever began (a reply without a body).
    [[nodiscard]] bool whole() const;
    [[nodiscard]] QString damage() const { return why; }
    // By every stage together, so far.
    [[nodiscard]] qint64 made() const { return madeBytes; }

    class Stage;

private:
    struct Slot;
    ContentDecoder();
    // The stages up to `index` take and make nothing more; those after it still undo what they hold.
    void markDamaged(size_t index, const char* reason);
    [[nodiscard]] size_t firstLive() const;

    std::vector<Slot> stages; // in the order they are undone
    std::optional<qint64> maxBytes;
    qint64 madeBytes = 0;
    bool began = false;
    std::optional<size_t> damagedAt;
    QString why;
};
