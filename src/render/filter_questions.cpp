/*
 * Pairs questions with answers by counting under one mutex. ask() waits on the condition variable
 * until its numbered answer arrives or the input ends.
 */
#include "render/filter_questions.h"

#include "render/render_protocol.h"

namespace quarrow::render {

FilterQuestions::FilterQuestions(LineWriter write, std::chrono::milliseconds timeout)
    : m_write(std::move(write)), m_timeout(timeout) {}

bool FilterQuestions::ask(const QUrl& url) {
    std::unique_lock lock(m_mutex);
    if (m_inputEnded) return false;
    const quint64 question = ++m_asked;
    m_write(FilterQuestionLine(url));
    const bool answered = m_changed.wait_for(lock, m_timeout, [&] { return m_answered >= question || m_inputEnded; });
    // If question 3 times out, its late answer still moves m_answered to 3. Question 4 then waits
    // for the fourth answer.
    return answered && m_answered >= question && m_lastAllowed;
}

void FilterQuestions::answer(bool allow) {
    {
        std::lock_guard lock(m_mutex);
        // An answer nobody asked for would shift every later one.
        if (m_answered >= m_asked) return;
        ++m_answered;
        m_lastAllowed = allow;
    }
    m_changed.notify_all();
}

void FilterQuestions::inputEnded() {
    {
        std::lock_guard lock(m_mutex);
        m_inputEnded = true;
    }
    m_changed.notify_all();
}

}  // namespace quarrow::render
