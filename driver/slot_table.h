// Helpers for expanding the rows of driver/slots.def: the arguments of a row are a list of
// (kind, name) pairs, and WD_SLOT_ARGS applies a macro to each pair.
//
//   WD_SLOT_ARG_COUNT(pairs...)        the number of pairs, 0 to 8
//   WD_SLOT_ARGS(m, pairs...)          m(kind, name) for each pair, separated by commas
#pragma once

#define WD_SLOT_ARG_COUNT(...) \
  WD_SLOT_ARG_COUNT_(__VA_ARGS__ __VA_OPT__(, ) 8, 7, 6, 5, 4, 3, 2, 1, 0)
#define WD_SLOT_ARG_COUNT_(a1, a2, a3, a4, a5, a6, a7, a8, n, ...) n

#define WD_SLOT_CAT(a, b) WD_SLOT_CAT_(a, b)
#define WD_SLOT_CAT_(a, b) a##b
#define WD_SLOT_APPLY(m, pair) m pair

#define WD_SLOT_ARGS(m, ...) \
  WD_SLOT_CAT(WD_SLOT_ARGS_, WD_SLOT_ARG_COUNT(__VA_ARGS__))(m, __VA_ARGS__)
#define WD_SLOT_ARGS_0(m, ...)
#define WD_SLOT_ARGS_1(m, p) WD_SLOT_APPLY(m, p)
#define WD_SLOT_ARGS_2(m, p, ...) WD_SLOT_APPLY(m, p), WD_SLOT_ARGS_1(m, __VA_ARGS__)
#define WD_SLOT_ARGS_3(m, p, ...) WD_SLOT_APPLY(m, p), WD_SLOT_ARGS_2(m, __VA_ARGS__)
#define WD_SLOT_ARGS_4(m, p, ...) WD_SLOT_APPLY(m, p), WD_SLOT_ARGS_3(m, __VA_ARGS__)
#define WD_SLOT_ARGS_5(m, p, ...) WD_SLOT_APPLY(m, p), WD_SLOT_ARGS_4(m, __VA_ARGS__)
#define WD_SLOT_ARGS_6(m, p, ...) WD_SLOT_APPLY(m, p), WD_SLOT_ARGS_5(m, __VA_ARGS__)
#define WD_SLOT_ARGS_7(m, p, ...) WD_SLOT_APPLY(m, p), WD_SLOT_ARGS_6(m, __VA_ARGS__)
#define WD_SLOT_ARGS_8(m, p, ...) WD_SLOT_APPLY(m, p), WD_SLOT_ARGS_7(m, __VA_ARGS__)
