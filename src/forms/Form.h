// Forms of the dialog toolkit layer. A dialog is a class derived from Form, always in the same
// order: createControls() holds the control table (twips relative to the container, tab
// index), Form_Load() sets texts and state, the entry point shows the form, and the handlers
// are plain member functions connected to the controls' events:
//
//     class FExample : public forms::Form {
//     public:
//         FExample() : Form("FExample") {}
//         bool ShowDialog(std::u16string& Text) {
//             const Loaded loaded(*this);              // createControls, then Form_Load
//             txtText->setText(Text);
//             m_ok = false;
//             showModal();                             // until hidden or closed
//             if (m_ok) Text = txtText->Text();
//             return m_ok;                             // unloaded here, also on an exception
//         }
//     protected:
//         void createControls() override {
//             setClientSize(4000, 1500);
//             add(txtText, "txtText", nullptr, {120, 120, 3735, 285}, 0);
//             add(cmdOk, "cmdOk", nullptr, {1140, 600, 1335, 375}, 1);
//             cmdOk->onClick([this] { cmdOk_Click(); });
//             setDefaultButton(cmdOk);
//         }
//         void Form_Load() override { setCaption(u"Example"); cmdOk->setCaption(u"OK"); }
//     private:
//         void cmdOk_Click() { m_ok = true; hide(); }
//         forms::TextBox* txtText = nullptr;
//         forms::CommandButton* cmdOk = nullptr;
//         bool m_ok = false;
//     };
//
// Controls exist from load() until unload(); unload() sets the form's pointers to them (and
// its control arrays) back to empty, so none is left dangling.
// The window is a QDialog whose objectName is the form's name; it gets the dialog font, a fixed
// dialog border without minimise and maximise buttons and no task-bar entry.
#pragma once

#include "KRSCommonDialog/Automation.h"
#include "forms/Handlers.h"

#include <QDialog>
#include <QFont>
#include <QWidget>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QEventLoop;

namespace KRSCommonDialog::forms {

class CommandButton;
class FormWindow;

// Position and size in twips: left, top, width, height.
struct TwipsRect {
    float Left = 0;
    float Top = 0;
    float Width = 0;
    float Height = 0;
};

// Where a form appears when it is first shown and has not been moved.
enum class StartUpPosition {
    Manual = 0,         // where Move() put it
    CenterOwner = 1,    // centred over the owner; without an owner over the screen
    CenterScreen = 2,   // centred on the screen
    WindowsDefault = 3, // where the window system places new windows
};

// Members of a control array: one name, told apart by Index (a dynamic property "Index" on the
// widget). Indexes need not be contiguous (cmdMove 0 and 2).
template <class C> class ControlArray {
public:
    // Throws AutomationError (hr::E_INVALIDARG) when no member has this index.
    C* operator[](int index) const {
        const auto it = m_members.find(index);
        if (it == m_members.end())
            throw AutomationError(hr::E_INVALIDARG, "Control array element " +
                                                        std::to_string(index) + " doesn't exist");
        return it->second;
    }
    bool contains(int index) const { return m_members.count(index) != 0; }
    const std::map<int, C*>& members() const { return m_members; }

    // One Click handler for all members, receiving the member's Index.
    void onClick(std::function<void(int Index)> handler) {
        m_click = std::move(handler);
        for (auto& [index, member] : m_members)
            connectClick(index, member);
    }

    // Used by Form::add; also forgets the members of an unloaded form.
    void addMember(int index, C* member) {
        m_members[index] = member;
        member->setProperty("Index", index);
        if (m_click)
            connectClick(index, member);
    }
    void clear() { m_members.clear(); }

private:
    void connectClick(int index, C* member) {
        member->onClick([this, index] { m_click(index); });
    }
    std::map<int, C*> m_members;
    std::function<void(int)> m_click;
};

class Form {
public:
    // One show of a form: loads it, and unloads it when the scope ends, however it ends (also
    // when showing it or a handler throws). The caller's arguments are written only after
    // showModal() returns, so nothing of theirs changes on a failure.
    class [[nodiscard]] Loaded {
    public:
        explicit Loaded(Form& form) : m_form(form) { form.load(); }
        ~Loaded() { m_form.unload(); }
        Loaded(const Loaded&) = delete;
        Loaded& operator=(const Loaded&) = delete;

    private:
        Form& m_form;
    };

    explicit Form(std::string name);
    virtual ~Form();
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    const std::string& name() const { return m_name; }

    // Creates the window and the controls (createControls), sets the tab order and the label
    // mnemonics, then runs Form_Load. Each show names the focusable controls for screen
    // readers from their captions, labels and frames (Controls.h). Does nothing when the form is
    // loaded. Throws what ensureApplication() throws, and what Form_Load throws (the form is then
    // unloaded again).
    void load();
    // Destroys the window and its controls. Safe when not loaded.
    void unload();
    bool isLoaded() const { return m_window != nullptr; }

