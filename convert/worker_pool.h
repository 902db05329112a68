#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

// Work split into parts, such as the bands of rows of one picture:
// `work(part)` for every part 0..parts-1, run by the workers of a WorkerPool
// in any order. Whoever submits a job waits for it before the job goes away.
class PoolJob {
 public:
  PoolJob() = default;
  PoolJob(const PoolJob&) = delete;
  PoolJob& operator=(const PoolJob&) = delete;

  // Blocks until every part has run; rethrows the first exception a part
  // raised. Returns at once for a job never submitted.
  void Wait();
  // Blocks until every part has run and drops what they raised.
  void Settle();

 private:
  friend class WorkerPool;
  void Finish(std::exception_ptr failure);

  std::function<void(std::size_t)> work_;
  std::size_t parts_ = 0;
  std::size_t next_ = 0;  // guarded by the pool
  std::mutex mutex_;
  std::condition_variable finished_;
  std::size_t left_ = 0;
  std::exception_ptr failure_;
};

// A few worker threads that run the parts of submitted jobs, oldest job
// first. The workers start with the pool and are joined when it goes; every
// job submitted must have finished by then.
class WorkerPool {
 public:
  explicit WorkerPool(unsigned workers);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  unsigned Workers() const { return static_cast<unsigned>(threads_.size()); }
  // Queues `parts` parts of `work` (at least one) on `job`, which must not
  // be running.
  void Submit(PoolJob& job, std::size_t parts, std::function<void(std::size_t)> work);
  // Runs the parts of `job` that no worker has taken yet on the calling
  // thread, then waits for the others as PoolJob::Wait does.
  void Complete(PoolJob& job);

 private:
  void Serve(const std::stop_token& stop);
  // Takes the next part of `job` (under mutex_); the last part taken takes
  // the job off the queue, so no pointer outlives it.
  std::size_t Take(PoolJob& job);
  static void RunPart(PoolJob& job, std::size_t part);

  std::mutex mutex_;
  std::condition_variable_any queued_;
  std::deque<PoolJob*> jobs_;
  std::vector<std::jthread> threads_;
};

// Workers for the pools of a run: the machine's cores, at most `kMaxRunWorkers`.
// With the caller taking parts too, more workers bring no gain at 1080p in
// either direction: the coding then waits on memory, not on the cores.
inline constexpr unsigned kMaxRunWorkers = 4;
unsigned RunWorkerCount();
