/*
 * Runs a job's parts on worker threads and, through Complete, on the caller as well. Submit fills
 * in the job and queues it, Take hands out part numbers under the pool's mutex, and RunPart runs
 * them with no lock held. Finish then counts the parts down under the job's own mutex, which
 * releases Wait or Settle. An exception from a part travels through the job to Wait instead of
 * ending the worker.
 */
#include "convert/worker_pool.h"

#include <algorithm>
#include <utility>

void PoolJob::Wait() {
  std::unique_lock lock(mutex_);
  finished_.wait(lock, [this] { return left_ == 0; });
  // Taken out of the job, so a second Wait does not throw it again.
  if (std::exception_ptr failure = std::exchange(failure_, nullptr))
    std::rethrow_exception(failure);
}

void PoolJob::Settle() {
  std::unique_lock lock(mutex_);
  finished_.wait(lock, [this] { return left_ == 0; });
  failure_ = nullptr;
}

void PoolJob::Finish(std::exception_ptr failure) {
  // Notified under the lock: the waiter may destroy the job once it has it.
  std::lock_guard lock(mutex_);
  if (failure && !failure_) failure_ = std::move(failure);
  if (--left_ == 0) finished_.notify_all();
}

WorkerPool::WorkerPool(unsigned workers) {
  threads_.reserve(std::max(workers, 1u));
  for (unsigned i = 0; i < std::max(workers, 1u); ++i) {
    threads_.emplace_back([this](const std::stop_token& stop) { Serve(stop); });
  }
}

WorkerPool::~WorkerPool() {
  for (std::jthread& thread : threads_) thread.request_stop();
  queued_.notify_all();
  threads_.clear();
}

void WorkerPool::Submit(PoolJob& job, std::size_t parts, std::function<void(std::size_t)> work) {
  job.work_ = std::move(work);
  job.parts_ = std::max<std::size_t>(parts, 1);
  job.next_ = 0;
  {
    std::lock_guard lock(job.mutex_);
    job.left_ = job.parts_;
    job.failure_ = nullptr;
  }
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(&job);
  }
  if (job.parts_ >= threads_.size()) {
    queued_.notify_all();
  } else {
    for (std::size_t i = 0; i < job.parts_; ++i) queued_.notify_one();
  }
}

void WorkerPool::Complete(PoolJob& job) {
  for (;;) {
    std::size_t part = 0;
    {
      std::lock_guard lock(mutex_);
      // Equal once the last part is handed out, perhaps to a worker still running it, hence the
      // Wait after the loop.
      if (job.next_ == job.parts_) break;
      part = Take(job);
    }
    RunPart(job, part);
  }
  job.Wait();
}

void WorkerPool::Serve(const std::stop_token& stop) {
  for (;;) {
    PoolJob* job = nullptr;
    std::size_t part = 0;
    {
      std::unique_lock lock(mutex_);
      // At a stop the wait returns whether jobs are queued, so a worker leaves only when the queue
      // is empty.
      if (!queued_.wait(lock, stop, [this] { return !jobs_.empty(); })) return;
      job = jobs_.front();
      part = Take(*job);
    }
    RunPart(*job, part);
  }
}

std::size_t WorkerPool::Take(PoolJob& job) {
  const std::size_t part = job.next_++;
  // Complete may drain a job that is not at the front, so the job is searched for.
  if (job.next_ == job.parts_) jobs_.erase(std::find(jobs_.begin(), jobs_.end(), &job));
  return part;
}

void WorkerPool::RunPart(PoolJob& job, std::size_t part) {
  std::exception_ptr failure;
  try {
    job.work_(part);
  } catch (...) {
    failure = std::current_exception();
  }
  job.Finish(std::move(failure));
}

unsigned RunWorkerCount() {
  return std::clamp(std::thread::hardware_concurrency(), 1u, kMaxRunWorkers);
}
