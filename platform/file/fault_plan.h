#pragma once

// A test seam's plan of failing calls: for each operation of `Operation`
// (an enum whose last value is `kLast`), the 0-based call, counted from when
// it was planned, that must fail, and how it fails.

#include <array>
#include <cstddef>

template <typename Operation, Operation kLast, typename Failure>
class FaultPlan {
 public:
  void Plan(Operation operation, int callIndex, Failure failure) {
    faults_[Slot(operation)] = {true, callIndex, 0, failure};
  }
  void Clear() { faults_ = {}; }
  // Counts one call of `operation`; its planned failure, or Failure{} when
  // this call must not fail.
  Failure Check(Operation operation) {
    Fault& fault = faults_[Slot(operation)];
    if (!fault.armed || fault.callsSeen++ != fault.failingCall) return Failure{};
    fault.armed = false;
    return fault.failure;
  }

 private:
  struct Fault {
    bool armed = false;
    int failingCall = 0;
    int callsSeen = 0;
    Failure failure{};
  };
  static constexpr std::size_t Slot(Operation operation) {
    return static_cast<std::size_t>(operation);
  }

  std::array<Fault, Slot(kLast) + 1> faults_{};
};
