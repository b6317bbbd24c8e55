// The device list's connection tests: a bounded set of worker threads that
// run the tests one device at a time and hand each result to the GUI
// thread, however many devices there are (a setting bounds the threads).
//
// The pool counts the tests it owes answers for, so a failed or slow test
// never leaves the others waiting: each device gets its own answer.
// `Cancel` drops the queued tests and the answers of those running (a newer
// list replaced them); the destructor also joins the workers.
#pragma once

#include <QObject>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "corvane/live/facade_control.h"

namespace corvane::devices {

struct ProbeTarget {
    std::string server;  // the device's rendezvous server
    live::FacadeTarget target;
};

// Runs one test and returns the link state; called on a worker thread.
using ProbeTester = std::function<int32_t(const ProbeTarget&)>;

// The tester that asks the facade (TestPlay under the facade's lock).
ProbeTester FacadeTester(live::FacadeControl* facade);

class ProbePool : public QObject {
    Q_OBJECT
public:
    ProbePool(ProbeTester tester, int threads, QObject* parent = nullptr);
    ~ProbePool() override;

    // GUI thread. Queues a test of the record.
    void Submit(int32_t record, ProbeTarget target);
    // GUI thread. Forgets every queued test and the answers still to come.
    void Cancel();
    // Tests queued or running whose answers are still owed.
    int outstanding() const { return outstanding_; }
    bool idle() const { return outstanding_ == 0; }
    // True while a worker is inside a test.
    bool busy() const;
    // The most threads that ran at once (benchmarks, tests).
    int peak_threads() const;

signals:
    void Tested(int32_t record, int32_t state);
    // The last owed answer has come.
    void Idle();

private:
    struct Job {
        int32_t record = -1;
        uint64_t generation = 0;
        ProbeTarget target;
    };
    void Work();
    void Answer(int32_t record, uint64_t generation, int32_t state);

    ProbeTester tester_;
    const int max_threads_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    std::vector<std::thread> threads_;
    int busy_ = 0;
    int peak_ = 0;
    bool stopping_ = false;
    uint64_t generation_ = 0;  // written by the GUI thread under mutex_
    int outstanding_ = 0;      // GUI thread only
};

}  // namespace corvane::devices
