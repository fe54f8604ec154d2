// Reply bodies as servers send them: chunks, lengths and gzip, cut into
// reads anywhere. Input: one option byte (how the bytes are cut into reads),
// one mode byte (framing, decoding, length), then what the server sends.
#include "net/http_body.h"
#include "support/fuzz_support.h"

#include <string>

using namespace quarrow;

namespace {

struct TOutcome {
    std::string out;
    size_t used = 0;
    bool readable = true;
    bool ended = false;
};

void take(THttpBody& body, std::string_view piece, TOutcome& outcome) {
    if (!outcome.readable || outcome.ended) return;
    size_t used = 0;
    outcome.readable = body.Take(piece.data(), piece.size(), outcome.out, used);
    FUZZ_CHECK(used <= piece.size());
    outcome.used += used;
    outcome.ended = body.Ended();
    // A body that ends leaves what follows; one that goes on takes every byte.
    if (outcome.readable && !outcome.ended) FUZZ_CHECK(used == piece.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::TInput input(data, size);
    const uint8_t seed = input.Byte();
    const uint8_t mode = input.Byte();
    const std::string_view bytes = input.Rest();
    const auto framing = THttpBody::TFraming(mode % 3);
    const bool decode = (mode & 4) != 0;
    const int64_t length = mode >> 3 == 31 ? static_cast<int64_t>(bytes.size()) : mode >> 3;

    THttpBody whole;
    whole.Begin(framing, length, decode);
    TOutcome all;
    all.ended = whole.Ended();  // a length of 0
    take(whole, bytes, all);

    // Where the reads end must not change what the body is.
    THttpBody pieces;
    pieces.Begin(framing, length, decode);
    TOutcome cut;
    cut.ended = pieces.Ended();
    fuzz::InReads(bytes, seed, [&](std::string_view piece) { take(pieces, piece, cut); });
    FUZZ_CHECK(cut.readable == all.readable);
    FUZZ_CHECK(cut.ended == all.ended);
    if (all.readable) {
        FUZZ_CHECK(cut.out == all.out);
        FUZZ_CHECK(cut.used == all.used);
    }
    FUZZ_CHECK(whole.Damaged() == !all.readable);
    if (!all.readable) FUZZ_CHECK(!whole.Error().empty());
    return 0;
}
