#include "dns/DnsWorker.h"

#include "core/Executable.h"

struct CDnsWorker::Job : IExecutable {
    Task task;
    std::atomic<bool> running{true};
    std::shared_ptr<Job> self;  // held while Run runs, so the job outlives its worker

    void Run() override {
        const std::shared_ptr<Job> keep = std::move(self);
        try {
            task(running);
        } catch (...) {
            // The task reports its own failures; anything else must not end the program.
        }
        running = false;
    }
    void Stop() override { running = false; }
};

CDnsWorker::~CDnsWorker() {
    Stop();
    // Forget the thread: it ends on its own, holding the job until then.
    m_thread.Close();
}

bool CDnsWorker::Start(Task task) {
    if (m_thread.IsRunning() && !Wait(1000)) return false;
    auto job = std::make_shared<Job>();
    job->task = std::move(task);
    job->self = job;
    try {
        m_thread.Start(job.get());
    } catch (...) {
        job->self.reset();
        throw;
    }
    m_job = std::move(job);
    return true;
}

void CDnsWorker::Stop() {
    if (m_job) m_job->running = false;
}
