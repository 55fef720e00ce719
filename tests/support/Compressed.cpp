#include "Compressed.h"

#include <brotli/encode.h>
#include <zlib.h>
#include <zstd.h>

QByteArray compressed(const QByteArray& data, const QByteArray& coding)
{
    if (coding == "gzip" || coding == "deflate") {
        z_stream stream{};
        if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, coding == "gzip" ? MAX_WBITS + 16 : MAX_WBITS, 8,
                         Z_DEFAULT_STRATEGY) != Z_OK)
            return {};
        QByteArray out(qsizetype(deflateBound(&stream, uLong(data.size()))), '\0');
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
        stream.avail_in = uInt(data.size());
        stream.next_out = reinterpret_cast<Bytef*>(out.data());
        stream.avail_out = uInt(out.size());
        const bool done = deflate(&stream, Z_FINISH) == Z_STREAM_END;
        out.truncate(qsizetype(stream.total_out));
        deflateEnd(&stream);
        return done ? out : QByteArray();
    }
    if (coding == "br") {
        size_t size = BrotliEncoderMaxCompressedSize(size_t(data.size()));
        QByteArray out(qsizetype(size), '\0');
        if (!BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, size_t(data.size()),
                                   reinterpret_cast<const uint8_t*>(data.constData()), &size,
                                   reinterpret_cast<uint8_t*>(out.data())))
            return {};
        out.truncate(qsizetype(size));
        return out;
    }
    if (coding == "zstd") {
        QByteArray out(qsizetype(ZSTD_compressBound(size_t(data.size()))), '\0');
        const size_t size = ZSTD_compress(out.data(), size_t(out.size()), data.constData(), size_t(data.size()), 3);
        if (ZSTD_isError(size))
            return {};
        out.truncate(qsizetype(size));
        return out;
    }
    return {};
}
