#pragma once
// A ceiling on the bytes per second that all clients of one download engine
// read together: a token bucket. Time passes only through the calls' nowMs,
// so the accounting is the same whatever the clock.
//
// The bucket holds at most a tenth of a second of bytes (never less than
// kMinBandwidthRead), so a run that starts or pauses cannot read more than
// that ahead of the rate. A client reads only when the bucket holds a read's
// worth (kMinBandwidthRead, or less when it wants less), and reads no more
// than the bucket holds: over any span of T milliseconds the clients read at
// most Rate * T / 1000 plus one bucket.
#include <cstddef>
#include <cstdint>

namespace quarrow {

inline constexpr int64_t kMinBandwidthRead = 1024;

class TBandwidth {
public:
    // bytesPerSecond 0 or less: no ceiling.
    explicit TBandwidth(int64_t bytesPerSecond = 0) { SetRate(bytesPerSecond); }

    // Changes the ceiling; the bucket starts full again.
    void SetRate(int64_t bytesPerSecond);
    int64_t Rate() const { return m_rate; }
    bool Limits() const { return m_rate > 0; }
    // The most the bucket holds, in bytes.
    int64_t Capacity() const { return m_capacity; }

    // How many of the wanted bytes may be read now: 0 when the bucket holds
    // less than a read's worth (then ask WaitMs), else up to what it holds.
    size_t Allowance(int64_t nowMs, size_t wanted);
    // Takes count bytes that were read out of the bucket.
    void Consume(int64_t nowMs, size_t count);
    // Milliseconds until the bucket holds a read's worth of wanted bytes (at least 1).
    int64_t WaitMs(int64_t nowMs, size_t wanted);

private:
    void refill(int64_t nowMs);

    int64_t m_rate = 0;
    int64_t m_capacity = 0;
    double m_tokens = 0;
    int64_t m_lastMs = -1;  // no call yet: the bucket is full
};

// Milliseconds of a monotonic clock, for the clients' calls.
int64_t BandwidthClockMs();

}  // namespace quarrow
