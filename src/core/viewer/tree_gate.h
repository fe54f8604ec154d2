#pragma once
// How the threads of the local web server read the Project tree, which
// belongs to one thread (the main thread in both front ends).
//
// TMainThreadTreeGate is the usual one: the reading work is posted to the
// tree's thread as a queued call and the connection thread waits for it
// (the blocking queued call of Qt, with a way out: the wait ends when the
// server stops, and a call that had not run by then never runs). The tree's
// thread must be running its event loop for the work to run; a caller on
// that thread runs the work directly.
//
// TDirectTreeGate runs the work on the calling thread, one call at a time.
// It is for a tree that nothing changes while the server runs: tests, and
// programs whose tree's thread runs no event loop.
#include <QObject>

#include <atomic>
#include <functional>
#include <mutex>

namespace quarrow {

struct ProjectTree;

class TTreeGate {
public:
    virtual ~TTreeGate() = default;
    // Runs work with the tree and returns true once it ran; returns false,
    // without running it, when cancel becomes true first.
    virtual bool Read(const std::function<void(const ProjectTree&)>& work, const std::atomic<bool>& cancel) = 0;
};

class TDirectTreeGate : public TTreeGate {
public:
    explicit TDirectTreeGate(const ProjectTree& tree) : m_tree(tree) {}
    bool Read(const std::function<void(const ProjectTree&)>& work, const std::atomic<bool>& cancel) override;

private:
    const ProjectTree& m_tree;
    std::mutex m_lock;
};

class TMainThreadTreeGate : public TTreeGate {
public:
    // owner: any object living on the tree's thread; by default the
    // application object (then the tree belongs to the main thread). The
    // owner and the tree must outlive every server that uses the gate.
    explicit TMainThreadTreeGate(const ProjectTree& tree, QObject* owner = nullptr);
    bool Read(const std::function<void(const ProjectTree&)>& work, const std::atomic<bool>& cancel) override;

private:
    const ProjectTree& m_tree;
    QObject* m_owner;
};

}  // namespace quarrow
