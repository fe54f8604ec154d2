// The replies of an FTP server on the control connection, collected across
// reads, and the data address of a passive-mode reply (PASV and EPSV). Input: one option
// byte (how the bytes are cut into reads), then what the server sends.
#include "net/ftp_reply.h"
#include "support/fuzz_support.h"

#include <arpa/inet.h>

#include <string>
#include <vector>

using namespace quarrow;

namespace {

// Pulls every complete reply out of the reader. Each must have a three-digit code whose class is
// its first digit (227 gives 2) and text no longer than kMaxText.
std::vector<FtpReply> drain(FtpReplyReader& reader) {
    std::vector<FtpReply> replies;
    FtpReply reply;
    while (reader.Next(&reply)) {
        FUZZ_CHECK(reply.code >= 100 && reply.code <= 999);
        FUZZ_CHECK(reply.replyClass == reply.code / 100);
        FUZZ_CHECK(reply.text.size() <= FtpReplyReader::kMaxText);
        replies.push_back(reply);
    }
    return replies;
}

void checkExtendedPassivePort(const std::string& text) {
    int port = 0;
    std::string error;
    // A rejected reply must come with an error message.
    if (!ParseEpsvReply(text, &port, &error)) {
        FUZZ_CHECK(!error.empty());
        return;
    }
    FUZZ_CHECK(port >= 1 && port <= 65535);
}

void checkPassiveAddress(const std::string& text) {
    FtpDataAddress address;
    std::string error;
    if (!ParsePasvReply(text, &address, &error)) {
        FUZZ_CHECK(!error.empty());
        return;
    }
    FUZZ_CHECK(address.port >= 1 && address.port <= 65535);
    in_addr parsed{};
    // The host text must be a dotted IPv4 address whose network-order value equals address's
    // V4Value.
    FUZZ_CHECK(::inet_pton(AF_INET, address.host.c_str(), &parsed) == 1);
    FUZZ_CHECK(parsed.s_addr == address.address.V4Value());
    const std::string argument = FtpPortArgument(address.host, address.port);
    FUZZ_CHECK(!argument.empty());
    // The argument built from the host text and from the parsed address must agree.
    FUZZ_CHECK(argument == FtpPortArgument(address.address, address.port));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::TInput input(data, size);
    const uint8_t seed = input.Byte();
    const std::string_view bytes = input.Rest();

    // Fed everything at once, this reader gives the reference list of replies.
    FtpReplyReader whole;
    whole.Feed(bytes);
    const std::vector<FtpReply> replies = drain(whole);

    // Where the reads end must not change what the replies are.
    FtpReplyReader pieces;
    std::vector<FtpReply> collected;
    fuzz::InReads(bytes, seed, [&](std::string_view piece) {
        pieces.Feed(piece);
        // Drained after every piece, as a client would after each read.
        for (FtpReply& reply : drain(pieces)) collected.push_back(std::move(reply));
    });
    FUZZ_CHECK(collected.size() == replies.size());
    for (size_t i = 0; i < replies.size(); ++i) {
        FUZZ_CHECK(collected[i].code == replies[i].code);
        FUZZ_CHECK(collected[i].text == replies[i].text);
    }
    // Both readers must also be left holding the same unfinished reply state.
    FUZZ_CHECK(pieces.HasPartial() == whole.HasPartial());

    // The raw bytes' class is that of the first reply, or 0 when no reply is complete.
    FUZZ_CHECK(ReplyClass(bytes) == (replies.empty() ? 0 : replies.front().replyClass));
    for (const FtpReply& reply : replies) {
        checkPassiveAddress(reply.text);
        checkExtendedPassivePort(reply.text);
    }
    // The whole input is also tried as one reply text, not only the parsed texts.
    checkPassiveAddress(std::string(bytes));
    checkExtendedPassivePort(std::string(bytes));
    const int code = FtpReplyCode(bytes);
    FUZZ_CHECK(code == 0 || (code >= 100 && code <= 999));
    return 0;
}
