#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "viewer/capture.h"
#include "viewer/frame_comparison.h"

// Compares every pair of frames of two captures on a thread of its own,
// over their own opens of the files, so the timeline can mark the frames
// that differ while the view shows others. One frame of each is held at a
// time.
class ComparisonScan {
 public:
  ComparisonScan(const std::string& first, const std::string& second, Pairing pairing,
                 const DecodeChoice& choice);
  ~ComparisonScan();
  ComparisonScan(const ComparisonScan&) = delete;
  ComparisonScan& operator=(const ComparisonScan&) = delete;

  // Records of the first capture whose frames differ from their pair's, or
  // have none, in order, as far as compared.
  std::vector<std::size_t> Differing() const;
  // Records of the first capture compared so far.
  std::size_t Compared() const { return compared_.load(std::memory_order_acquire); }
  bool Done() const { return done_.load(std::memory_order_acquire); }

 private:
  void Scan(const std::stop_token& stop, Pairing pairing, DecodeChoice choice);

  std::unique_ptr<Capture> first_;
  std::unique_ptr<Capture> second_;
  mutable std::mutex mutex_;
  std::vector<std::size_t> differing_;  // guarded by mutex_
  std::atomic<std::size_t> compared_{0};
  std::atomic<bool> done_{false};
  std::jthread worker_;  // last: it starts once everything above exists
};
