// Font objects of a host: one whose values the test chooses, and one that runs out of memory
// whenever it is read.
#pragma once

#include <KRSCommonDialog/Automation.h>

#include <new>
#include <string>
#include <utility>

namespace krstest {

// A host's own font object: an IFontDisp that leaves supportsInterface to the interface and
// holds whatever values the test gives it, those no standard font accepts included.
class FakeFont final : public KRSCommonDialog::IFontDisp {
public:
    struct Values {
        std::u16string name = u"Host Sans";
        double size = 9;
        int16_t weight = 400;
        int16_t charset = 0;
    };
    // How the font answers late-bound calls: by its name property, or not at all (a font
    // object whose dispatch is of no use, so that only the typed members can be read).
    enum class Dispatch { Name, None };

    FakeFont() = default;
    explicit FakeFont(Values values, Dispatch dispatch = Dispatch::Name)
        : m_values(std::move(values)), m_dispatch(dispatch) {}

    KRSCommonDialog::DispId idOfName(std::u16string_view) const override {
        if (m_dispatch == Dispatch::None)
            throw KRSCommonDialog::AutomationError(KRSCommonDialog::hr::DISP_E_UNKNOWNNAME,
                                                   "FakeFont has no members by name");
        return kDispIdName;
    }
    KRSCommonDialog::Variant invoke(KRSCommonDialog::DispId, uint16_t,
                                    std::span<KRSCommonDialog::Variant>) override {
        if (m_dispatch == Dispatch::None)
            throw KRSCommonDialog::AutomationError(KRSCommonDialog::hr::DISP_E_MEMBERNOTFOUND,
                                                   "FakeFont has no members by id");
        return KRSCommonDialog::Variant(name());
    }
    std::u16string name() const override { return m_values.name; }
    void setName(std::u16string_view name) override { m_values.name = name; }
    double size() const override { return m_values.size; }
    void setSize(double points) override { m_values.size = points; }
    bool bold() const override { return false; }
    void setBold(bool) override {}
    bool italic() const override { return false; }
    void setItalic(bool) override {}
    bool underline() const override { return false; }
    void setUnderline(bool) override {}
    bool strikethrough() const override { return false; }
    void setStrikethrough(bool) override {}
    int16_t weight() const override { return m_values.weight; }
    void setWeight(int16_t) override {}
    int16_t charset() const override { return m_values.charset; }
    void setCharset(int16_t) override {}

private:
    Values m_values;
    Dispatch m_dispatch = Dispatch::Name;
};

// A host's font object that runs out of memory whenever the dialog reads it.
class StarvedFont final : public KRSCommonDialog::IFontDisp {
public:
    KRSCommonDialog::DispId idOfName(std::u16string_view) const override { throw std::bad_alloc(); }
    KRSCommonDialog::Variant invoke(KRSCommonDialog::DispId, uint16_t,
                                    std::span<KRSCommonDialog::Variant>) override {
        throw std::bad_alloc();
    }
    std::u16string name() const override { throw std::bad_alloc(); }
    void setName(std::u16string_view) override { throw std::bad_alloc(); }
    double size() const override { throw std::bad_alloc(); }
    void setSize(double) override { throw std::bad_alloc(); }
    bool bold() const override { throw std::bad_alloc(); }
    void setBold(bool) override { throw std::bad_alloc(); }
    bool italic() const override { throw std::bad_alloc(); }
    void setItalic(bool) override { throw std::bad_alloc(); }
    bool underline() const override { throw std::bad_alloc(); }
    void setUnderline(bool) override { throw std::bad_alloc(); }
    bool strikethrough() const override { throw std::bad_alloc(); }
    void setStrikethrough(bool) override { throw std::bad_alloc(); }
    int16_t weight() const override { throw std::bad_alloc(); }
    void setWeight(int16_t) override { throw std::bad_alloc(); }
    int16_t charset() const override { throw std::bad_alloc(); }
    void setCharset(int16_t) override { throw std::bad_alloc(); }
};

} // namespace krstest
