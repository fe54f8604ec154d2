#pragma once
// The bounds a Project's numbers keep, shared by the properties dialog and
// "quarrow-cli set" so that both take exactly the same values.
namespace quarrow {

inline constexpr int kLevelLimitOff = 1000000;  // added to Lev when the level limit is off
inline constexpr int kMaxLevel = 999;           // link depth, and the level of "skip existing files"
// The run's size and file limits once stopped at 32,500 (32 MB, a small site
// today); they now reach as far as the command line's --quota and --max-files.
inline constexpr int kMaxTotalSizeKB = 2000000000;  // "Stop loading a web site if its total size exceeds"
inline constexpr int kMaxFileCount = 2000000000;    // "Stop loading if the total number of files exceeds"
inline constexpr int kMaxFileTypeSizeKB = 2000000000;  // minimum and maximum size of a file-type category

}  // namespace quarrow
