#include "convert/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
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
