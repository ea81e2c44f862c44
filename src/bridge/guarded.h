#pragma once

#include <exception>
#include <mutex>
#include <utility>

#include <tl/expected.hpp>

namespace quorvin::bridge {

// Marker returned when an earlier holder left the lock by an exception.
struct Poisoned {};

// A value behind one mutex. A holder that unwinds by exception poisons it, so
// that later holders learn that the value may be half-updated instead of
// silently building on it.
template <class T>
class Guarded {
 public:
  class Guard {
   public:
    Guard(Guarded& owner, std::unique_lock<std::mutex> lock)
        : owner_(&owner), lock_(std::move(lock)), exceptions_(std::uncaught_exceptions()) {}
    Guard(Guard&& other) noexcept
        : owner_(std::exchange(other.owner_, nullptr)),
          lock_(std::move(other.lock_)),
          exceptions_(other.exceptions_) {}
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    Guard& operator=(Guard&&) = delete;
    ~Guard() {
      if (owner_ != nullptr && std::uncaught_exceptions() > exceptions_) owner_->poisoned_ = true;
    }

    T& operator*() const { return owner_->value_; }
    T* operator->() const { return &owner_->value_; }

   private:
    Guarded* owner_;
    std::unique_lock<std::mutex> lock_;
    int exceptions_;
  };

  template <class... Args>
  explicit Guarded(Args&&... args) : value_(std::forward<Args>(args)...) {}
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

  tl::expected<Guard, Poisoned> lock() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (poisoned_) return tl::unexpected<Poisoned>(Poisoned{});
    return Guard(*this, std::move(lock));
  }

  bool poisoned() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return poisoned_;
  }

  // Tests and the registry's exception boundary use this to mark the state
  // unusable when a holder failed in a way the guard could not see.
  void poison() {
    std::lock_guard<std::mutex> lock(mutex_);
    poisoned_ = true;
  }

 private:
  mutable std::mutex mutex_;
  bool poisoned_ = false;
  T value_;
};

// The two texts a poisoned database lock answers, by command family.
inline constexpr const char* kPoisonedLock = "poisoned lock: another task failed inside";
inline constexpr const char* kLockFailed = "Failed to acquire database lock";

}  // namespace quorvin::bridge
