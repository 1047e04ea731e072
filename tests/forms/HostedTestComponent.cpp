// A component library for the hosted-control tests, served as CreateObject finds installed
// components: "KRSFormsTest.Button", a control (a push button whose Caption is dispatch id 1 and
// which raises "Clicked" with its click count), and "KRSFormsTest.Plain", an object that is no
// control.
#include "core/automation/ComponentServer.h"
#include "core/automation/DispatchHelpers.h"
#include "forms/HostedControl.h"

#include <QPointer>
#include <QPushButton>

using namespace KRSCommonDialog;

namespace {

// Serves two classes from one table, kClasses: one exported function turns a program id into a
// class id, the other hands out the class object for a class id. A ButtonControl must be asked for
// its widget before its caption can be used, because the properties act on the QPushButton that
// widget() creates. Clicks on that button travel to whichever event sink was set last. PlainObject
// answers dispatch alone, which lets a test see a host refuse it.
constexpr automation::MemberName kButtonMembers[] = {{1, u"Caption"}};

class ButtonControl final : public IDispatch, public forms::IHostedWidget {
public:
    DispId idOfName(std::u16string_view name) const override {
        return automation::findMember(kButtonMembers, name, "KRSFormsTest.Button");
    }
    Variant invoke(DispId id, uint16_t kind, std::span<Variant> args) override {
        // Without a live button even id 1 counts as unknown. memberNotFound() does not return, so
        // m_button can be used below.
        if (id != 1 || !m_button)
            automation::memberNotFound(id, "KRSFormsTest.Button");
        // The kind is tested as a bit mask; whatever lacks the put bit is answered as a read.
        if (kind & dispatch::kPropertyPut) {
            automation::checkArgCount(args, 1, "Caption");
            m_button->setText(QString::fromStdU16String(args[0].toString()));
            return {};
        }
        return Variant(m_button->text().toStdU16String());
    }
    bool supportsInterface(const Guid& iid) const override {
        // This extra interface id is what makes the object hostable; PlainObject does not add it.
        return iid == forms::kIidHostedWidget || IDispatch::supportsInterface(iid);
    }
    QWidget* widget(QWidget* parent) override {
        // Later calls return the same button and ignore their parent, unless Qt has deleted the
        // button meanwhile.
        if (!m_button) {
            m_button = new QPushButton(parent);
            m_button->setObjectName(QStringLiteral("button"));
            QObject::connect(m_button, &QPushButton::clicked, [this] {
                // Counted before sending, so the first click reports 1 and the second 2, with or
                // without a sink.
                Variant count(++m_clicks);
                if (m_sink)
                    m_sink(u"Clicked", std::span<Variant>(&count, 1));
            });
        }
        return m_button;
    }
    void setEventSink(EventSink sink) override { m_sink = std::move(sink); }

private:
    // The button belongs to its Qt parent; QPointer turns null when it is deleted.
    QPointer<QPushButton> m_button;
    EventSink m_sink;
    int32_t m_clicks = 0;
};

class PlainObject final : public IDispatch {
public:
    DispId idOfName(std::u16string_view name) const override {
        return automation::findMember({}, name, "KRSFormsTest.Plain");
    }
    Variant invoke(DispId id, uint16_t, std::span<Variant>) override {
        automation::memberNotFound(id, "KRSFormsTest.Plain");
    }
};

const automation::ComponentClass kClasses[] = {
    {u"KRSFormsTest.Button", Guid::literal("{0C4A1F37-7D0B-4C59-8E55-3A1D2B6C9E01}"),
     [] { return std::make_shared<ButtonControl>(); }},
    {u"KRSFormsTest.Plain", Guid::literal("{0C4A1F37-7D0B-4C59-8E55-3A1D2B6C9E02}"),
     [] { return std::make_shared<PlainObject>(); }},
};

} // namespace

extern "C" KRSCOMMONDIALOG_COMPONENT_EXPORT HRESULT DllGetClassObject(const Guid* clsid,
                                                                      const Guid* iid,
                                                                      void** object) {
    return automation::serveClassObject(kClasses, clsid, iid, object);
}

extern "C" KRSCOMMONDIALOG_COMPONENT_EXPORT HRESULT DllClassIdFromProgId(const char* progIdUtf8,
                                                                         Guid* clsid) {
    return automation::serveClassIdFromProgId(kClasses, progIdUtf8, clsid);
}
