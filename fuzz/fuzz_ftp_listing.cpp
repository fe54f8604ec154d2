// A folder listing from an FTP server, turned into a page read by read, and
// the size of a file read from its own listing. Input: one option byte (how
// the listing is cut into reads), the path asked for, a separator line "--",
// then the listing.
#include "net/ftp_listing.h"
#include "support/fuzz_support.h"

#include <string>

using namespace quarrow;

namespace {

// The client's listing buffer: what a read left unfinished is read again
// in front of the next read's bytes.
std::string convertInReads(std::string_view listing, uint8_t seed) {
    ListingState state;
    std::string html;
    std::string carry;
    fuzz::InReads(listing, seed, [&](std::string_view piece) {
        carry.append(piece);
        const ListingChunk chunk = ListingToHtml(carry, state);
        FUZZ_CHECK(chunk.tail <= carry.size());
        html += chunk.html;
        carry.erase(0, carry.size() - chunk.tail);
    });
    html += ListingToHtml(carry, state, true).html;
    return html;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::TInput input(data, size);
    const uint8_t seed = input.Byte();
    const std::string_view path = input.Part();
    const std::string_view listing = input.Rest();

    ListingState state;
    const ListingChunk chunk = ListingToHtml(listing, state, true);
    FUZZ_CHECK(chunk.tail == 0);
    FUZZ_CHECK(chunk.html.starts_with("<HTML><PRE>\r\n"));
    // Every byte of the listing is kept: a line is passed or given a link around its name.
    FUZZ_CHECK(chunk.html.size() >= listing.size());
    (void)convertInReads(listing, seed);

    const int64_t fileSize = SizeFromListing(listing, path);
    FUZZ_CHECK(fileSize >= 0);
    return 0;
}
