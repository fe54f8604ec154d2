#include "search/lead_snippet.h"

#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <vector>

namespace quarrow {
namespace {

// Words shown before the first found word.
constexpr int kLeadIn = 6;
// The columns of page_text, in the order a snippet prefers them.
constexpr int kColumnOrder[] = {2, 1, 0};  // body, headings, title

fts5_api* Fts5ApiOf(sqlite3* db) {
    fts5_api* api = nullptr;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, &st, nullptr) == SQLITE_OK) {
        sqlite3_bind_pointer(st, 1, static_cast<void*>(&api), "fts5_api_ptr", nullptr);
        sqlite3_step(st);
    }
    sqlite3_finalize(st);
    return api;
}

struct TWindow {
    int First = 0;  // token index of the window's first word
    int Last = 0;   // one past its last
    std::vector<int> Starts;  // byte offset of each of its words, from First
    std::vector<int> Ends;
    int Count = 0;  // tokens seen so far
};

int CollectToken(void* context, int flags, const char*, int, int start, int end) {
    auto* w = static_cast<TWindow*>(context);
    if (flags & FTS5_TOKEN_COLOCATED) return SQLITE_OK;
    const int index = w->Count++;
    if (index >= w->First) {
        w->Starts.push_back(start);
        w->Ends.push_back(end);
    }
    // The rest of the text is never read.
    return w->Count >= w->Last ? SQLITE_DONE : SQLITE_OK;
}

void LeadSnippet(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* result, int argc, sqlite3_value** argv) {
    if (argc != 4) {
        sqlite3_result_error(result, "lead_snippet takes open, close, ellipsis and a word count", -1);
        return;
    }
    const auto text = [&](int i) {
        const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(argv[i]));
        return p ? std::string(p, size_t(sqlite3_value_bytes(argv[i]))) : std::string();
    };
    const std::string open = text(0), close = text(1), ellipsis = text(2);
    const int tokens = std::max(1, sqlite3_value_int(argv[3]));

    // The found words' places: (column, token offset, length in tokens).
    int count = 0;
    if (api->xInstCount(fts, &count) != SQLITE_OK) count = 0;
    struct THit {
        int Column, Offset, Size;
    };
    std::vector<THit> hits;
    for (int i = 0; i < count; ++i) {
        int phrase = 0, column = 0, offset = 0;
        if (api->xInst(fts, i, &phrase, &column, &offset) == SQLITE_OK)
            hits.push_back({column, offset, std::max(1, api->xPhraseSize(fts, phrase))});
    }
    int column = kColumnOrder[0];
    for (int c : kColumnOrder) {
        if (std::any_of(hits.begin(), hits.end(), [c](const THit& h) { return h.Column == c; })) {
            column = c;
            break;
        }
    }
    int first = -1;
    for (const THit& h : hits)
        if (h.Column == column && (first < 0 || h.Offset < first)) first = h.Offset;

    const char* z = nullptr;
    int n = 0;
    if (api->xColumnText(fts, column, &z, &n) != SQLITE_OK || !z) {
        sqlite3_result_text(result, "", 0, SQLITE_STATIC);
        return;
    }
    TWindow w;
    w.First = std::max(0, first - kLeadIn);
    w.Last = w.First + tokens;
    const int rc = api->xTokenize(fts, z, n, &w, CollectToken);
    if (rc != SQLITE_OK && rc != SQLITE_DONE) {
        sqlite3_result_error_code(result, rc);
        return;
    }
    if (w.Starts.empty()) {
        sqlite3_result_text(result, "", 0, SQLITE_STATIC);
        return;
    }
    // Which words of the window are found words, by the match they belong
    // to: the words of one phrase are marked as one stretch.
    std::vector<int> match(w.Starts.size(), -1);
    for (size_t k = 0; k < hits.size(); ++k) {
        const THit& h = hits[k];
        if (h.Column != column) continue;
        for (int t = h.Offset; t < h.Offset + h.Size; ++t)
            if (t >= w.First && t - w.First < int(match.size())) match[size_t(t - w.First)] = int(k);
    }
    std::string out;
    if (w.First > 0) out += ellipsis;
    int at = w.First > 0 ? w.Starts.front() : 0;
    for (size_t i = 0; i < w.Starts.size(); ++i) {
        const int m = match[i];
        out.append(z + at, size_t(w.Starts[i] - at));
        if (m >= 0 && (i == 0 || match[i - 1] != m)) out += open;
        out.append(z + w.Starts[i], size_t(w.Ends[i] - w.Starts[i]));
        if (m >= 0 && (i + 1 == match.size() || match[i + 1] != m)) out += close;
        at = w.Ends[i];
    }
    // The text up to the next word, then an ellipsis when more follows.
    if (w.Count >= w.Last) {
        out += ellipsis;
    } else {
        out.append(z + at, size_t(n - at));
    }
    sqlite3_result_text(result, out.data(), int(out.size()), SQLITE_TRANSIENT);
}

}  // namespace

bool AddLeadSnippetFunction(sqlite3* db) {
    fts5_api* api = Fts5ApiOf(db);
    return api && api->xCreateFunction(api, "lead_snippet", nullptr, LeadSnippet, nullptr) == SQLITE_OK;
}

}  // namespace quarrow
