#include "viewer/tree_gate.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <memory>

namespace quarrow {

namespace {

// One call handed to the tree's thread. Whoever comes first decides: the
// tree's thread runs the work (done), or the waiting thread gives up
// (abandoned); the other then does nothing.
struct PendingCall {
    std::mutex lock;
    std::condition_variable finished;
    bool done = false;
    bool abandoned = false;
};

constexpr auto kCancelCheck = std::chrono::milliseconds(20);

}  // namespace

bool TDirectTreeGate::Read(const std::function<void(const ProjectTree&)>& work, const std::atomic<bool>& cancel) {
    if (cancel) return false;
    std::lock_guard<std::mutex> lock(m_lock);
    work(m_tree);
    return true;
}

TMainThreadTreeGate::TMainThreadTreeGate(const ProjectTree& tree, QObject* owner)
    : m_tree(tree), m_owner(owner ? owner : QCoreApplication::instance()) {}

bool TMainThreadTreeGate::Read(const std::function<void(const ProjectTree&)>& work, const std::atomic<bool>& cancel) {
    if (cancel) return false;
    QObject* owner = m_owner;
    if (!owner) return false;
    if (owner->thread() == QThread::currentThread()) {
        work(m_tree);
        return true;
    }
    auto call = std::make_shared<PendingCall>();
    const ProjectTree* tree = &m_tree;
    // The work is only referenced: this thread waits below until it ran or
    // was abandoned, and an abandoned call never touches it.
    const auto* job = &work;
    const bool posted = QMetaObject::invokeMethod(
        owner,
        [call, tree, job] {
            std::lock_guard<std::mutex> lock(call->lock);
            if (call->abandoned) return;
            (*job)(*tree);
            call->done = true;
            call->finished.notify_all();
        },
        Qt::QueuedConnection);
    if (!posted) return false;
    std::unique_lock<std::mutex> lock(call->lock);
    while (!call->done) {
        if (cancel) {
            call->abandoned = true;
            return false;
        }
        call->finished.wait_for(lock, kCancelCheck);
    }
    return true;
}

}  // namespace quarrow
