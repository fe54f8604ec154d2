#pragma once
// The 60 numbered texts of message boxes, status words and run-time
// captions, shared by both front ends; a language file may replace them.
#include <string>
#include <vector>

namespace quarrow {

inline constexpr int kUIStringCount = 60;

// Current texts, by number: the 60 built-in entries, and past them any a
// language file's "[Strings]" section appends.
extern std::vector<std::string> UIStrings;

// Puts the built-in texts back.
void ResetUIStrings();

// The built-in text of entry n (empty outside 0..59).
const std::string& DefaultUIString(int n);

// Entry n, or an empty text when there is no such entry.
const std::string& UIString(int n);

// Program-wide texts.
inline constexpr const char* kVersionCaption = "Quarrow 1.1 Beta 2";
inline constexpr const char* kMainWindowCaption = "Mirevon Quarrow 1.1 Beta 2";
inline constexpr const char* kApplicationTitle = "Mirevon Quarrow 1.1";

}  // namespace quarrow
