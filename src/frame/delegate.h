// A callback bound to one object and one of its operations: no arguments, no result.
// A default-made delegate, or one bound to no object, is none.
//
//   ztDelegate d(this, &ztCharManager::_Display_Dead);
//   ztDelegate l([this] { ... }, this);  // a lambda, with the object it belongs to
#pragma once

#include <functional>
#include <utility>

class ztDelegate {
 public:
  ztDelegate() = default;
  ztDelegate(std::nullptr_t) {}  // NOLINT: none, as in Add_CallBack(500, nullptr)
  template <class T>
  ztDelegate(T* target, void (T::*operation)()) {
    if (target && operation) {
      _pTarget = target;
      _Fn = [target, operation] { (target->*operation)(); };
    }
  }
  template <class F>
  ztDelegate(F&& fn, const void* target) : _Fn(std::forward<F>(fn)), _pTarget(target) {}

  bool Is_None() const { return !_Fn; }
  explicit operator bool() const { return static_cast<bool>(_Fn); }
  // The object the operation belongs to (null for a free function or none).
  const void* Target() const { return _pTarget; }
  void Invoke() const {
    if (_Fn) _Fn();
  }
  void operator()() const { Invoke(); }

 private:
  std::function<void()> _Fn;
  const void* _pTarget = nullptr;
};
