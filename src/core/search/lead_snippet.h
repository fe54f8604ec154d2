#pragma once
// The snippet of a found page, as an FTS5 function of the index's own:
// lead_snippet(page_text, open, close, ellipsis, tokens).
//
// FTS5's snippet() reads and weighs the whole text of each page it is asked
// for, which for long pages costs more than the search itself. This one
// takes the found words' places from the index, picks the body's first
// (else the headings', else the title's), and reads the text only up to
// the end of the window around it: a window of `tokens` words that begins
// a few words before, every found word in it marked.
struct sqlite3;

namespace quarrow {

// Adds the function to the connection; false when FTS5 is missing.
bool AddLeadSnippetFunction(sqlite3* db);

}  // namespace quarrow
