/*
 * Embeds a component's widget in a form and passes the component's events to handlers registered
 * by name. create() obtains the object, takes its widget and installs a sink that leads to
 * raise(), which looks the handler up and runs it through runHandler(). The lookup happens at each
 * event, so handlers may be registered before or after create().
 */
#include "forms/HostedControl.h"

#include "core/automation/TextCodec.h"
#include "forms/Handlers.h"

#include <QResizeEvent>
#include <string>

namespace KRSCommonDialog::forms {

IHostedWidget& hostedWidgetOf(const DispatchPtr& object, std::u16string_view progId) {
    // The cast is tried only once the object claims the interface; a null object ends in the same
    // exception as a failed cast.
    IHostedWidget* hosted = object && object->supportsInterface(kIidHostedWidget)
                                ? dynamic_cast<IHostedWidget*>(object.get())
                                : nullptr;
    if (!hosted)
        throw AutomationError(hr::E_NOINTERFACE, "No such interface supported: " + toUtf8(progId) +
                                                     " is no control (" +
                                                     kIidHostedWidget.toString() + ")");
    return *hosted;
}

HostedControl::HostedControl(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
}

HostedControl::~HostedControl() {
    // The component's object may outlive the form (a caller holding it); it must not call a
    // destroyed host.
    if (m_object)
        hostedWidgetOf(m_object, u"").setEventSink(nullptr);
}

void HostedControl::create(std::u16string_view progId) {
    DispatchPtr object = CreateObject(progId);
    IHostedWidget& hosted = hostedWidgetOf(object, progId);
    QWidget* widget = hosted.widget(this);
    if (!widget)
        throw AutomationError(hr::E_FAIL, toUtf8(progId) + " created no window");
    hosted.setEventSink(
        [this](std::u16string_view name, std::span<Variant> args) { raise(name, args); });
    widget->setGeometry(rect());
    widget->show();
    setFocusProxy(widget);
    // Members are set last, so a throw in the steps above leaves object() and widget() as they
    // were.
    m_object = std::move(object);
    m_widget = widget;
}

void HostedControl::resizeEvent(QResizeEvent* event) {
    if (m_widget)
        m_widget->setGeometry(QRect(QPoint(0, 0), event->size()));
    QWidget::resizeEvent(event);
}

void HostedControl::onEvent(std::u16string_view name,
                            std::function<void(std::span<Variant> args)> handler) {
    // Folding ASCII case here and in raise() makes "Change" and "CHANGE" one key; a second
    // registration replaces the first.
    m_handlers[text::asciiLower(name)] = std::move(handler);
}

void HostedControl::raise(std::u16string_view name, std::span<Variant> args) {
    const auto it = m_handlers.find(text::asciiLower(name));
    if (it == m_handlers.end() || !it->second)
        return;
    detail::runHandler(this, [&] { it->second(args); });
}

} // namespace KRSCommonDialog::forms
