/*
 * Sends file descriptor 2 to an anonymous temporary file from construction until finish() or
 * destruction, then restores the saved descriptor and returns all that was written meanwhile;
 * later calls return the same text.
 */
#pragma once
// Test helper: catches what the code under test prints on standard error.
#include <QByteArray>

#include <cstdio>
#include <unistd.h>

namespace quarrow::test {

class StderrCapture {
public:
    StderrCapture() {
        // Flushing first keeps output buffered before the capture out of the file.
        std::fflush(stderr);
        m_saved = ::dup(2);
        m_file = std::tmpfile();
        ::dup2(::fileno(m_file), 2);
    }
    ~StderrCapture() { finish(); }
    QByteArray finish() {
        if (!m_file) return m_text;
        std::fflush(stderr);
        ::dup2(m_saved, 2);
        ::close(m_saved);
        std::rewind(m_file);
        char buf[4096];
        size_t n = 0;
        while ((n = std::fread(buf, 1, sizeof buf, m_file)) > 0) m_text.append(buf, static_cast<qsizetype>(n));
        std::fclose(m_file);
        m_file = nullptr;
        return m_text;
    }

private:
    int m_saved = -1;
    std::FILE* m_file = nullptr;
    QByteArray m_text;
};

}  // namespace quarrow::test
