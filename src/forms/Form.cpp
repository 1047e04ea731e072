#include "forms/Form.h"

#include "forms/Application.h"
#include "forms/Controls.h"
#include "forms/NextWindow.h"
#include "forms/Services.h"
#include "forms/Twips.h"
#include "forms/WindowHints.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>
#include <algorithm>

namespace KRSCommonDialog::forms {

namespace {
constexpr const char* kFormProperty = "krsForm";

// The form that was last active. Form_Activate runs when a form becomes active while another
// form (or none) was the last active one, so returning from a message box or from another
// application does not run it, as on Windows.
Form* g_lastActivated = nullptr;
// Forms in a modal show, innermost last. Only the innermost one can become active; an
// activation of another one (a late event of the window system) runs no Form_Activate.
std::vector<Form*> g_modalForms;

bool intersectsAnyScreen(const QRect& rect) {
    const auto screens = QGuiApplication::screens();
    return std::any_of(screens.begin(), screens.end(),
                       [&](const QScreen* s) { return s->geometry().intersects(rect); });
}

// The top-left corner that puts a frame of `size` inside `area`, as near to `topLeft` as it goes;
// a frame larger than the area keeps its top-left corner (the title bar) on the screen.
QPoint keptWithin(QPoint topLeft, QSize size, const QRect& area) {
    return {std::max(area.left(), std::min(topLeft.x(), area.right() + 1 - size.width())),
            std::max(area.top(), std::min(topLeft.y(), area.bottom() + 1 - size.height()))};
}

QStringList linesOf(std::u16string_view text) {
    QString s = toQString(text);
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return s.split(QLatin1Char('\n'));
}
} // namespace

// The window of a form: forwards the events the form reacts to.
class FormWindow : public QDialog {
public:
    explicit FormWindow(Form& form) : m_form(form) {
        // A dialog window (not a utility window), with only a close button: window managers
        // offer neither minimise nor maximise for it; its size is fixed (setFixedSize).
        setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                       Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint |
                       Qt::MSWindowsFixedSizeDialogHint);
        setObjectName(QString::fromStdString(form.name()));
        setProperty(kFormProperty, QVariant::fromValue(static_cast<void*>(&form)));
        setFont(dialogFont());
        setSizeGripEnabled(false);
    }

    void setVisible(bool visible) override {
        if (visible && !isVisible()) {
            m_form.fitCaptions();
            m_form.placeForShow();
            m_form.nameControls();
            skipTaskbar(*this);
            applyNextWindow(*this);
        }
        QDialog::setVisible(visible);
        if (visible) {
            // Without a window manager (offscreen) nothing activates a new window; activating it
            // here also makes Form_Activate run before any input reaches the form.
            if (!isActiveWindow() && !testAttribute(Qt::WA_DontShowOnScreen)) {
                activateWindow();
                QApplication::setActiveWindow(this);
            }
        } else {
            m_form.windowHidden();
        }
    }

protected:
    bool event(QEvent* event) override {
        if (event->type() == QEvent::WindowActivate)
            m_form.activated();
        const bool result = QDialog::event(event);
        if (event->type() == QEvent::Move || event->type() == QEvent::Resize ||
            event->type() == QEvent::Show)
            m_form.keepOnScreen();
        return result;
    }

    void keyPressEvent(QKeyEvent* event) override {
        const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        switch (event->key()) {
        case Qt::Key_F1:
            if (event->modifiers() == Qt::NoModifier) {
                QWidget* focus = focusWidget() ? focusWidget() : this;
                detail::runHandler(this, [focus] { showContextHelp(focus); });
                return;
            }
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (plain || event->modifiers() == Qt::ControlModifier) {
                press(m_form.m_defaultButton);
                return;
            }
            break;
        case Qt::Key_Escape:
            if (plain) {
                press(m_form.m_cancelButton);
                return;
            }
            break;
        default:
            break;
        }
        QWidget::keyPressEvent(event);
    }

    void closeEvent(QCloseEvent* event) override {
        m_form.m_closedByCloseBox = true;
        event->accept();
        hide();
    }

private:
    static void press(CommandButton* button) {
        if (button && button->isEnabled() && button->isVisible())
            button->click();
    }
    Form& m_form;
};

Form::Form(std::string name) : m_name(std::move(name)), m_font(dialogFont()) {}

Form::~Form() {
    if (g_lastActivated == this)
        g_lastActivated = nullptr;
    if (m_window) {
        // Destroyed while the derived form's members still are, as unload() would.
        m_window->setProperty(kFormProperty, QVariant());
        m_window.reset();
    }
}

