// Stored pages into the full-text index: the engine hands each stored page
// to the index writer, whose thread does the reading and writing.
#include "engine/queue/queue_manager.h"

#include "platform/paths.h"
#include "projects/project.h"
#include "search/page_text.h"
#include "search/search_writer.h"
#include "search/stored_pages.h"

#include <QMetaObject>

namespace quarrow {

void TQueueManager::IndexStoredPage(const TGetRec& item) {
    // A notice for a forwarding page names no page of its own.
    if (!IndexPages || !item.Project || item.NotifyOnly || item.FName.empty() ||
        !IsIndexedPage(item.ContentType, item.RFile))
        return;
    IndexWriter().Add(TStoredPage{std::to_string(item.Project->IID), item.URL, item.FName, item.ContentType});
}

TSearchWriter& TQueueManager::IndexWriter() {
    if (!m_indexWriter) {
        m_indexWriter = std::make_unique<TSearchWriter>(QString::fromStdString(DataDir()));
        QObject* context = m_context.get();
        m_indexWriter->OnLog = [this, context](const std::string& line) {
            {
                std::lock_guard<std::mutex> guard(m_indexLogLock);
                m_indexLog.push_back(line);
            }
            QMetaObject::invokeMethod(context, [this] { LogIndexLines(); }, Qt::QueuedConnection);
        };
        m_indexWriter->OnIndexReplaced = [this, context] {
            m_indexReplaced = true;
            QMetaObject::invokeMethod(
                context, [this] { if (m_indexReplaced.exchange(false) && !m_destroying) RebuildIndex(); },
                Qt::QueuedConnection);
        };
    }
    return *m_indexWriter;
}

void TQueueManager::RebuildIndex() {
    if (!m_tree) return;
    TSearchWriter& writer = IndexWriter();
    ForEachStoredPage(*m_tree, {}, [&](TStoredPage page) { writer.Add(std::move(page)); });
}

void TQueueManager::EndIndexWriter() {
    if (!m_indexWriter) return;
    // A damaged index found by the last batches is rebuilt before the end.
    m_indexWriter->Flush();
    if (m_indexReplaced.exchange(false)) RebuildIndex();
    m_indexWriter.reset();
}

void TQueueManager::FlushIndex() {
    if (!m_indexWriter) return;
    m_indexWriter->Flush();
    if (m_indexReplaced.exchange(false)) {
        RebuildIndex();
        m_indexWriter->Flush();
    }
    LogIndexLines();
}

void TQueueManager::LogIndexLines() {
    std::vector<std::string> lines;
    {
        std::lock_guard<std::mutex> guard(m_indexLogLock);
        lines.swap(m_indexLog);
    }
    for (const std::string& line : lines) ReportMessage(line, false);
}

}  // namespace quarrow
