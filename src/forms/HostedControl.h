// Controls of other components hosted in a form. The component's object is created by program
// id through the class registry (CreateObject), so the form knows neither the component's
// headers nor its library; it answers its dispatch ids, raises its events through a sink, and
// hands the layer the widget it draws with:
//
//     add(kri, "kri", nullptr, {120, 120, 4800, 3000}, 0);
//     kri->create(u"KRSPropertyPages.KRItems");
//     kri->onEvent(u"SelectionChanged", [this](std::span<Variant>) { kri_SelectionChanged(); });
//     Variant kind = kri->object()->getProperty(u"SelectionKind");
//
// The hosting control carries the container properties (Left, Top, Width, Height, HelpContextID,
// tab order); the component's widget fills it.
#pragma once

#include "KRSCommonDialog/Automation.h"
#include "forms/Controls.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>

namespace KRSCommonDialog::forms {

// Implemented by a component's control object beside IDispatch (the same object, found through
// supportsInterface(kIidHostedWidget)). Used on the GUI thread only.
class IHostedWidget {
public:
    virtual ~IHostedWidget() = default;
    // The control's widget, created by the first call as a child of `parent`. The widget belongs
    // to the host's widget tree (the object must hold it by QPointer).
    virtual QWidget* widget(QWidget* parent) = 0;
    // Where the control raises its events: the event's name and its arguments.
    using EventSink = std::function<void(std::u16string_view name, std::span<Variant> args)>;
    virtual void setEventSink(EventSink sink) = 0;
};

inline constexpr Guid kIidHostedWidget = Guid::literal("{F9DD1445-088C-42A6-9E6E-21E3FE01A240}");

// The object of a hosted control as IHostedWidget; E_NOINTERFACE naming `progId` when it is no
// control.
IHostedWidget& hostedWidgetOf(const DispatchPtr& object, std::u16string_view progId);

class HostedControl : public QWidget, public ControlProps<HostedControl> {
public:
    explicit HostedControl(QWidget* parent);
    ~HostedControl() override;

    // Creates the component by program id and embeds its widget. Throws what CreateObject
    // throws, and E_NOINTERFACE when the object is no control.
    void create(std::u16string_view progId);
    // The control's own object (the dispatch interface of its members); null before create().
    const DispatchPtr& object() const { return m_object; }
    // The component's widget; null before create().
    QWidget* widget() const { return m_widget; }

    // Runs `handler` when the control raises the event `name` (compared case-insensitively).
    // A failure of the handler travels as every handler's does (Handlers.h).
    void onEvent(std::u16string_view name, std::function<void(std::span<Variant> args)> handler);

protected:
    // The component's widget always fills the control, whatever its own size policy says.
    void resizeEvent(QResizeEvent* event) override;

private:
    void raise(std::u16string_view name, std::span<Variant> args);

    DispatchPtr m_object;
    QPointer<QWidget> m_widget;
    std::map<std::u16string, std::function<void(std::span<Variant>)>> m_handlers;
};

} // namespace KRSCommonDialog::forms
