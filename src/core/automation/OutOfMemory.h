// Allocation failure at a public boundary: callers get AutomationError E_OUTOFMEMORY, as every
// other failure reaches them, never a std::bad_alloc.
#pragma once

#include <new>
#include <string_view>
#include <utility>

#pragma GCC visibility push(default)

namespace KRSCommonDialog::automation {

// Throws AutomationError E_OUTOFMEMORY naming `where` (a member or operation, e.g. "Preview").
// Should that description not fit into memory either, the error says only "Out of memory".
[[noreturn]] void throwOutOfMemory(std::string_view where);

// Runs `f` and returns its result; a std::bad_alloc from inside becomes throwOutOfMemory(where).
// Wrap the body of each public entry point (engines, dispatch, Global, krsdlg) in it:
//     return automation::translateBadAlloc("Preview", [&] { return preview(text); });
template <typename F> decltype(auto) translateBadAlloc(std::string_view where, F&& f) {
    try {
        return std::forward<F>(f)();
    } catch (const std::bad_alloc&) {
        throwOutOfMemory(where);
    }
}

} // namespace KRSCommonDialog::automation

#pragma GCC visibility pop