Form* Form::fromWidget(const QWidget* widget) {
    if (!widget)
        return nullptr;
    const QWidget* top = widget->window();
    return static_cast<Form*>(top->property(kFormProperty).value<void*>());
}

void Form::captionChanged(const QWidget* widget) {
    Form* form = fromWidget(widget);
    if (form && form->m_window && form->m_window->isVisible())
        form->nameControls();
}

void Form::load() {
    if (m_window || m_loading)
        return;
    ensureApplication();
    m_loading = true;
    m_window = std::make_unique<FormWindow>(*this);
    m_closedByCloseBox = false;
    m_positioned = false;
    try {
        createControls();
        applyTabOrder();
        Form_Load();
    } catch (...) {
        m_loading = false;
        unload();
        throw;
    }
    m_loading = false;
}

void Form::unload() {
    if (!m_window)
        return;
    if (g_lastActivated == this)
        g_lastActivated = nullptr;
    if (m_modalDepth > 0) {
        // Called from a handler inside our own modal show: end it, destroy afterwards.
        m_unloadPending = true;
        m_window->hide();
        return;
    }
    const std::unique_ptr<FormWindow> window = std::move(m_window);
    window->setProperty(kFormProperty, QVariant());
    m_tabOrder.clear();
    for (auto& reset : m_resets)
        reset();
    m_resets.clear();
    m_defaultButton = nullptr;
    m_cancelButton = nullptr;
}

QDialog& Form::window() {
    load();
    return *m_window;
}

void Form::registerControl(QWidget* control, int tabIndex) {
    if (tabIndex >= 0)
        m_tabOrder.emplace_back(tabIndex, control);
    else
        control->setFocusPolicy(Qt::NoFocus);
}

