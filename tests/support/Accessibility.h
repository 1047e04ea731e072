// Reads a dialog as a screen reader does: walks the accessibility tree from the window down and
// reports every control that takes the focus but has no accessible name, or the names of all.
//
//     EXPECT_EQ(krstest::unnamedFocusableControls(dialog), std::vector<std::string>{});
//     EXPECT_EQ(krstest::focusableControlNames(dialog), (Names{{"cmdOk", "OK"}, ...}));
#pragma once

#include <QAccessible>
#include <QLabel>
#include <QWidget>

#include <map>
#include <string>
#include <vector>

namespace krstest {

namespace detail {
inline void collectUnnamed(QAccessibleInterface* node, std::vector<std::string>& unnamed) {
    if (!node || !node->isValid())
        return;
    for (int i = 0; i < node->childCount(); ++i) {
        QAccessibleInterface* child = node->child(i);
        // Only widgets: the rows and cells of a list are named by their texts.
        if (!child || !child->object() || !child->object()->isWidgetType())
            continue;
        const auto* widget = static_cast<const QWidget*>(child->object());
        const QAccessible::State state = child->state();
        // A control that hands its focus to another widget (a hosted control) never holds the
        // focus itself: the widget that does is checked in its place.
        if (!widget->focusProxy() && state.focusable && !state.invisible &&
            child->text(QAccessible::Name).isEmpty()) {
            const QVariant index = widget->property("Index");
            unnamed.push_back(widget->objectName().toStdString() +
                              (index.isValid() ? "(" + std::to_string(index.toInt()) + ")" : ""));
        }
        collectUnnamed(child, unnamed);
    }
}
} // namespace detail

// The objectNames (with "(Index)" for members of control arrays) of the visible controls of
// `window` that take the focus and have no accessible name; empty when every one is named.
inline std::vector<std::string> unnamedFocusableControls(QWidget& window) {
    std::vector<std::string> unnamed;
    detail::collectUnnamed(QAccessible::queryAccessibleInterface(&window), unnamed);
    return unnamed;
}

namespace detail {
inline std::string controlName(const QWidget* widget) {
    const QVariant index = widget->property("Index");
    return widget->objectName().toStdString() +
           (index.isValid() ? "(" + std::to_string(index.toInt()) + ")" : "");
}

inline void collectNames(QAccessibleInterface* node, std::map<std::string, std::string>& names) {
    if (!node || !node->isValid())
        return;
    for (int i = 0; i < node->childCount(); ++i) {
        QAccessibleInterface* child = node->child(i);
        if (!child || !child->object() || !child->object()->isWidgetType())
            continue;
        const auto* widget = static_cast<const QWidget*>(child->object());
        const QAccessible::State state = child->state();
        if (!widget->focusProxy() && state.focusable && !state.invisible)
            names[controlName(widget)] = child->text(QAccessible::Name).toStdString();
        collectNames(child, names);
    }
}
} // namespace detail

// What a screen reader announces for each visible control of `window` that takes the focus:
// objectName (with "(Index)" for members of control arrays) to accessible name. A dialog's test
// compares the whole map with the captions it expects, so that a control named by the wrong
// caption (or a new control nobody named) shows.
inline std::map<std::string, std::string> focusableControlNames(QWidget& window) {
    std::map<std::string, std::string> names;
    detail::collectNames(QAccessible::queryAccessibleInterface(&window), names);
    return names;
}

// The objectNames of the labels a screen reader reads as captions of `widget` (its "labelled by"
// relations to labels; the frame around it is one too), in the order the accessibility layer
// gives them.
inline std::vector<std::string> labelsOf(QWidget* widget) {
    std::vector<std::string> labels;
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(widget);
    if (!node)
        return labels;
    for (const auto& [label, relation] : node->relations(QAccessible::Label))
        if (label && qobject_cast<QLabel*>(label->object()))
            labels.push_back(label->object()->objectName().toStdString());
    return labels;
}

// The objectNames of the controls the label `label` captions for a screen reader (its
// "label for" relations).
inline std::vector<std::string> labelledBy(QWidget* label) {
    std::vector<std::string> controls;
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(label);
    if (!node)
        return controls;
    for (const auto& [control, relation] : node->relations(QAccessible::Labelled))
        if (control && control->object())
            controls.push_back(control->object()->objectName().toStdString());
    return controls;
}

// The accessible name of `widget`, as a screen reader announces it.
inline QString accessibleName(QWidget* widget) {
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(widget);
    return node ? node->text(QAccessible::Name) : QString();
}

} // namespace krstest
