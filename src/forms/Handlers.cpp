/*
 * Keeps a per-thread chain of open CodeCalls and uses its innermost link to decide where a
 * handler's exception goes: to that call, else to the source widget's form, else to the log.
 */
#include "forms/Handlers.h"

#include "forms/Form.h"
#include "forms/Logging.h"

#include <QWidget>

namespace KRSCommonDialog::forms::detail {

namespace {
thread_local CodeCall* t_innermost = nullptr;
} // namespace

CodeCall::CodeCall() : m_outer(t_innermost) {
    t_innermost = this;
}

// Restores the outer link, so CodeCalls must close in the reverse order of their opening.
CodeCall::~CodeCall() {
    t_innermost = m_outer;
}

// Unlinks before the rethrow, so that failures during unwinding go to the outer call.
void CodeCall::finish() {
    t_innermost = m_outer;
    if (m_failure)
        std::rethrow_exception(std::exchange(m_failure, nullptr));
}

EventLoopBarrier::EventLoopBarrier() : m_saved(t_innermost) {
    t_innermost = nullptr;
}

EventLoopBarrier::~EventLoopBarrier() {
    t_innermost = m_saved;
}

void handlerFailed(QWidget* source, std::exception_ptr failure) noexcept {
    if (t_innermost) {
        // The first failure wins; later ones are dropped.
        if (!t_innermost->m_failure)
            t_innermost->m_failure = failure;
        return;
    }
    if (Form* form = source ? Form::fromWidget(source) : nullptr) {
        form->fail(failure);
        return;
    }
    // Nobody to hand it to: a control outside every form, raised by user input.
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        qCCritical(lcDialogs, "a handler failed outside any form: %s", e.what());
    } catch (...) {
        qCCritical(lcDialogs, "a handler failed outside any form");
    }
}

} // namespace KRSCommonDialog::forms::detail
