/*
 * Spreads the bands of queued jobs over a fixed set of threads. Submit queues a pointer to the
 * job; workers in Serve claim bands under the pool's lock, run them unlocked and report to Finish.
 * The job's own lock guards its countdown and first exception, which Wait hands to the caller.
 */
#include "convert/band_pool.h"

#include <algorithm>
#include <utility>

void BandJob::Wait() {
  std::unique_lock lock(mutex_);
  finished_.wait(lock, [this] { return left_ == 0; });
  // Taking the exception out means a second Wait returns normally.
  if (std::exception_ptr failure = std::exchange(failure_, nullptr))
    std::rethrow_exception(failure);
}

void BandJob::Settle() {
  std::unique_lock lock(mutex_);
  finished_.wait(lock, [this] { return left_ == 0; });
  failure_ = nullptr;
}

void BandJob::Finish(std::exception_ptr failure) {
  // Notified under the lock: the waiter may destroy the job once it has it.
  std::lock_guard lock(mutex_);
  if (failure && !failure_) failure_ = std::move(failure);
  if (--left_ == 0) finished_.notify_all();
}

BandPool::BandPool(unsigned workers) {
  threads_.reserve(std::max(workers, 1u));
  for (unsigned i = 0; i < std::max(workers, 1u); ++i) {
    threads_.emplace_back([this](const std::stop_token& stop) { Serve(stop); });
  }
}

BandPool::~BandPool() {
  for (std::jthread& thread : threads_) thread.request_stop();
  queued_.notify_all();
  threads_.clear();
}

void BandPool::Submit(BandJob& job, std::size_t bands, std::function<void(std::size_t)> work) {
  job.work_ = std::move(work);
  job.bands_ = std::max<std::size_t>(bands, 1);
  job.next_ = 0;
  {
    // Set before the job is queued, since a worker may finish a band at once.
    std::lock_guard lock(job.mutex_);
    job.left_ = job.bands_;
    job.failure_ = nullptr;
  }
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(&job);
  }
  queued_.notify_all();
}

void BandPool::Serve(const std::stop_token& stop) {
  for (;;) {
    BandJob* job = nullptr;
    std::size_t band = 0;
    {
      std::unique_lock lock(mutex_);
      // After a stop request this still returns true while jobs are queued, so workers drain the
      // queue before leaving.
      if (!queued_.wait(lock, stop, [this] { return !jobs_.empty(); })) return;
      job = jobs_.front();
      band = job->next_++;
      // The last band taken leaves the queue, so no pointer outlives the job.
      if (job->next_ == job->bands_) jobs_.pop_front();
    }
    std::exception_ptr failure;
    try {
      job->work_(band);
    } catch (...) {
      failure = std::current_exception();
    }
    job->Finish(std::move(failure));
  }
}

unsigned RunWorkerCount() {
  // An unknown core count is reported as 0 and gives 1 worker; 16 cores give 8.
  return std::clamp(std::thread::hardware_concurrency(), 1u, kMaxRunWorkers);
}
