/*
 * makeSite writes a benchmark site under a root folder and tallies what it wrote in a Site. It
 * seeds BenchRng with a fixed value and draws from it in a fixed order for icons, figures,
 * paragraph words and cross links. Each chapter's pages are written before that chapter's index,
 * each section's chapters before the section index, and the home page comes last. writeTo adds to
 * files and bytes on every successful write, while makeSite counts pages and images itself. A
 * false return leaves the tree partly written.
 */
#pragma once
// The generated site the benchmarks copy and index: a tree of sections and
// chapters of 40 pages, about ten links and three or four images a page,
// one style sheet; the same bytes on every run.
#include "support/bench_support.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace quarrow::bench {

// ---- The generated site ------------------------------------------------------

constexpr int kPagesPerChapter = 40;
constexpr int kChaptersPerSection = 10;
constexpr int kFiguresPerChapter = 10;

// Totals are added to and never reset, except images, which makeSite sets to 1 before counting the
// rest.
struct Site {
    int pages = 0;      // every HTML file, index pages included
    int images = 0;
    int files = 0;      // pages, images and the style sheet
    // Sum of the sizes of every file written.
    int64_t bytes = 0;
};

// The 24 words paragraphs draws from at random.
inline const char* const kWords[] = {"server", "request", "folder", "address", "copy", "level", "filter", "option",
                              "transfer", "header", "name", "link", "page", "image", "queue", "project",
                              "answer", "limit", "index", "table", "value", "store", "local", "remote"};

// Opening with WriteOnly truncates any old file. A failed open or short write returns false and
// counts nothing.
inline bool writeTo(const QString& file, const QByteArray& data, Site& site) {
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size()) return false;
    site.bytes += data.size();
    ++site.files;
    return true;
}

// Absolute path of a content page, matching makeSite's folders: page 437 is in chapter 10, so
// section 1, chapter 0, giving "/guide/s1/c0/p437.html".
inline QByteArray pagePath(int page) {
    const int chapter = page / kPagesPerChapter;
    return QByteArray("/guide/s") + QByteArray::number(chapter / kChaptersPerSection) + "/c" +
           QByteArray::number(chapter % kChaptersPerSection) + "/p" + QByteArray::number(page) + ".html";
}

// Each paragraph holds 60 plus rng.below(60) words.
inline QByteArray paragraphs(BenchRng& rng, int count) {
    QByteArray text;
    for (int p = 0; p < count; ++p) {
        text += "<p>";
        const int words = 60 + rng.below(60);
        for (int w = 0; w < words; ++w) {
            text += kWords[rng.below(static_cast<int>(std::size(kWords)))];
            // A full stop follows every thirteenth word (w = 12, 25, …).
            text += (w % 13 == 12) ? ". " : " ";
        }
        text += "</p>\n";
    }
    return text;
}

// Every page links the style sheet and the logo, so each is referenced from all pages.
inline QByteArray head(const QByteArray& title) {
    return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" + title +
           "</title>\n<link rel=\"stylesheet\" href=\"/static/site.css\">\n</head>\n<body>\n"
           "<div class=\"top\"><a href=\"/\"><img src=\"/img/logo.png\" alt=\"home\"></a></div>\n";
}

// A small PNG-looking image of its own content (copiers only store it).
inline QByteArray image(BenchRng& rng) {
    QByteArray data("\x89PNG\r\n\x1a\n", 8);
    // 400 plus rng.below(3000) random bytes follow the signature, one char from each rng.next().
    const int size = 400 + rng.below(3000);
    for (int i = 0; i < size; ++i) data += static_cast<char>(rng.next());
    return data;
}