void Form::applyTabOrder() {
    std::stable_sort(m_tabOrder.begin(), m_tabOrder.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<QWidget*> focusable;
    for (const auto& [index, widget] : m_tabOrder)
        if (widget->focusPolicy() & Qt::TabFocus)
            focusable.push_back(widget);
    for (size_t i = 1; i < focusable.size(); ++i)
        QWidget::setTabOrder(focusable[i - 1], focusable[i]);
    // A label captions the control its form names, else the next one in tab order that takes
    // the focus; its mnemonic focuses that control.
    for (size_t i = 0; i < m_tabOrder.size(); ++i) {
        auto* label = qobject_cast<Label*>(m_tabOrder[i].second);
        if (!label || !label->UseMnemonic())
            continue;
        if (QWidget* named = label->captionedControl()) {
            label->setBuddy(named);
            continue;
        }
        for (size_t j = 1; j < m_tabOrder.size(); ++j) {
            QWidget* next = m_tabOrder[(i + j) % m_tabOrder.size()].second;
            if (next->focusPolicy() & Qt::TabFocus) {
                label->setBuddy(next);
                break;
            }
        }
    }
}

namespace {

constexpr const char* kOwnNameProperty = "krsAccessibleNameByLayer";

QString withoutMnemonic(QString text) {
    // "&&" stands for one "&"; a single "&" only marks the access key.
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text.simplified();
}

QString ownCaption(const QWidget* widget) {
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        return withoutMnemonic(button->text());
    return {};
}

// The caption of the nearest frame with one around `widget`, inside its window.
QString frameCaption(const QWidget* widget) {
    for (const QWidget* w = widget->parentWidget(); w && !w->isWindow(); w = w->parentWidget())
        if (const auto* frame = qobject_cast<const Frame*>(w); frame && !frame->title().isEmpty())
            return withoutMnemonic(frame->title());
    return {};
}

} // namespace

void Form::nameControls() {
    // Names a screen reader announces: a control's caption, else the caption of the label that
    // captions it, else the caption of its frame; a name two controls would share gets the
    // frame's caption too ("Einfügen – Datumsformate"). Names a form set itself are kept.
    // Of the labels that caption one control, the nearest to it in tab order names it (a label
    // that hands its access key on to the next control far ahead names nothing there).
    std::map<QWidget*, std::pair<size_t, QString>> labels;
    const size_t count = m_tabOrder.size();
    const auto tabPosition = [this](const QWidget* widget) {
        const auto it =
            std::find_if(m_tabOrder.begin(), m_tabOrder.end(),
                         [widget](const auto& entry) { return entry.second == widget; });
        return static_cast<size_t>(it - m_tabOrder.begin());
    };
    for (Label* label : m_window->findChildren<Label*>()) {
        QWidget* buddy = label->buddy();
        if (!buddy)
            continue;
        const size_t from = tabPosition(label);
        const size_t to = tabPosition(buddy);
        // Nearest either way round the tab order; on a tie the label before the control.
        const size_t ahead = from < count && to < count ? (to + count - from) % count : count;
        const size_t distance = std::min(2 * ahead, 2 * (count - ahead) + 1);
        const auto it = labels.find(buddy);
        if (it == labels.end() || distance < it->second.first)
            labels[buddy] = {distance, withoutMnemonic(label->text())};
    }
    std::vector<std::pair<QWidget*, QString>> names;
    for (const auto& [index, widget] : m_tabOrder) {
        if (!(widget->focusPolicy() & Qt::TabFocus) || qobject_cast<Label*>(widget) ||
            qobject_cast<Frame*>(widget))
            continue;
        if (!widget->accessibleName().isEmpty() &&
            widget->accessibleName() != widget->property(kOwnNameProperty).toString())
            continue;
        QString name = ownCaption(widget);
        if (name.isEmpty()) {
            if (const auto it = labels.find(widget); it != labels.end())
                name = it->second.second;
        }
        if (name.isEmpty())
            name = frameCaption(widget);
        names.emplace_back(widget, name);
    }
    for (auto& [widget, name] : names) {
        const bool shared =
            std::count_if(names.begin(), names.end(),
                          [&name = name](const auto& other) { return other.second == name; }) > 1;
        const QString frame = frameCaption(widget);
        QString full = name;
        if (shared && !frame.isEmpty() && frame != name)
            full = name + QStringLiteral(" \u2013 ") + frame;
        widget->setAccessibleName(full);
        widget->setProperty(kOwnNameProperty, full);
    }
}

void Form::fitCaptions() {
    // The designed widths were made for one font at one scale: an option button, check box or
    // label whose caption is wider grows to the right where its container has room and no
    // other control is in the way, so that no caption is cut (a larger scale factor, another
    // language). Positions stay as designed.
    for (QWidget* control : m_window->findChildren<QWidget*>()) {
        int needed = 0;
        if (qobject_cast<OptionButton*>(control) || qobject_cast<CheckBox*>(control))
            needed = control->sizeHint().width();
        else if (auto* label = qobject_cast<Label*>(control);
                 label && label->buddy() && !label->text().contains(QLatin1Char('\n')))
            needed = label->fontMetrics().horizontalAdvance(withoutMnemonic(label->text())) +
                     label->width() - label->contentsRect().width();
        QWidget* container = control->parentWidget();
        if (needed <= control->width() || !container)
            continue;
        const QRect at = control->geometry();
        int right = container->contentsRect().right() + 1;
        for (const QWidget* sibling :
             container->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            const QRect other = sibling->geometry();
            if (sibling != control && !sibling->isHidden() && other.left() >= at.right() &&
                other.top() <= at.bottom() && other.bottom() >= at.top())
                right = std::min(right, other.left());
        }
        control->resize(std::clamp(right - at.left(), at.width(), needed), at.height());
    }
}

void Form::placeForShow() {
    if (m_positioned)
        return;
    m_positioned = true;
    if (m_startUpPosition == StartUpPosition::Manual)
        return;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    m_window->winId(); // creates the platform window, which knows the frame where it can
    const QSize size = m_window->frameGeometry().size();
    m_keepOnScreen = true;
    const bool centred = m_startUpPosition == StartUpPosition::CenterOwner ||
                         m_startUpPosition == StartUpPosition::CenterScreen;
    if (!centred && area.width() >= size.width() && area.height() >= size.height())
        return; // the window system places it, and keepOnScreen() checks where
    // Modal forms have no owner here, so "centre owner" centres on the screen.
    m_window->move(keptWithin({area.x() + (area.width() - size.width()) / 2,
                               area.y() + (area.height() - size.height()) / 2},
                              size, area));
}

void Form::keepOnScreen() {
    // Runs as the window system reports where the frame is, until it is known: the frame of a
    // window not yet mapped is unknown, and the window manager may place it elsewhere.
    if (!m_keepOnScreen || !m_window)
        return;
    const QScreen* screen = m_window->screen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QRect frame = m_window->frameGeometry();
    const QPoint inside = keptWithin(frame.topLeft(), frame.size(), area);
    if (inside != frame.topLeft())
        m_window->move(inside);
    else if (frame != m_window->geometry())
        m_keepOnScreen = false; // the frame is known and lies on the screen
}

void Form::showModal() {
    load();
    requireGuiThread();
    QPointer<QWidget> previous = QApplication::activeWindow();
    m_failure = nullptr;
    m_closedByCloseBox = false;
    {
        detail::EventLoopBarrier barrier;
        ++m_modalDepth;
        g_modalForms.push_back(this);
        m_window->setWindowModality(Qt::ApplicationModal);
        // Our own loop rather than QDialog::exec: a handler may hide the form while it is being
        // shown (Form_Activate, a failure), and the loop must then not start at all.
        m_window->show();
        if (m_window->isVisible()) {
            QEventLoop loop;
            m_modalLoop = &loop;
            loop.exec(QEventLoop::DialogExec);
            m_modalLoop = nullptr;
        }
        std::erase(g_modalForms, this);
        --m_modalDepth;
    }
    if (m_unloadPending) {
        m_unloadPending = false;
        unload();
    }
    reactivate(previous);
    if (m_failure)
        std::rethrow_exception(std::exchange(m_failure, nullptr));
}

void Form::show() {
    load();
    requireGuiThread();
    if (!intersectsAnyScreen(m_window->frameGeometry()))
        m_window->setAttribute(Qt::WA_DontShowOnScreen);
    m_window->setWindowModality(Qt::NonModal);
    detail::CodeCall call;
    m_window->show();
    call.finish();
}

void Form::hide() {
    if (m_window)
        m_window->hide();
}

void Form::windowHidden() {
    m_keepOnScreen = false;
    if (g_lastActivated == this)
        g_lastActivated = nullptr;
    // The form it came from may become active while this one is still being hidden.
    std::erase(g_modalForms, this);
    if (m_modalLoop)
        m_modalLoop->exit();
}

void Form::activated() {
    if (g_lastActivated == this || !m_window->isVisible() ||
        (!g_modalForms.empty() && g_modalForms.back() != this))
        return;
    g_lastActivated = this;
    detail::runHandler(m_window.get(), [this] { Form_Activate(); });
}

void Form::reactivate(QWidget* previous) {
    if (!previous || !previous->isVisible() || previous == QApplication::activeWindow())
        return;
    previous->activateWindow();
    QApplication::setActiveWindow(previous);
}

void Form::fail(std::exception_ptr failure) {
    if (!m_failure)
        m_failure = failure;
    if (m_window)
        m_window->hide();
}

void Form::Move(float left, float top) {
    window().move(pixelsX(left), pixelsY(top));
    m_positioned = true;
}

void Form::Move(float left, float top, float width, float height) {
    Move(left, top);
    setWidth(width);
    setHeight(height);
}

float Form::Left() const {
    return m_window ? twipsX(m_window->frameGeometry().x()) : 0.0f;
}
float Form::Top() const {
    return m_window ? twipsY(m_window->frameGeometry().y()) : 0.0f;
}
float Form::Width() const {
    return m_window ? twipsX(m_window->frameGeometry().width()) : 0.0f;
}
float Form::Height() const {
    return m_window ? twipsY(m_window->frameGeometry().height()) : 0.0f;
}
float Form::ScaleWidth() const {
    return m_window ? twipsX(m_window->width()) : 0.0f;
}
float Form::ScaleHeight() const {
    return m_window ? twipsY(m_window->height()) : 0.0f;
}

void Form::setWidth(float width) {
    QDialog& w = window();
    const int frame = w.frameGeometry().width() - w.width();
    w.setFixedWidth(std::max(pixelsX(width) - frame, 1));
}

void Form::setHeight(float height) {
    QDialog& w = window();
    const int frame = w.frameGeometry().height() - w.height();
    w.setFixedHeight(std::max(pixelsY(height) - frame, 1));
}

void Form::setClientSize(float width, float height) {
    window().setFixedSize(std::max(pixelsX(width), 1), std::max(pixelsY(height), 1));
}

std::u16string Form::Caption() const {
    return m_window ? fromQString(m_window->windowTitle()) : std::u16string();
}

void Form::setCaption(std::u16string_view caption) {
    window().setWindowTitle(toQString(caption));
}

void Form::setDefaultButton(CommandButton* button) {
    if (m_defaultButton)
        m_defaultButton->setDefault(false);
    m_defaultButton = button;
    if (button)
        button->setDefault(true);
}

void Form::setCancelButton(CommandButton* button) {
    m_cancelButton = button;
}

int Form::HelpContextID() const {
    return m_window ? m_window->property(kHelpContextProperty).toInt() : 0;
}

void Form::setHelpContextID(int id) {
    window().setProperty(kHelpContextProperty, id);
}

float Form::TextWidth(std::u16string_view text) const {
    const QFontMetricsF metrics(m_font);
    qreal widest = 0;
    for (const QString& line : linesOf(text))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    return static_cast<float>(widest) * twipsPerPixelX();
}

float Form::TextHeight(std::u16string_view text) const {
    // Whole pixels per line, as text lines are laid out on screen.
    const QFontMetrics metrics(m_font);
    return static_cast<float>(metrics.height() * linesOf(text).size()) * twipsPerPixelY();
}

} // namespace KRSCommonDialog::forms
