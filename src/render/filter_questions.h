#pragma once
// The caller decides which requests of a page may go out: a question goes
// out as a protocol line, and its answer comes back on standard input, read
// by another thread while the page's request waits. Answers are taken in the
// order of the questions, so a late answer to a question that timed out is
// never taken for the next one.
#include <QByteArray>
#include <QUrl>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace quarrow::render {

class FilterQuestions {
public:
    using LineWriter = std::function<void(const QByteArray&)>;
    FilterQuestions(LineWriter write, std::chrono::milliseconds timeout);

    // Asks about url and waits for the answer; false when it is a refusal,
    // when none comes within the timeout, or when the input has ended.
    bool ask(const QUrl& url);

    // From the input thread: the next answer line, and the end of input.
    void answer(bool allow);
    void inputEnded();

private:
    LineWriter m_write;
    std::chrono::milliseconds m_timeout;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    quint64 m_asked = 0;     // questions written
    quint64 m_answered = 0;  // answers read, the n-th belonging to the n-th question
    bool m_lastAllowed = false;
    bool m_inputEnded = false;
};

}  // namespace quarrow::render
