#pragma once
// Holder: the one owner of a handle of any kind. It is parameterised by the
// value it holds, the function that releases it and the rule that tells an
// empty value from a held one, so every handle kind of the system is one
// alias of it (fileio/handles/Handles.h). ScopeGuard runs a step when its
// scope ends, for pairs that hold no value (a paint, a selection).
//
// No copies and no moves: a holder stays where it was declared, so the
// handle it holds is released exactly once, on every path out of the scope.
// No Windows header here: the aliases bring their own release functions.
#include <stdint.h>

// Empty-value rules. Most handles are empty when null; file and find
// handles say "none" with INVALID_HANDLE_VALUE (all bits set) as well.
template <typename T>
struct NullIsEmpty {
  static bool Holds(T value) { return value != T(); }
  static T Empty() { return T(); }
};
template <typename T>
struct NullOrAllBitsIsEmpty {
  static bool Holds(T value) { return value != T() && value != reinterpret_cast<T>(~static_cast<uintptr_t>(0)); }
  static T Empty() { return T(); }
};

template <typename T, auto release, typename Rule = NullIsEmpty<T>>
class Holder {
 public:
  Holder() : value(Rule::Empty()) {}
  explicit Holder(T taken) : value(taken) {}
  ~Holder() { Reset(); }
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;

  T Get() const { return value; }
  bool Holds() const { return Rule::Holds(value); }
  // Releases what is held and gives the slot to a call that fills it in
  // (RegOpenKeyExA, OpenProcessToken, SHGetMalloc, ...).
  T* Receive() {
    Reset();
    return &value;
  }
  // Releases what is held, unless it is the value being taken, and takes it.
  void Reset(T taken = Rule::Empty()) {
    if (Rule::Holds(value) && value != taken) release(value);
    value = taken;
  }
  // Gives up ownership without releasing.
  T Release() {
    T given = value;
    value = Rule::Empty();
    return given;
  }
  // For holders of interface pointers.
  T operator->() const { return value; }

 private:
  T value;
};

// Runs step when the guard's scope ends, unless dismissed first.
template <typename Step>
class ScopeGuard {
 public:
  explicit ScopeGuard(Step step) : step(step), armed(true) {}
  ~ScopeGuard() {
    if (armed) step();
  }
  ScopeGuard(const ScopeGuard&) = delete;
  ScopeGuard& operator=(const ScopeGuard&) = delete;
  void Dismiss() { armed = false; }

 private:
  Step step;
  bool armed;
};

// auto guard = OnScopeExit([&] { ... });
template <typename Step>
ScopeGuard<Step> OnScopeExit(Step step) {
  return ScopeGuard<Step>(step);
}
