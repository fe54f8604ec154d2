/*
 * Compresses data in one deflate call; windowBits 15 + 16 makes zlib wrap the stream in a gzip
 * header and trailer.
 */
#pragma once
// Data compressed as a server sends it with "Content-Encoding: gzip".
#include <QByteArray>

#include <zlib.h>

namespace quarrow::test {

inline QByteArray gzipped(const QByteArray& data, int level = 6) {
    z_stream z{};
    deflateInit2(&z, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    // deflateBound plus a margin lets Z_FINISH end in this single call; the buffer is then cut to
    // total_out.
    QByteArray out(static_cast<int>(deflateBound(&z, static_cast<uLong>(data.size()))) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(static_cast<int>(z.total_out));
    deflateEnd(&z);
    return out;
}

}  // namespace quarrow::test
