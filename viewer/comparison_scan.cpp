/*
 * Walks the records of one capture in order on a worker thread, looks up each one's partner in the
 * other and notes those that differ. The constructor starts the worker only if both captures open;
 * otherwise the scan is done at once with nothing compared. Scan publishes its progress through a
 * mutex-guarded list and two atomics, which can be polled from another thread.
 */
#include "viewer/comparison_scan.h"

#include <chrono>
#include <optional>

ComparisonScan::ComparisonScan(const std::string& first, const std::string& second,
                               Pairing pairing, const DecodeChoice& choice) {
  std::string failure;
  first_ = Capture::Open(first, &failure);
  second_ = Capture::Open(second, &failure);
  if (!first_ || !second_) {
    done_ = true;
    return;
  }
  worker_ = std::jthread([this, pairing, choice](std::stop_token stop) { Scan(stop, pairing, choice); });
}

ComparisonScan::~ComparisonScan() {
  worker_.request_stop();
  if (worker_.joinable()) worker_.join();
}

std::vector<std::size_t> ComparisonScan::Differing() const {
  const std::lock_guard lock(mutex_);
  return differing_;
}

void ComparisonScan::Scan(const std::stop_token& stop, Pairing pairing, DecodeChoice choice) {
  std::size_t record = 0;
  while (!stop.stop_requested()) {
    // The pair of a record is known once both walks have passed it.
    const bool firstDone = first_->WalkDone();
    const bool secondDone = second_->WalkDone();
    // Pairing by frame number waits for the whole second walk, since a match may come at its end;
    // by position it waits only until that record is counted. The flags are read before the
    // counts, so a true flag means the count read after it is final.
    if (record >= first_->Count() || (!secondDone && (pairing == Pairing::kFrameNumber ||
                                                       record >= second_->Count()))) {
      if (firstDone && record >= first_->Count()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    std::optional<std::size_t> paired;
    if (pairing == Pairing::kFrameNumber) {
      paired = second_->FindFrameNumber(first_->FrameNumber(record));
    } else if (record < second_->Count()) {
      paired = record;
    }
    bool differs = !paired;
    if (paired) {
      differs = CompareFrames(first_->Load(record, choice), second_->Load(*paired, choice)).Differ();
    }
    if (differs) {
      const std::lock_guard lock(mutex_);
      differing_.push_back(record);
    }
    // Stored after the push, so a reader who first sees n compared then finds each differing
    // record below n in Differing().
    compared_.store(++record, std::memory_order_release);
  }
  done_.store(true, std::memory_order_release);
}