    // Shows the form modally without an owner and returns when it is hidden (hide()) or closed
    // (close box, which acts as Cancel: no handler runs). Loads the form first if needed.
    // Afterwards the window that was active before becomes active again. A failure of a
    // handler during the show ends it and is rethrown here.
    void showModal();
    // Shows the form without waiting. A form moved entirely outside every screen is shown with
    // Qt::WA_DontShowOnScreen: live for Qt, never mapped.
    void show();
    void hide();
    bool closedByCloseBox() const { return m_closedByCloseBox; }

    // Outer window position and size in twips (screen coordinates).
    void Move(float left, float top);
    void Move(float left, float top, float width, float height);
    float Left() const;
    float Top() const;
    float Width() const;
    float Height() const;
    void setWidth(float width);
    void setHeight(float height);
    // Client area in twips.
    float ScaleWidth() const;
    float ScaleHeight() const;
    void setClientSize(float width, float height);

    std::u16string Caption() const;
    void setCaption(std::u16string_view caption);
    void setStartUpPosition(StartUpPosition position) { m_startUpPosition = position; }

    // Enter presses the default button (unless the focus is on another button, which Enter
    // presses itself); Esc presses the cancel button. Disabled buttons are not pressed.
    void setDefaultButton(CommandButton* button);
    void setCancelButton(CommandButton* button);

    int HelpContextID() const;
    void setHelpContextID(int id);

    // The form's own font, used by TextWidth/TextHeight; the controls keep their own fonts.
    const QFont& Font() const { return m_font; }
    void setFont(const QFont& font) { m_font = font; }
    // Extent of `text` in the form's font, in twips: the widest line, and the line height times
    // the number of lines (line breaks "\r\n", "\r" or "\n").
    float TextWidth(std::u16string_view text) const;
    float TextHeight(std::u16string_view text) const;

    // The form's window; loads the form when it is not loaded (as referring to a form does).
    QDialog& window();
    // The client area, the container for controls placed on the form.
    QWidget* client() { return &window(); }

    // The form whose window contains `widget`, or nullptr.
    static Form* fromWidget(const QWidget* widget);
    // A caption of `widget` changed: while the form is shown, the names screen readers announce
    // follow it at once (a label that captions a box renames the box).
    static void captionChanged(const QWidget* widget);

protected:
    // The control table: client size, controls with geometry and tab index, event connections.
    virtual void createControls() = 0;
    virtual void Form_Load() {}
    // Runs whenever the form becomes the active window: when it is shown, and when it is
    // re-activated after another form of this layer was active (not after a message box).
    virtual void Form_Activate() {}

    // Creates a control named `name` in `container` (nullptr: the form) at `rect` (twips) with
    // tab index `tabIndex` (-1: not in the tab order), and points `member` at it until unload().
    template <class C>
    C* add(C*& member, const char* name, QWidget* container, TwipsRect rect, int tabIndex) {
        member = create<C>(name, container, rect, tabIndex);
        m_resets.push_back([&member] { member = nullptr; });
        return member;
    }
    // Points `member` at a control created another way (CreateUpDownControl) until unload().
    template <class C> C* track(C*& member, C* control) {
        member = control;
        m_resets.push_back([&member] { member = nullptr; });
        return control;
    }
    // A member of a control array, which forgets its members on unload().
    template <class C>
    C* add(ControlArray<C>& array, int index, const char* name, QWidget* container, TwipsRect rect,
           int tabIndex) {
        C* control = create<C>(name, container, rect, tabIndex);
        array.addMember(index, control);
        m_resets.push_back([&array] { array.clear(); });
        return control;
    }

private:
    friend class FormWindow;

    template <class C>
    C* create(const char* name, QWidget* container, TwipsRect rect, int tabIndex) {
        auto* control = new C(container ? container : client());
        control->setObjectName(QString::fromLatin1(name));
        control->Move(rect.Left, rect.Top, rect.Width, rect.Height);
        registerControl(control, tabIndex);
        return control;
    }
    friend void detail::handlerFailed(QWidget*, std::exception_ptr) noexcept;

    void registerControl(QWidget* control, int tabIndex);
    void applyTabOrder();
    void nameControls();
    void fitCaptions();
    void placeForShow();
    void keepOnScreen();
    void activated();
    void windowHidden();
    void fail(std::exception_ptr failure);
    void reactivate(QWidget* previous);

    std::string m_name;
    std::unique_ptr<FormWindow> m_window;
    QFont m_font;
    StartUpPosition m_startUpPosition = StartUpPosition::WindowsDefault;
    bool m_positioned = false;
    bool m_keepOnScreen = false;
    bool m_closedByCloseBox = false;
    bool m_loading = false;
    int m_modalDepth = 0;
    QEventLoop* m_modalLoop = nullptr;
    bool m_unloadPending = false;
    std::exception_ptr m_failure;
    std::vector<std::pair<int, QWidget*>> m_tabOrder;
    // Run on unload: empty the form's pointers to its controls and its control arrays.
    std::vector<std::function<void()>> m_resets;
    CommandButton* m_defaultButton = nullptr;
    CommandButton* m_cancelButton = nullptr;
};

} // namespace KRSCommonDialog::forms
