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

// Work on one picture split into bands of rows: `work(band)` for every band
// 0..bands-1, run by the workers of a BandPool in any order. Whoever submits
// a job waits for it before the job goes away.
class BandJob {
 public:
  BandJob() = default;
  BandJob(const BandJob&) = delete;
  BandJob& operator=(const BandJob&) = delete;

  // Blocks until every band has run; rethrows the first exception a band
  // raised. Returns at once for a job never submitted.
  void Wait();
  // Blocks until every band has run and drops what they raised.
  void Settle();

 private:
  friend class BandPool;
  void Finish(std::exception_ptr failure);

  std::function<void(std::size_t)> work_;
  std::size_t bands_ = 0;
  std::size_t next_ = 0;  // guarded by the pool
  std::mutex mutex_;
  std::condition_variable finished_;
  std::size_t left_ = 0;
  std::exception_ptr failure_;
};

// A few worker threads that run the bands of submitted jobs, oldest job
// first. The workers start with the pool and are joined when it goes; every
// job submitted must have finished by then.
class BandPool {
 public:
  explicit BandPool(unsigned workers);
  ~BandPool();
  BandPool(const BandPool&) = delete;
  BandPool& operator=(const BandPool&) = delete;

  unsigned Workers() const { return static_cast<unsigned>(threads_.size()); }
  // Queues `bands` bands of `work` (at least one) on `job`, which must not
  // be running.
  void Submit(BandJob& job, std::size_t bands, std::function<void(std::size_t)> work);

 private:
  void Serve(const std::stop_token& stop);

  std::mutex mutex_;
  std::condition_variable_any queued_;
  std::deque<BandJob*> jobs_;
  std::vector<std::jthread> threads_;
};

// Workers for the pools of a run: the machine's cores, at most `kMaxRunWorkers`.
inline constexpr unsigned kMaxRunWorkers = 8;
unsigned RunWorkerCount();
