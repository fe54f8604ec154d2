// "quarrow-cli search" and "quarrow-cli index": the full-text index of the
// stored pages from the command line.
#include "cli/commands.h"
#include "cli/session_report.h"
#include "cli/shown_address.h"
#include "platform/paths.h"
#include "projects/folder.h"
#include "projects/project.h"
#include "search/index_repair.h"
#include "search/forget_pages.h"
#include "search/search_index.h"
#include "search/stored_pages.h"
#include "search/search_writer.h"
#include "shell/command_line_projects.h"
#include "shell/program_session.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>
#include <cstdio>
#include <map>
#include <set>
#include <thread>
#include <unistd.h>

namespace quarrow::cli {

namespace {

// Number of hits shown when --limit is absent; a --limit above kMaxLimit is refused.
constexpr int kDefaultLimit = 50;
constexpr int kMaxLimit = 10000;
// Pages handed to the writer ahead of what it has written: enough to keep
// it busy, few enough that a huge copy does not fill the memory.
constexpr uint64_t kPagesAhead = 4000;

QString DataDirectory() { return QString::fromStdString(DataDir()); }

// Converts to the local 8-bit encoding so non-ASCII titles and paths print as the terminal
// expects.
void Print(FILE* stream, const QString& text) { std::fputs(text.toLocal8Bit().constData(), stream); }

// The IIDs of the Projects that names (as 'start' takes them) stand for;
// names that match nothing are told and make it false.
bool ResolveProjects(ProgramSession& session, const std::vector<std::string>& names, std::set<int>& iids) {
    const TCommandLineStarts starts = ResolveCommandLine(session.tree(), names);
    for (const std::string& name : starts.Unmatched)
        std::fprintf(stderr, "quarrow-cli: \"%s\" names no Project (folder/Project, folder/position, folder/all or position)\n",
                     name.c_str());
    // A matched node may be a folder, so ProjectsOfNode expands it to its Projects; names that did
    // match still add their IIDs when another name fails.
    for (TDVClass* node : starts.Nodes)
        for (TDClass* project : ProjectsOfNode(*node)) iids.insert(project->IID);
    return starts.Unmatched.empty();
}

// Rows of the index dropped: all, or those of the given Projects.
bool DropRows(const std::set<int>& iids) {
    QStringList projects;
    for (int iid : iids) projects << QString::number(iid);
    QString error;
    if (ForgetIndexedPages(DataDirectory(), projects, &error)) return true;
    Print(stderr, "quarrow-cli: the search index cannot be written: " + error + "\n");
    return false;
}

// Hands the stored pages of the Projects (all when iids is empty) to a
// writer, with a progress line; returns the number of pages indexed.
struct TIndexRun {
    // Listed counts the pages handed to the writer; Written counts those it actually stored, fewer
    // when some were indexed already.
    int64_t Listed = 0;
    int64_t Written = 0;
    int64_t TextBytes = 0;
    double Seconds = 0;
};

// Collects every stored page first so the progress line knows the total, then feeds the writer
// while polling its progress every 50 ms.
TIndexRun IndexProjects(ProgramSession& session, const std::set<int>& iids, bool quiet) {
    std::vector<TStoredPage> pages;
    ForEachStoredPage(session.tree(), iids, [&](TStoredPage page) { pages.push_back(std::move(page)); });
    TIndexRun run;
    run.Listed = int64_t(pages.size());
    QElapsedTimer clock;
    clock.start();
    // On a terminal the progress line is rewritten in place with a carriage return and
    // erase-to-end-of-line; otherwise a new line is printed at most once a second, and only when
    // the count has moved.
    const bool terminal = ::isatty(STDERR_FILENO) != 0;
    // Starts far in the past so the first call is not held back by the interval.
    int64_t lastShown = -1000000;
    // All ones is never a real count, so the first line off a terminal is not skipped as
    // unchanged.
    uint64_t lastDone = ~uint64_t(0);
    auto show = [&](uint64_t done, bool last) {
        if (quiet) return;
        const int64_t now = clock.elapsed();
        // The interval is 100 ms on a terminal and 1000 ms elsewhere; the last call always prints.
        if (!last && now - lastShown < (terminal ? 100 : 1000)) return;
        if (!terminal && done == lastDone && !last) return;
        lastShown = now;
        lastDone = done;
        // Example: 1500 done of 4000 gives 37%; with no pages the line shows 100% instead of
        // dividing by zero.
        const int percent = pages.empty() ? 100 : int(done * 100 / pages.size());
        std::fprintf(stderr, "%sIndexing: %llu of %zu pages (%d%%)%s", terminal ? "\r" : "",
                     static_cast<unsigned long long>(done), pages.size(), percent,
                     terminal ? (last ? "\x1b[K\n" : "\x1b[K") : "\n");
        std::fflush(stderr);
    };
    {
        TSearchWriter writer(DataDirectory());
        writer.OnLog = [](const std::string& line) { std::fprintf(stderr, "\nquarrow-cli: %s\n", line.c_str()); };
        std::size_t next = 0;
        // Keeps the writer at most kPagesAhead pages ahead: with 10000 pages and none handled,
        // pages 0 to 3999 go in; once 1000 are handled, up to 4999. The loop ends when all are
        // queued and all are handled.
        while (next < pages.size() || writer.PagesHandled() < pages.size()) {
            while (next < pages.size() && next < writer.PagesHandled() + kPagesAhead) writer.Add(pages[next++]);
            show(writer.PagesHandled(), false);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // Flushed before the counters are read so they include the last pages.
        writer.Flush();
        show(writer.PagesHandled(), true);
        run.Written = writer.PagesWritten();
        run.TextBytes = writer.TextBytes();
    }
    // Taken after the writer's block has ended, so the time includes the writer's destruction.
    run.Seconds = double(clock.elapsed()) / 1000.0;
    return run;
}

// A damaged index is set aside and built again from every Project's pages.
void RepairIfDamaged(ProgramSession& session, bool quiet) {
    // An empty result means nothing was set aside; otherwise the message is shown and a fresh
    // index is filled from every Project (the empty set).
    const std::string line = SetAsideSearchIndex(SearchIndexFileOf(DataDirectory()), 0);
    if (line.empty()) return;
    std::fprintf(stderr, "quarrow-cli: %s\n", line.c_str());
    IndexProjects(session, {}, quiet);
}

QString Escaped(const QString& text) { return text.toHtmlEscaped(); }

// Maps each Project's IID, as text like the hits carry it, to the caption of the top-level folder
// being walked, a slash, and the Project's caption.
std::map<QString, std::string> ProjectCaptions(ProgramSession& session) {
    std::map<QString, std::string> captions;
    for (const auto& top : session.tree().Folders)
        top->ForEachNode([&](TDVClass& node) {
            if (auto* project = dynamic_cast<TDClass*>(&node))
                captions[QString::number(project->IID)] = top->Caption + "/" + project->Caption;
        });
    return captions;
}

// True only for text that converts to an int above zero; value is written even when the answer is
// false.
bool PositiveNumber(const std::string& text, int& value) {
    bool ok = false;
    value = QString::fromStdString(text).toInt(&ok);
    return ok && value > 0;
}

}  // namespace

// Joins the words into one query, checks --limit, searches the index read-only (retrying once
// after a repair), then prints JSON or numbered text; status 1 when nothing matches, 2 for bad
// input.
int RunSearch(const CliArgs& args) {
    QStringList words;
    for (const std::string& word : args.positional) words << QString::fromLocal8Bit(word.c_str());
    const QString query = words.join(QLatin1Char(' ')).trimmed();
    if (query.isEmpty()) {
        std::fprintf(stderr, "quarrow-cli: search needs words to look for\n");
        return 2;
    }
    int limit = kDefaultLimit;
    // The limit keeps the default unless --limit is given; zero, negative, non-numeric or above
    // 10000 is refused with status 2.
    if (args.has("limit") && (!PositiveNumber(args.value("limit"), limit) || limit > kMaxLimit)) {
        std::fprintf(stderr, "quarrow-cli: --limit takes a number from 1 to %d\n", kMaxLimit);
        return 2;
    }
    ProgramSession session;
    // Problems are printed but, unlike the other commands, damaged files do not stop a search.
    session.Start(SessionAccess::ReadOnly);
    PrintProblems(session);
    TSearchRequest request;
    request.Words = query;
    request.Limit = limit;
    if (args.has("project")) {
        std::set<int> iids;
        // Only one --project value is taken, though it may name a folder and so several Projects.
        if (!ResolveProjects(session, {args.value("project")}, iids)) return 2;
        for (int iid : iids) request.Projects << QString::number(iid);
    }

    const QString file = SearchIndexFileOf(DataDirectory());
    if (!QFileInfo::exists(file)) {
        std::fprintf(stderr, "quarrow-cli: no search index in %s yet: pages are indexed as they are stored, and "
                             "'quarrow-cli index' indexes copies made before\n",
                     DataDirectory().toLocal8Bit().constData());
        return 1;
    }
    TSearchResult result;
    // At most two attempts: when the first search finds the index damaged, it is set aside and
    // rebuilt, then a new TSearchIndex opens the file again; damage on the second attempt keeps
    // that result.
    for (int attempt = 0; attempt < 2; ++attempt) {
        TSearchIndex index(file);
        result = index.Search(request);
        if (!index.IsDamaged() || attempt == 1) break;
        // With --json the progress line is suppressed, keeping standard error quiet.
        RepairIfDamaged(session, args.has("json"));
    }
    if (!result.Error.isEmpty()) {
        Print(stderr, "quarrow-cli: " + result.Error + "\n");
        return 2;
    }

    const std::map<QString, std::string> captions = ProjectCaptions(session);
    // An IID with no Project in the tree gets an empty name.
    auto captionOf = [&](const QString& iid) {
        const auto it = captions.find(iid);
        return it == captions.end() ? std::string() : it->second;
    };
    if (args.has("json")) {
        QJsonArray hits;
        for (const TSearchHit& hit : result.Hits) {
            QJsonObject o;
            o["title"] = hit.Title;
            o["url"] = QString::fromStdString(ShownAddress(hit.URL.toStdString()));
            o["file"] = hit.StoredPath;
            o["project"] = hit.ProjectIID.toInt();
            o["projectName"] = QString::fromStdString(ShownAddress(captionOf(hit.ProjectIID)));
            // A plain snippet with no markers, and an HTML one with the found words in mark tags
            // and the text escaped by Escaped.
            o["snippet"] = MarkSnippet(hit.Snippet, {}, {}, nullptr);
            o["snippetHtml"] = MarkSnippet(hit.Snippet, "<mark>", "</mark>", Escaped);
            o["rank"] = hit.Rank;
            hits.append(o);
        }
        QJsonObject out;
        out["query"] = query;
        out["terms"] = QJsonArray::fromStringList(SearchTerms(query));
        out["hits"] = hits;
        out["more"] = result.More;
        Print(stdout, QString::fromUtf8(QJsonDocument(out).toJson(QJsonDocument::Indented)));
        // Status 1 for no hits, the same as in the text form, so scripts can test for a match.
        return result.Hits.isEmpty() ? 1 : 0;
    }
    // Found words in bold on a terminal, in brackets elsewhere.
    const bool terminal = ::isatty(STDOUT_FILENO) != 0;
    const QString open = terminal ? QStringLiteral("\x1b[1m") : QStringLiteral("[");
    const QString close = terminal ? QStringLiteral("\x1b[0m") : QStringLiteral("]");
    int n = 0;
    for (const TSearchHit& hit : result.Hits) {
        // Pages without a title show the stored file's name.
        const QString title = hit.Title.isEmpty() ? QFileInfo(hit.StoredPath).fileName() : hit.Title;
        Print(stdout, QStringLiteral("%1. %2\n   %3\n   %4  (%5)\n   %6\n\n")
                          .arg(++n)
                          .arg(title, QString::fromStdString(ShownAddress(hit.URL.toStdString())), hit.StoredPath,
                               QString::fromStdString(ShownAddress(captionOf(hit.ProjectIID))),
                               MarkSnippet(hit.Snippet, open, close, nullptr)));
    }
    if (result.Hits.isEmpty()) Print(stderr, "No stored page holds " + query + "\n");
    else if (result.More)
        std::printf("More pages hold these words: --limit %d shows more.\n", std::min(kMaxLimit, limit * 2));
    return result.Hits.isEmpty() ? 1 : 0;
}

// Indexes the stored pages of the named Projects, or of all when none are named; a damaged index
// is set aside and every Project goes into a fresh one, and --rebuild drops the Projects' rows
// first so their pages are written again.
int RunIndex(const CliArgs& args) {
    ProgramSession session;
    session.Start(SessionAccess::ReadOnly);
    if (StopOnDamagedFiles(session)) return 1;
    std::set<int> iids;
    if (!args.positional.empty() && !ResolveProjects(session, args.positional, iids)) return 2;
    const bool quiet = args.has("quiet");
    const QString file = SearchIndexFileOf(DataDirectory());
    const std::string line = SetAsideSearchIndex(file, 0);
    if (!line.empty()) {
        std::fprintf(stderr, "quarrow-cli: %s\n", line.c_str());
        iids.clear();  // a new index: every Project's pages
    } else if (args.has("rebuild") && !DropRows(iids)) {
        return 1;
    }
    const TIndexRun run = IndexProjects(session, iids, quiet);
    // A floor of 1 ms keeps the pages-per-second rate from dividing by zero; the time shown is the
    // measured one.
    const double seconds = std::max(run.Seconds, 0.001);
    std::printf("Indexed %lld of %lld stored pages (the others were indexed already) in %.1f s, %.0f pages/s; "
                "index %s, %.1f MB\n",
                static_cast<long long>(run.Written), static_cast<long long>(run.Listed), run.Seconds,
                double(run.Listed) / seconds, file.toLocal8Bit().constData(),
                double(QFileInfo(file).size()) / 1e6);
    return 0;
}

}  // namespace quarrow::cli
