// How failures of a form's handlers travel (internal to the layer). Qt must not be unwound by
// an exception, so every place where Qt calls into a form's code runs it through
// runHandler(): a failure raised while code of the form itself caused the event (a CodeCall
// is open, e.g. setting Text runs the Change handler) is rethrown to that code when the call
// finishes; a failure raised from user input ends the form's modal show, which rethrows it.
#pragma once

#include <exception>
#include <utility>

class QWidget;

namespace KRSCommonDialog::forms::detail {

// Routes a failure of a handler that ran for `source` (see above).
void handlerFailed(QWidget* source, std::exception_ptr failure) noexcept;

template <class F> void runHandler(QWidget* source, F&& handler) noexcept {
    try {
        std::forward<F>(handler)();
    } catch (...) {
        handlerFailed(source, std::current_exception());
    }
}

// Opened by the layer's setters that may raise events synchronously; finish() rethrows the
// first failure of a handler that ran meanwhile.
class CodeCall {
public:
    CodeCall();
    ~CodeCall();
    CodeCall(const CodeCall&) = delete;
    CodeCall& operator=(const CodeCall&) = delete;

    void finish();

private:
    friend void handlerFailed(QWidget*, std::exception_ptr) noexcept;
    CodeCall* m_outer;
    std::exception_ptr m_failure;
};

// Hides the open CodeCalls while a nested event loop runs (a modal form or message box opened
// from a handler): failures inside it belong to the nested loop.
class EventLoopBarrier {
public:
    EventLoopBarrier();
    ~EventLoopBarrier();
    EventLoopBarrier(const EventLoopBarrier&) = delete;
    EventLoopBarrier& operator=(const EventLoopBarrier&) = delete;

private:
    CodeCall* m_saved;
};

} // namespace KRSCommonDialog::forms::detail
