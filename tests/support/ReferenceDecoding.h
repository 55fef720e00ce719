#pragma once
#include <QByteArray>

// What the coding libraries themselves (zlib, libbrotlidec, libzstd) make of a body that arrived
// in the codings of a Content-Encoding value, each stage fed a byte at a time: every byte it
// decodes to, and whether it is whole (each stream ended, with only another gzip member or zstd
// frame after it), cut short, or damaged (the library refused it, or something else follows a
// stream's end). An empty body is whole: there is nothing to decode.
struct ReferenceDecoding {
    enum class State { Whole, Cut, Damaged };

    // `rawDeflate`: deflate is a bare stream, not zlib-wrapped.
    ReferenceDecoding(const QByteArray& arrived, const QByteArray& codings, bool rawDeflate = false);

    QByteArray decoded;
    State state = State::Whole;
};
