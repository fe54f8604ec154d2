#include "net/bandwidth.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace quarrow {

namespace {

double readWorth(size_t wanted) { return static_cast<double>(std::min<int64_t>(kMinBandwidthRead, int64_t(wanted))); }

}  // namespace

void TBandwidth::SetRate(int64_t bytesPerSecond) {
    m_rate = std::max<int64_t>(bytesPerSecond, 0);
    m_capacity = m_rate > 0 ? std::max<int64_t>(m_rate / 10, kMinBandwidthRead) : 0;
    m_tokens = static_cast<double>(m_capacity);
    m_lastMs = -1;
}

void TBandwidth::refill(int64_t nowMs) {
    if (m_lastMs < 0 || nowMs < m_lastMs) {
        // The first call, or a clock that went back: nothing is added.
        m_lastMs = nowMs;
        return;
    }
    m_tokens = std::min(static_cast<double>(m_capacity),
                        m_tokens + static_cast<double>(nowMs - m_lastMs) * static_cast<double>(m_rate) / 1000.0);
    m_lastMs = nowMs;
}

size_t TBandwidth::Allowance(int64_t nowMs, size_t wanted) {
    if (m_rate <= 0 || wanted == 0) return wanted;
    refill(nowMs);
    if (m_tokens < readWorth(wanted)) return 0;
    return std::min(wanted, static_cast<size_t>(m_tokens));
}

void TBandwidth::Consume(int64_t nowMs, size_t count) {
    if (m_rate <= 0) return;
    refill(nowMs);
    // A read may take more than it was allowed (a TLS record, say): the debt
    // is paid by waiting.
    m_tokens -= static_cast<double>(count);
}

int64_t TBandwidth::WaitMs(int64_t nowMs, size_t wanted) {
    if (m_rate <= 0) return 1;
    refill(nowMs);
    const double missing = readWorth(wanted == 0 ? 1 : wanted) - m_tokens;
    if (missing <= 0) return 1;
    return std::max<int64_t>(1, static_cast<int64_t>(std::ceil(missing * 1000.0 / static_cast<double>(m_rate))));
}

int64_t BandwidthClockMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace quarrow
