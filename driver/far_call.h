// The far calling convention of every entry, as thunks that read the word arguments from the
// caller's stack and remove them on return.
//
// Arguments are pushed in declaration order, a far pointer as its segment word and then its
// offset word, so the last declared word lies next to the 4-byte return address. The callee
// removes its arguments. Results: a word in AX, a byte in AL, a far pointer in DX:AX.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "driver/far_ptr.h"
#include "driver/platform.h"

namespace wd {

template <class T>
inline constexpr uint16_t kArgWords = 1;
template <>
inline constexpr uint16_t kArgWords<FarPtr> = 2;

namespace detail {

// w points at the argument's first word in declaration order.
template <class T>
T ArgFromWords(const uint16_t* w) {
  if constexpr (std::is_same_v<T, FarPtr>) {
    return FarPtr{w[1], w[0]};
  } else {
    static_assert(std::is_integral_v<T> && sizeof(T) == 2, "entry arguments are words");
    return static_cast<T>(w[0]);
  }
}

template <class F>
struct Signature;

template <class R, class... A>
struct Signature<R (*)(A...)> {
  using Result = R;
  static constexpr uint16_t kWords = (uint16_t{0} + ... + kArgWords<A>);

  // Word position of argument I in declaration order.
  template <size_t I>
  static constexpr uint16_t Offset() {
    constexpr uint16_t sizes[] = {kArgWords<A>..., 0};
    uint16_t o = 0;
    for (size_t i = 0; i < I; ++i) o = static_cast<uint16_t>(o + sizes[i]);
    return o;
  }

  template <auto Fn, size_t... I>
  static R Invoke([[maybe_unused]] const uint16_t* w, std::index_sequence<I...>) {
    return Fn(ArgFromWords<A>(w + Offset<I>())...);
  }
  template <auto Fn>
  static R Invoke(const uint16_t* w) {
    return Invoke<Fn>(w, std::index_sequence_for<A...>{});
  }

  static void PushArgs(A... args) { (PushArg(args), ...); }

 private:
  template <class T>
  static void PushArg(T v) {
    if constexpr (std::is_same_v<T, FarPtr>) {
      platform::PushWord(v.seg);
      platform::PushWord(v.off);
    } else {
      platform::PushWord(static_cast<uint16_t>(v));
    }
  }
};

template <class R>
void StoreResult(R r) {
  if constexpr (std::is_same_v<R, FarPtr>) {
    platform::SetResult(r.off, r.seg);
  } else if constexpr (sizeof(R) == 1) {
    platform::SetResult(static_cast<uint8_t>(r), 0);
  } else {
    platform::SetResult(static_cast<uint16_t>(r), 0);
  }
}

template <class R>
R LoadResult() {
  const platform::CallResult r = platform::Result();
  if constexpr (std::is_same_v<R, FarPtr>) {
    return FarPtr{r.ax, r.dx};
  } else {
    return static_cast<R>(r.ax);
  }
}

}  // namespace detail

template <auto Fn>
inline constexpr uint16_t kEntryWords = detail::Signature<decltype(Fn)>::kWords;

// The far-callable form of an entry: reads its words from SS:SP + 4 on, runs it, stores the
// result and removes the return address and the arguments.
template <auto Fn>
void EntryThunk() {
  using S = detail::Signature<decltype(Fn)>;
  constexpr uint16_t n = S::kWords;
  uint16_t w[n > 0 ? n : 1] = {};
  for (uint16_t j = 0; j < n; ++j) w[j] = platform::StackWord(static_cast<uint16_t>(4 + 2 * (n - 1 - j)));
  if constexpr (std::is_void_v<typename S::Result>) {
    S::template Invoke<Fn>(w);
  } else {
    detail::StoreResult(S::template Invoke<Fn>(w));
  }
  platform::ReturnFar(static_cast<uint16_t>(2 * n));
}

// Calls an entry from inside the driver exactly as the host does: the words are pushed on the
// caller's stack, a far return address is pushed, and the entry's thunk removes them.
template <auto Fn, class... Args>
auto FarCall(Args... args) {
  using S = detail::Signature<decltype(Fn)>;
  S::PushArgs(args...);
  platform::PushWord(platform::SegCS());
  platform::PushWord(0);  // return offset: not used by a thunk
  EntryThunk<Fn>();
  if constexpr (!std::is_void_v<typename S::Result>) return detail::LoadResult<typename S::Result>();
}

}  // namespace wd
