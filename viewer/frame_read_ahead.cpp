/*
 * Serves frames to a caller while a worker thread loads the next ones through the same capture.
 * Get moves the window of wanted records, loads its own frame through LoadOnce and then wakes
 * Work, which fills the first gap in the window and looks again. loading_ is taken before mutex_
 * and held for a whole load, while mutex_ covers only short state changes, so the window can move
 * during a load.
 */
#include "viewer/frame_read_ahead.h"

#include <algorithm>

FrameReadAhead::FrameReadAhead(Capture& capture, std::size_t ahead)
    : capture_(capture), ahead_(ahead), worker_([this](std::stop_token stop) { Work(stop); }) {}

FrameReadAhead::~FrameReadAhead() {
  // worker_ is declared last and so destroyed first; its destructor joins the thread while the
  // members it uses still exist.
  worker_.request_stop();
  changed_.notify_all();
}

std::size_t FrameReadAhead::Kept() const {
  const std::lock_guard lock(mutex_);
  return kept_.size();
}

std::shared_ptr<const LoadedFrame> FrameReadAhead::Find(std::size_t record) const {
  for (const Entry& entry : kept_) {
    if (entry.first == record) return entry.second;
  }
  return nullptr;
}

std::shared_ptr<const LoadedFrame> FrameReadAhead::LoadOnce(std::size_t record,
                                                            const DecodeChoice& choice) {
  const std::lock_guard loading(loading_);
  {
    // Looks once loading_ is held, as the other thread may have loaded this record during the wait
    // for it.
    const std::lock_guard lock(mutex_);
    if (choice_ == choice) {
      if (auto found = Find(record)) return found;
    }
  }
  auto frame = std::make_shared<const LoadedFrame>(capture_.Load(record, choice));
  const std::lock_guard lock(mutex_);
  // A frame read ahead for a record since left behind is not kept.
  const bool inWindow = record + 1 >= current_ && record <= current_ + ahead_;
  // With current_ 10 and ahead_ 4 the window is records 9 to 14. The choice is tested again
  // because Get may have changed it during the load.
  if (choice_ == choice && inWindow && !Find(record)) kept_.emplace_back(record, frame);
  return frame;
}

std::shared_ptr<const LoadedFrame> FrameReadAhead::Get(std::size_t record,
                                                       const DecodeChoice& choice) {
  {
    const std::lock_guard lock(mutex_);
    if (!(choice_ == choice)) kept_.clear();
    choice_ = choice;
    current_ = record;
    started_ = true;
    // Only the frame before and those ahead stay.
    std::erase_if(kept_, [&](const Entry& entry) {
      return entry.first + 1 < record || entry.first > record + ahead_;
    });
  }
  std::shared_ptr<const LoadedFrame> frame = LoadOnce(record, choice);
  changed_.notify_all();
  return frame;
}

void FrameReadAhead::Work(const std::stop_token& stop) {
  for (;;) {
    std::size_t next = 0;
    DecodeChoice choice;
    {
      std::unique_lock lock(mutex_);
      // Returns false only when a stop is requested and no record of the window is missing.
      const bool found = changed_.wait(lock, stop, [&] {
        if (!started_) return false;
        const std::size_t count = capture_.Count();
        for (std::size_t r = current_ + 1; r <= current_ + ahead_ && r < count; ++r) {
          if (!Find(r)) {
            next = r;
            return true;
          }
        }
        return false;
      });
      if (!found) return;
      choice = choice_;
    }
    LoadOnce(next, choice);
  }
}

std::size_t PlayedRecord(const Capture& capture, std::size_t current, int64_t clock) {
  const std::size_t count = capture.Count();
  std::size_t shown = current;
  while (shown + 1 < count) {
    const int64_t next = capture.FrameNumber(shown + 1);
    // With frame numbers 10, 11, 14 and clock 13, record 0 moves on to record 1. A drop in the
    // numbers is crossed only from current itself; met further on, it ends the walk just before
    // it.
    if (next < capture.FrameNumber(shown)) return shown == current ? shown + 1 : shown;
    if (next > clock) break;
    ++shown;
  }
  return shown;
}
