// The far calling convention of every entry, as thunks that read the word arguments from the
// caller's stack and remove them on return.
//
// Arguments are pushed in declaration order, a far pointer as its segment word and then its
// offset word, so the last declared word lies next to the 4-byte return address. The callee
// removes its arguments. Results: a word in AX, a byte in AL, a far pointer in DX:AX. Each build
// reaches the caller's stack and the result registers through its platform binding; the image
// reaches the thunks through its entry stubs, which also make the far return itself.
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

  // The words a host would push for these arguments, in declaration order: each integer
  // truncated to a word, a far pointer as its segment word and then its offset word.
  static void ToWords([[maybe_unused]] uint16_t* w, A... args) {
    [[maybe_unused]] uint16_t* at = w;
    (PutArg(at, args), ...);
  }

 private:
  template <class T>
  static void PutArg(uint16_t*& at, T v) {
    if constexpr (std::is_same_v<T, FarPtr>) {
      *at++ = v.seg;
      *at++ = v.off;
    } else {
      *at++ = static_cast<uint16_t>(v);
    }
  }
};

struct ResultWords {
  uint16_t ax;
  uint16_t dx;
};

// A result as the result registers carry it: a word in AX, a byte in AL (AH 0), a far pointer
// in DX:AX.
template <class R>
ResultWords ResultRegisters(R r) {
  if constexpr (std::is_same_v<R, FarPtr>) {
    return {r.off, r.seg};
  } else if constexpr (sizeof(R) == 1) {
    return {static_cast<uint8_t>(r), 0};
  } else {
    return {static_cast<uint16_t>(r), 0};
  }
}

// The result a caller reads back from the result registers.
template <class R>
R FromResultRegisters(ResultWords r) {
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
  platform::ArgumentWords(w, n);
  if constexpr (!std::is_void_v<typename S::Result>) {
    const detail::ResultWords r = detail::ResultRegisters(S::template Invoke<Fn>(w));
    platform::SetResult(r.ax, r.dx);
  } else {
    S::template Invoke<Fn>(w);
  }
  platform::ReturnFar(static_cast<uint16_t>(2 * n));
}

// Calls an entry from inside the driver as the host does, with the same words: each argument
// becomes the words a host would push, the entry takes its arguments from those words, and its
// result comes back as the result registers carry it. The call is made directly, so that no
// entry ever stores on the caller's stack below its stack pointer.
template <auto Fn, class... Args>
auto FarCall(Args... args) {
  using S = detail::Signature<decltype(Fn)>;
  uint16_t w[S::kWords > 0 ? S::kWords : 1] = {};
  S::ToWords(w, args...);
  if constexpr (std::is_void_v<typename S::Result>) {
    S::template Invoke<Fn>(w);
  } else {
    using R = typename S::Result;
    return detail::FromResultRegisters<R>(detail::ResultRegisters(S::template Invoke<Fn>(w)));
  }
}

}  // namespace wd
