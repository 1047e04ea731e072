// Allocation failure at the boundaries is AutomationError E_OUTOFMEMORY.
#include "core/automation/OutOfMemory.h"

#include "Failures.h"

#include <KRSCommonDialog/Automation.h>

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>

using namespace KRSCommonDialog;

namespace {

// Fails every call with std::bad_alloc, as an object does when memory runs out inside it.
class StarvedObject : public IDispatch {
public:
    // The lookup succeeds, so the failure in the tests can only come from invoke.
    DispId idOfName(std::u16string_view) const override { return 1; }
    Variant invoke(DispId, uint16_t, std::span<Variant>) override { throw std::bad_alloc(); }
};

} // namespace

TEST(OutOfMemory, TranslateBadAllocAtABoundary) {
    // When nothing is thrown, the callable's result is handed through.
    EXPECT_EQ(automation::translateBadAlloc("Sum", [] { return 42; }), 42);

    const AutomationError e = krstest::failureOf(
        [] { automation::translateBadAlloc("Preview", []() -> int { throw std::bad_alloc(); }); });
    EXPECT_HRESULT(e.hresult(), hr::E_OUTOFMEMORY);
    // The label given to the wrapper must appear in the description, as it tells which operation
    // ran out of memory.
    EXPECT_NE(e.description().find("Preview"), std::string::npos) << e.description();

    // Other failures pass unchanged.
    const AutomationError other = krstest::failureOf([] {
        automation::translateBadAlloc(
            "Sum", []() -> int { throw AutomationError(hr::E_INVALIDARG, "bad"); });
    });
    EXPECT_HRESULT(other.hresult(), hr::E_INVALIDARG);
    // This one isn't an AutomationError, so its type has to survive the wrapper as well.
    EXPECT_THROW(automation::translateBadAlloc("Sum", []() -> int { throw std::logic_error("x"); }),
                 std::logic_error);
}

TEST(OutOfMemory, DispatchByNameNeverLetsBadAllocThrough) {
    const auto object = std::make_shared<StarvedObject>();
    Variant value(int32_t{1});
    // Each helper resolves the name to id 1 and then reaches invoke, the one member that throws.
    // Getting E_OUTOFMEMORY from all three shows that the translation covers that inner call,
    // whether a value is passed, read or stored.
    for (const auto& call : std::initializer_list<std::function<void()>>{
             [&] { object->invokeByName(u"Anything", std::span<Variant>(&value, 1)); },
             [&] { object->getProperty(u"Anything"); },
             [&] { object->putProperty(u"Anything", Variant(int32_t{2})); },
         })
        EXPECT_HRESULT(krstest::failureOf(call).hresult(), hr::E_OUTOFMEMORY);
}
