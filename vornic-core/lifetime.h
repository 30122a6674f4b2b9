#pragma once
// VORNIC_LIFETIMEBOUND marks a parameter that the function's result points into (a trim hands
// back a view of its argument), so the compiler can warn when that result outlives a temporary
// passed there. Empty on compilers without the attribute.

#if defined(__has_cpp_attribute)
#if __has_cpp_attribute(clang::lifetimebound)
#define VORNIC_LIFETIMEBOUND [[clang::lifetimebound]]
#endif
#endif
#ifndef VORNIC_LIFETIMEBOUND
#define VORNIC_LIFETIMEBOUND
#endif
