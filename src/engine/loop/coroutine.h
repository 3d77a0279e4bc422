// The coroutine support of the toolchain at hand, as std names. Emscripten's libc++ 13 has
// it only under std::experimental (clang 14 speaks the same protocol there); everywhere
// else it is <coroutine>.
// Any thread; types only.
#pragma once

#if __has_include(<coroutine>)
#include <coroutine>
#else
#include <experimental/coroutine>
namespace std {
using std::experimental::coroutine_handle;
using std::experimental::suspend_always;
using std::experimental::suspend_never;
}  // namespace std
#endif
