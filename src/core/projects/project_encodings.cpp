/*
 * Converts a Project's composite fields to the one-line texts the stream stores, and back. Each
 * Decode reads what its Encode writes and turns short or malformed input into false or 0 instead
 * of failing.
 */
#include "projects/project_encodings.h"

#include "platform/text_lines.h"
#include "projects/stream_values.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace quarrow {

const char* const kFileCategoryKeys[ftCount] = {"FTText",    "FTImages", "FTVideo", "FTAudio",
                                                "FTArchive", "FTUDef",   "FTOther"};

std::string EncodeLines(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        // Encoded text holds no line break, so a multi-line value fits on one stored line; a text
        // that already held 0x01 or 0x02 decodes with those turned into line breaks.
        if (c == '\n') c = '\x01';
        else if (c == '\r') c = '\x02';
    }
    return out;
}

std::string DecodeLines(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c == '\x01') c = '\n';
        else if (c == '\x02') c = '\r';
    }
    return out;
}

std::string EncodeList(const std::vector<std::string>& lines) { return EncodeLines(JoinLines(lines)); }

std::vector<std::string> DecodeList(std::string_view value) { return SplitLines(DecodeLines(value)); }

std::string EncodeFlagSet(const TFTRec& rec) {
    const bool flags[5] = {rec.Exclude, rec.OnlySelected, rec.SizeFilter, rec.MinOn, rec.MaxOn};
    std::string out;
    // Exclude and MaxOn set, the others clear, gives "xooox".
    for (bool f : flags) out += f ? 'x' : 'o';
    return out;
}

void DecodeFlagSet(std::string_view text, TFTRec& rec) {
    bool* flags[5] = {&rec.Exclude, &rec.OnlySelected, &rec.SizeFilter, &rec.MinOn, &rec.MaxOn};
    // A shorter text leaves the missing flags false: "xo" sets only Exclude.
    for (size_t i = 0; i < 5; ++i) *flags[i] = i < text.size() && text[i] == 'x';
}

std::string EncodeSizes(const TFileTypes& types) {
    std::string out;
    // MaxKB comes before MinKB: a first category with MaxKB 500 and MinKB 10 starts "500,10,". The
    // comma after the fourteenth number separates the pairs from the Locations, which makes 21
    // pieces.
    for (const TFTRec& r : types) out += std::to_string(r.MaxKB) + "," + std::to_string(r.MinKB) + ",";
    for (size_t i = 0; i < types.size(); ++i) {
        if (i > 0) out += ',';
        out += std::to_string(types[i].Location);
    }
    return out;
}

void DecodeSizes(std::string_view text, TFileTypes& types) {
    // Slots that are not read stay 0, so a short text sets the later fields to 0 instead of
    // keeping their old values.
    int values[21] = {};
    size_t start = 0;
    // The test "start <= size" still reads the empty piece after a final comma, as 0.
    for (int i = 0; i < 21 && start <= text.size(); ++i) {
        size_t comma = text.find(',', start);
        if (comma == std::string_view::npos) comma = text.size();
        values[i] = StreamIntegerOr(text.substr(start, comma - start), 0);
        start = comma + 1;
    }
    for (size_t c = 0; c < types.size(); ++c) {
        types[c].MaxKB = values[2 * c];
        types[c].MinKB = values[2 * c + 1];
        // The seven pairs fill indices 0 to 13, so the Locations are at 14 to 20.
        types[c].Location = values[14 + c];
    }
}

std::string EncodeDateTimeBytes(TDateTime value) {
    uint64_t bits = 0;
    // Copying the bytes gives the double's bit pattern without reading it through a pointer of
    // another type.
    std::memcpy(&bits, &value, sizeof bits);
    std::string out;
    for (int i = 0; i < 8; ++i) {
        out += std::to_string((bits >> (8 * i)) & 0xFF);
        out += ':';
    }
    return out;
}

TDateTime DecodeDateTimeBytes(std::string_view text) {
    uint64_t bits = 0;
    size_t start = 0;
    for (int i = 0; i < 8 && start < text.size(); ++i) {
        size_t colon = text.find(':', start);
        if (colon == std::string_view::npos) colon = text.size();
        const int32_t piece = StreamIntegerOr(text.substr(start, colon - start), 0);
        // The cast through uint32_t and the mask keep the low 8 bits, so 256 gives 0 and -1 gives
        // 255.
        bits |= static_cast<uint64_t>(static_cast<uint32_t>(piece) & 0xFFu) << (8 * i);
        start = colon + 1;
    }
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    // Stray bytes can make NaN or infinity, and those read as 0.
    return std::isfinite(value) ? value : 0.0;
}

}  // namespace quarrow
