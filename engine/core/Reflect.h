#pragma once
// One field list per type. A type lists its fields once, in declaration order:
//
//     struct RewardModel {
//         std::string type = "Score";
//         int value = 0;
//         PEL_FIELDS(type, value)
//     };
//
// or, when a name is not a C++ identifier or a base class has fields of its own, by hand:
//
//     template <class V> void VisitFields(V& v) { Base::VisitFields(v); v("auto", auto_); }
//
// The list serves JSON reading and writing (Json.h), template loading, cloning with
// reference remapping, and debug dumps. Fields left out of the list are runtime-only.

#include <functional>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

namespace engine {

using Json = nlohmann::ordered_json;

#define PEL_FE_1(M, a) M(a)
#define PEL_FE_2(M, a, ...) M(a) PEL_FE_1(M, __VA_ARGS__)
#define PEL_FE_3(M, a, ...) M(a) PEL_FE_2(M, __VA_ARGS__)
#define PEL_FE_4(M, a, ...) M(a) PEL_FE_3(M, __VA_ARGS__)
#define PEL_FE_5(M, a, ...) M(a) PEL_FE_4(M, __VA_ARGS__)
#define PEL_FE_6(M, a, ...) M(a) PEL_FE_5(M, __VA_ARGS__)
#define PEL_FE_7(M, a, ...) M(a) PEL_FE_6(M, __VA_ARGS__)
#define PEL_FE_8(M, a, ...) M(a) PEL_FE_7(M, __VA_ARGS__)
#define PEL_FE_9(M, a, ...) M(a) PEL_FE_8(M, __VA_ARGS__)
#define PEL_FE_10(M, a, ...) M(a) PEL_FE_9(M, __VA_ARGS__)
#define PEL_FE_11(M, a, ...) M(a) PEL_FE_10(M, __VA_ARGS__)
#define PEL_FE_12(M, a, ...) M(a) PEL_FE_11(M, __VA_ARGS__)
#define PEL_FE_13(M, a, ...) M(a) PEL_FE_12(M, __VA_ARGS__)
#define PEL_FE_14(M, a, ...) M(a) PEL_FE_13(M, __VA_ARGS__)
#define PEL_FE_15(M, a, ...) M(a) PEL_FE_14(M, __VA_ARGS__)
#define PEL_FE_16(M, a, ...) M(a) PEL_FE_15(M, __VA_ARGS__)
#define PEL_FE_17(M, a, ...) M(a) PEL_FE_16(M, __VA_ARGS__)
#define PEL_FE_18(M, a, ...) M(a) PEL_FE_17(M, __VA_ARGS__)
#define PEL_FE_19(M, a, ...) M(a) PEL_FE_18(M, __VA_ARGS__)
#define PEL_FE_20(M, a, ...) M(a) PEL_FE_19(M, __VA_ARGS__)
#define PEL_FE_21(M, a, ...) M(a) PEL_FE_20(M, __VA_ARGS__)
#define PEL_FE_22(M, a, ...) M(a) PEL_FE_21(M, __VA_ARGS__)
#define PEL_FE_23(M, a, ...) M(a) PEL_FE_22(M, __VA_ARGS__)
#define PEL_FE_24(M, a, ...) M(a) PEL_FE_23(M, __VA_ARGS__)
#define PEL_FE_25(M, a, ...) M(a) PEL_FE_24(M, __VA_ARGS__)
#define PEL_FE_26(M, a, ...) M(a) PEL_FE_25(M, __VA_ARGS__)
#define PEL_FE_27(M, a, ...) M(a) PEL_FE_26(M, __VA_ARGS__)
#define PEL_FE_28(M, a, ...) M(a) PEL_FE_27(M, __VA_ARGS__)
#define PEL_FE_29(M, a, ...) M(a) PEL_FE_28(M, __VA_ARGS__)
#define PEL_FE_30(M, a, ...) M(a) PEL_FE_29(M, __VA_ARGS__)
#define PEL_FE_31(M, a, ...) M(a) PEL_FE_30(M, __VA_ARGS__)
#define PEL_FE_32(M, a, ...) M(a) PEL_FE_31(M, __VA_ARGS__)
#define PEL_FE_33(M, a, ...) M(a) PEL_FE_32(M, __VA_ARGS__)
#define PEL_FE_34(M, a, ...) M(a) PEL_FE_33(M, __VA_ARGS__)
#define PEL_FE_35(M, a, ...) M(a) PEL_FE_34(M, __VA_ARGS__)
#define PEL_FE_36(M, a, ...) M(a) PEL_FE_35(M, __VA_ARGS__)
#define PEL_FE_37(M, a, ...) M(a) PEL_FE_36(M, __VA_ARGS__)
#define PEL_FE_38(M, a, ...) M(a) PEL_FE_37(M, __VA_ARGS__)
#define PEL_FE_39(M, a, ...) M(a) PEL_FE_38(M, __VA_ARGS__)
#define PEL_FE_40(M, a, ...) M(a) PEL_FE_39(M, __VA_ARGS__)
#define PEL_FE_PICK(_1, _2, _3, _4, _5, _6, _7, _8, _9, _10, _11, _12, _13, _14, _15, _16, _17, _18, _19, \
                    _20, _21, _22, _23, _24, _25, _26, _27, _28, _29, _30, _31, _32, _33, _34, _35, _36,  \
                    _37, _38, _39, _40, N, ...)                                                           \
    N
#define PEL_FOR_EACH(M, ...)                                                                              \
    PEL_FE_PICK(__VA_ARGS__, PEL_FE_40, PEL_FE_39, PEL_FE_38, PEL_FE_37, PEL_FE_36, PEL_FE_35, PEL_FE_34, \
                PEL_FE_33, PEL_FE_32, PEL_FE_31, PEL_FE_30, PEL_FE_29, PEL_FE_28, PEL_FE_27, PEL_FE_26,   \
                PEL_FE_25, PEL_FE_24, PEL_FE_23, PEL_FE_22, PEL_FE_21, PEL_FE_20, PEL_FE_19, PEL_FE_18,   \
                PEL_FE_17, PEL_FE_16, PEL_FE_15, PEL_FE_14, PEL_FE_13, PEL_FE_12, PEL_FE_11, PEL_FE_10,   \
                PEL_FE_9, PEL_FE_8, PEL_FE_7, PEL_FE_6, PEL_FE_5, PEL_FE_4, PEL_FE_3, PEL_FE_2, PEL_FE_1) \
    (M, __VA_ARGS__)

#define PEL_VISIT_ONE(f) v(#f, f);

// The field list of a type with no reflected base.
#define PEL_FIELDS(...)                          \
    template <class PelV>                        \
    void VisitFields(PelV& v) {                  \
        PEL_FOR_EACH(PEL_VISIT_ONE, __VA_ARGS__) \
    }

// The field list of a type whose base has a field list of its own (visited first).
#define PEL_FIELDS_DERIVED(Base, ...)            \
    template <class PelV>                        \
    void VisitFields(PelV& v) {                  \
        Base::VisitFields(v);                    \
        PEL_FOR_EACH(PEL_VISIT_ONE, __VA_ARGS__) \
    }

template <class T>
concept HasFields = requires(T& t, int& v) {
    t.VisitFields(v);
};

}  // namespace engine