// leafPages content pages in chapters of 40 and sections of 10 chapters,
// each with an index page, under root.
inline bool makeSite(const QString& root, int leafPages, Site& site) {
    // Fixed seed: reordering any rng draw below changes all content generated after it.
    BenchRng rng(20261213);
    // Ceiling divisions: 100 leaf pages give 3 chapters and 1 section. 0 pages gives none, and
    // only the style sheet, logo and an empty home page.
    const int chapters = (leafPages + kPagesPerChapter - 1) / kPagesPerChapter;
    const int sections = (chapters + kChaptersPerSection - 1) / kChaptersPerSection;
    if (!QDir().mkpath(root + "/static") || !QDir().mkpath(root + "/img/icons")) return false;
    if (!writeTo(root + "/static/site.css", "body { font: 16px sans-serif; margin: 2em; }\n.top { float: right; }\n",
                 site) ||
        !writeTo(root + "/img/logo.png", image(rng), site))
        return false;
    // The logo is the first image.
    site.images = 1;
    QByteArray home = head("Guide") + "<h1>Guide</h1>\n<ul>\n";
    for (int s = 0; s < sections; ++s) {
        const QByteArray sn = QByteArray::number(s);
        home += "<li><a href=\"guide/s" + sn + "/index.html\">Section " + sn + "</a></li>\n";
        if (!writeTo(root + "/img/icons/s" + sn + ".png", image(rng), site)) return false;
        ++site.images;
        QByteArray sectionIndex = head("Section " + sn) + "<h1>Section " + sn + "</h1>\n<ul>\n";
        // The last section may hold fewer than ten chapters.
        for (int c = 0; c < kChaptersPerSection && s * kChaptersPerSection + c < chapters; ++c) {
            const int chapter = s * kChaptersPerSection + c;
            const QByteArray cn = QByteArray::number(c);
            const QString chapterDir = root + "/guide/s" + sn + "/c" + cn;
            // mkpath also creates the section and chapter folders that the pages and indexes go
            // into.
            if (!QDir().mkpath(chapterDir + "/fig")) return false;
            sectionIndex += "<li><a href=\"c" + cn + "/\">Chapter " + cn + "</a></li>\n";
            for (int f = 0; f < kFiguresPerChapter; ++f) {
                if (!writeTo(chapterDir + "/fig/f" + QByteArray::number(f) + ".png", image(rng), site)) return false;
                ++site.images;
            }
            QByteArray chapterIndex = head("Chapter " + cn) + "<h1>Chapter " + cn + "</h1>\n<p><a href=\"../\">Up</a></p>\n<ol>\n";
            const int first = chapter * kPagesPerChapter;
            // The last chapter may be short: with 100 leaf pages, chapter 2 covers pages 80 to 99.
            const int last = std::min(leafPages, first + kPagesPerChapter);
            for (int p = first; p < last; ++p) {
                const QByteArray name = "p" + QByteArray::number(p) + ".html";
                chapterIndex += "<li><a href=\"" + name + "\">Page " + QByteArray::number(p) + "</a></li>\n";
                QByteArray page = head("Page " + QByteArray::number(p));
                page += "<p class=\"nav\"><a href=\"/\">Home</a> <a href=\"../index.html\">Section</a> "
                        "<a href=\"index.html\">Chapter</a>";
                // Previous and Next links stay inside the chapter.
                if (p > first) page += " <a href=\"p" + QByteArray::number(p - 1) + ".html\">Previous</a>";
                if (p + 1 < last) page += " <a href=\"p" + QByteArray::number(p + 1) + ".html\">Next</a>";
                page += "</p>\n<h1 id=\"top\">Page " + QByteArray::number(p) + "</h1>\n";
                page += "<img src=\"/img/icons/s" + sn + ".png\" alt=\"\">\n";
                page += "<img src=\"fig/f" + QByteArray::number(p % kFiguresPerChapter) + ".png\" alt=\"figure\">\n";
                page += paragraphs(rng, 3);
                // Odd pages get a second figure, so a page shows three or four images: logo,
                // section icon, one or two figures.
                if (p % 2) page += "<img src=\"fig/f" + QByteArray::number((p + 3) % kFiguresPerChapter) + ".png\">\n";
                // Pages elsewhere in the section, relative...
                const int sectionFirst = s * kChaptersPerSection * kPagesPerChapter;
                // Pages in this section, at least 1 since the current page is in it. With 100 leaf
                // pages, section 0 gives 100.
                const int sectionSize = std::min(leafPages, sectionFirst + kChaptersPerSection * kPagesPerChapter) -
                                        sectionFirst;
                page += "<ul class=\"see\">\n";
                for (int k = 0; k < 3; ++k) {
                    const int other = sectionFirst + rng.below(sectionSize);
                    // The chapter number within the section; the link goes up from this chapter's
                    // folder.
                    const int oc = (other / kPagesPerChapter) % kChaptersPerSection;
                    page += "<li><a href=\"../c" + QByteArray::number(oc) + "/p" + QByteArray::number(other) +
                            ".html\">Page " + QByteArray::number(other) + "</a></li>\n";
                }
                // ...and anywhere, by absolute path.
                for (int k = 0; k < 2; ++k) {
                    // leafPages is positive here, since this loop only runs for an existing page.
                    const int other = rng.below(leafPages);
                    page += "<li><a href=\"" + pagePath(other) + "\">Page " + QByteArray::number(other) + "</a></li>\n";
                }
                page += "<li><a href=\"#top\">Top</a></li>\n</ul>\n";
                page += paragraphs(rng, 2) + "</body>\n</html>\n";
                if (!writeTo(chapterDir + "/" + name, page, site)) return false;
                ++site.pages;
            }
            chapterIndex += "</ol>\n</body>\n</html>\n";
            if (!writeTo(chapterDir + "/index.html", chapterIndex, site)) return false;
            ++site.pages;
        }
        sectionIndex += "</ul>\n</body>\n</html>\n";
        if (!writeTo(root + "/guide/s" + sn + "/index.html", sectionIndex, site)) return false;
        ++site.pages;
    }
    home += "</ul>\n</body>\n</html>\n";
    // Written last, after every section it lists.
    if (!writeTo(root + "/index.html", home, site)) return false;
    ++site.pages;
    return true;
}

}  // namespace quarrow::bench
