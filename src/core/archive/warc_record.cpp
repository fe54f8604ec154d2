/*
 * Builds the parts of a WARC record: random version 4 record ids, the two time forms, SHA-1
 * digests written in base32, and the record head. A TWarcDigest owns one OpenSSL digest context,
 * set up in its constructor, which takes any number of Add calls and then one Finish. BlockOf
 * keeps its string behind a shared pointer, so the returned source can be called as often as
 * needed.
 */
#include "archive/warc_record.h"

#include <openssl/rand.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>

namespace quarrow {

std::string NewWarcRecordId() {
    // A generator of each thread's own, seeded once from the system's
    // randomness: asking OpenSSL for every one of a run's many ids costs
    // more than the rest of a small record.
    thread_local std::mt19937_64 generator = [] {
        std::array<uint64_t, 4> seed{};
        // When OpenSSL cannot supply the bytes, each 64-bit seed word is built from two 32-bit
        // draws of std::random_device.
        if (RAND_bytes(reinterpret_cast<unsigned char*>(seed.data()), static_cast<int>(sizeof seed)) != 1) {
            std::random_device device;
            for (uint64_t& word : seed) word = (uint64_t(device()) << 32) ^ device();
        }
        // The seed sequence spreads the 256 seed bits over the whole state of the generator.
        std::seed_seq sequence(seed.begin(), seed.end());
        return std::mt19937_64(sequence);
    }();
    std::array<unsigned char, 16> bytes{};
    // Two 64-bit draws fill the 16 bytes, each word low byte first.
    for (size_t i = 0; i < bytes.size(); i += 8) {
        const uint64_t word = generator();
        for (size_t j = 0; j < 8; ++j) bytes[i + j] = static_cast<unsigned char>(word >> (8 * j));
    }
    // Sets the high nibble of byte 6 to 4, the version; byte 8 then gets the variant bits 10.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    static const char* const kHex = "0123456789abcdef";
    std::string id = "<urn:uuid:";
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Dashes before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 grouping of the 32 hex digits.
        if (i == 4 || i == 6 || i == 8 || i == 10) id += '-';
        id += kHex[bytes[i] >> 4];
        id += kHex[bytes[i] & 0x0F];
    }
    return id + ">";
}

std::string WarcDate(const std::timespec& when) {
    std::tm utc{};
    gmtime_r(&when.tv_sec, &utc);
    char text[96];
    // Nanoseconds are cut, not rounded, to microseconds: 123456789 ns is written as 123456.
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%06ldZ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, when.tv_nsec / 1000);
    return text;
}

std::string WarcTimestamp14(const std::timespec& when) {
    std::tm utc{};
    gmtime_r(&when.tv_sec, &utc);
    char text[80];
    std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                  utc.tm_hour, utc.tm_min, utc.tm_sec);
    return text;
}

namespace {
// Fetched once: looking the algorithm up for each of the many small
// records would cost more than hashing them.
const EVP_MD* sha1() {
    // Fetched once per process; when the fetch gives null, the built-in EVP_sha1 is used instead.
    static EVP_MD* const md = EVP_MD_fetch(nullptr, "SHA1", nullptr);
    return md ? md : EVP_sha1();
}
}  // namespace

TWarcDigest::TWarcDigest() : m_context(EVP_MD_CTX_new()) { EVP_DigestInit_ex(m_context, sha1(), nullptr); }

TWarcDigest::~TWarcDigest() { EVP_MD_CTX_free(m_context); }

void TWarcDigest::Add(std::string_view bytes) { EVP_DigestUpdate(m_context, bytes.data(), bytes.size()); }

std::string TWarcDigest::Finish() {
    unsigned char sum[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(m_context, sum, &length);
    // RFC 4648 base32: 160 bits are exactly 32 letters, no padding.
    static const char* const kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
    std::string text = "sha1:";
    unsigned buffer = 0;
    int bits = 0;
    // Each byte adds 8 bits, and a letter is taken whenever 5 are waiting. For example 0xFF makes
    // the letter at 31, '7', and leaves 3 bits. Older bits shift out of buffer, but they were
    // already used.
    for (unsigned int i = 0; i < length; ++i) {
        buffer = (buffer << 8) | sum[i];
        bits += 8;
        while (bits >= 5) {
            text += kAlphabet[(buffer >> (bits - 5)) & 31];
            bits -= 5;
        }
    }
    // Not reached for SHA-1, since 20 bytes leave no bits over; a shorter tail would be padded
    // with zero bits.
    if (bits > 0) text += kAlphabet[(buffer << (5 - bits)) & 31];
    return text;
}

std::string WarcDigestOf(std::string_view bytes) {
    TWarcDigest digest;
    digest.Add(bytes);
    return digest.Finish();
}

std::string TWarcRecord::Head() const {
    std::string head = "WARC/1.1\r\n";
    for (const auto& [name, value] : Fields) head += name + ": " + value + "\r\n";
    // Content-Length always comes last, from BlockLength, after every entry of Fields.
    head += "Content-Length: " + std::to_string(BlockLength) + "\r\n\r\n";
    return head;
}

TBlockSource BlockOf(std::string bytes) {
    auto shared = std::make_shared<const std::string>(std::move(bytes));
    return [shared](const std::function<void(std::string_view)>& piece) {
        // An empty block never calls piece, and the source always reports success.
        if (!shared->empty()) piece(*shared);
        return true;
    };
}

}  // namespace quarrow
