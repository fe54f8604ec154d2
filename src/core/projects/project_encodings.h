#pragma once
// The file-type record of a Project and the text forms of the Project's
// composite fields: multi-line text, flag sets, the size list and the
// date-time bytes. Pure functions.
#include "platform/date_time.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace quarrow {

// File-type categories, in stored order.
enum TFileCategory { ftText = 0, ftImages, ftVideo, ftAudio, ftArchive, ftUDef, ftOther, ftCount };

// Key prefixes of the categories: "FTText", "FTImages", ... "FTOther".
extern const char* const kFileCategoryKeys[ftCount];

struct TFTRec {
    std::string Exts;  // one extension per line, CR LF between lines; may end with a state line
    bool Exclude = false;
    bool OnlySelected = false;
    bool SizeFilter = false;
    bool MinOn = false;
    int MinKB = 0;
    bool MaxOn = false;
    int MaxKB = 0;
    int Location = 0;  // 0 as the filters say, 1 starting server, 2 starting directory, 3 any site

    bool operator==(const TFTRec&) const = default;
};

using TFileTypes = std::array<TFTRec, ftCount>;

// Line feed becomes 0x01 and carriage return 0x02; DecodeLines reverses it.
std::string EncodeLines(std::string_view text);
std::string DecodeLines(std::string_view text);

// A keyword list as stored: the lines with CR LF after each, encoded.
std::string EncodeList(const std::vector<std::string>& lines);
// Decodes and splits into lines.
std::vector<std::string> DecodeList(std::string_view value);

// Five characters "x" (true) or "o" (false): Exclude, OnlySelected,
// SizeFilter, MinOn, MaxOn. Reading: anything but "x", or a missing
// character, is false.
std::string EncodeFlagSet(const TFTRec& rec);
void DecodeFlagSet(std::string_view text, TFTRec& rec);

// 21 integers separated by ",": MaxKB and MinKB of each category in turn,
// then the seven Locations. Reading: a piece that is not a number, or a
// missing one, gives 0; pieces after the 21st are ignored.
std::string EncodeSizes(const TFileTypes& types);
void DecodeSizes(std::string_view text, TFileTypes& types);

// The eight bytes of the double, least significant first, each as a decimal
// number followed by ":". Reading keeps the low 8 bits of each piece (an
// invalid piece is 0, missing bytes are 0, pieces after the eighth are
// ignored); a result that is not a finite number reads as 0.
std::string EncodeDateTimeBytes(TDateTime value);
TDateTime DecodeDateTimeBytes(std::string_view text);

}  // namespace quarrow
