#include "convert/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

TEST(WorkerPool, RunsEveryPartOnceForJobsOfAnySize) {
  for (const unsigned workers : {1u, 3u, 8u}) {
    WorkerPool pool(workers);
    EXPECT_EQ(pool.Workers(), workers);
    PoolJob jobs[2];
    for (const std::size_t parts : {1u, 2u, 7u, 64u}) {
      std::vector<std::atomic<int>> runs[2] = {std::vector<std::atomic<int>>(parts),
                                               std::vector<std::atomic<int>>(parts)};
      // Two jobs at once, each submitted again once it has finished.
      for (int round = 0; round < 3; ++round) {
        for (int j = 0; j < 2; ++j) {
          pool.Submit(jobs[j], parts, [&runs, j](std::size_t part) { ++runs[j][part]; });
        }
        for (PoolJob& job : jobs) job.Wait();
      }
      for (const auto& counts : runs) {
        for (const std::atomic<int>& count : counts) EXPECT_EQ(count, 3) << workers << " " << parts;
      }
    }
  }
}

TEST(WorkerPool, APartsExceptionReachesTheWaiterOnceTheOtherPartsHaveRun) {
  WorkerPool pool(4);
  PoolJob job;
  std::atomic<int> done = 0;
  pool.Submit(job, 16, [&](std::size_t part) {
    if (part == 5) throw std::length_error("part 5");
    ++done;
  });
  EXPECT_THROW(job.Wait(), std::length_error);
  EXPECT_EQ(done, 15);
  job.Wait();  // reported once

  pool.Submit(job, 2, [](std::size_t) { throw std::runtime_error("dropped"); });
  job.Settle();
  job.Wait();
}

TEST(WorkerPool, AJobNeverSubmittedIsFinished) {
  PoolJob job;
  job.Wait();
  job.Settle();
}

TEST(WorkerPool, CompleteRunsThePartsNoWorkerTookOnTheCallingThread) {
  WorkerPool pool(1);
  // The one worker is held by the first part of a job queued before, so
  // every part of the next job falls to the caller, who takes that job off
  // the queue behind the first.
  std::promise<void> release;
  const std::shared_future<void> released = release.get_future().share();
  PoolJob held;
  pool.Submit(held, 2, [&](std::size_t part) {
    if (part == 0) released.wait();
  });
  PoolJob job;
  std::vector<std::thread::id> ranOn(8);
  pool.Submit(job, ranOn.size(), [&](std::size_t part) {
    ranOn[part] = std::this_thread::get_id();
    if (part == 3) throw std::length_error("part 3");
  });
  EXPECT_THROW(pool.Complete(job), std::length_error);
  for (const std::thread::id& id : ranOn) EXPECT_EQ(id, std::this_thread::get_id());
  release.set_value();
  pool.Complete(held);

  // Parts a worker took are waited for.
  std::atomic<int> done = 0;
  for (int round = 0; round < 20; ++round) {
    pool.Submit(job, 4, [&](std::size_t) { ++done; });
    pool.Complete(job);
  }
  EXPECT_EQ(done, 80);
}
