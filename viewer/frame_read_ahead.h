#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <utility>

#include "viewer/capture.h"

// The frames of a capture as the view asks for them, the next few read and
// decoded ahead on a thread of their own while one is shown. At most
// `ahead` + 2 frames are kept.
class FrameReadAhead {
 public:
  FrameReadAhead(Capture& capture, std::size_t ahead);
  ~FrameReadAhead();
  FrameReadAhead(const FrameReadAhead&) = delete;
  FrameReadAhead& operator=(const FrameReadAhead&) = delete;

  // The frame of `record` decoded by `choice`: from what was read ahead, or
  // read now; then the records after it are read ahead.
  std::shared_ptr<const LoadedFrame> Get(std::size_t record, const DecodeChoice& choice);
  // Frames kept now.
  std::size_t Kept() const;

 private:
  using Entry = std::pair<std::size_t, std::shared_ptr<const LoadedFrame>>;
  std::shared_ptr<const LoadedFrame> Find(std::size_t record) const;  // mutex_ held
  // Loads through the capture, one caller at a time, unless it is kept by then.
  std::shared_ptr<const LoadedFrame> LoadOnce(std::size_t record, const DecodeChoice& choice);
  void Work(const std::stop_token& stop);

  Capture& capture_;
  const std::size_t ahead_;
  std::mutex loading_;  // held around Capture::Load
  mutable std::mutex mutex_;
  std::condition_variable_any changed_;
  std::deque<Entry> kept_;  // guarded by mutex_
  DecodeChoice choice_;     // guarded by mutex_
  std::size_t current_ = 0; // guarded by mutex_
  bool started_ = false;    // guarded by mutex_
  std::jthread worker_;     // last: it starts once everything above exists
};

// Playing at a rate: a clock counting frame numbers, so a record is held
// for as many ticks as the frame numbers skipped behind it. The record to
// show at `clock` from `current`: the last record after it whose frame
// number is at most the clock, or the next one when frame numbers go
// backwards; `current` while the clock has not reached the next one.
std::size_t PlayedRecord(const Capture& capture, std::size_t current, int64_t clock);
