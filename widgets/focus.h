#pragma once

class QWidget;

// Hiding or disabling the widget that holds the keyboard focus makes Qt hand the focus on as a Tab
// would: that may be a password field, whose text is then selected whole, and the next key typed
// replaces it. The same happens a turn later when a window that is not active (a dialog stands over
// it) becomes active again and finds its focus widget hidden. Every control a screen hides or
// disables while it may hold the focus goes through these, which first move the focus to a stable
// place that takes it without selecting anything.
namespace Focus {

// Whether the focus of `widget`'s window (the one it has now, or will get back when it is active
// again) lies in `widget` or inside it.
bool within(const QWidget* widget);

// When the focus lies in `leaving`, gives it to `holder` (by default the parent of `leaving`), which
// keeps it until the user moves on.
void keepOut(QWidget* leaving, QWidget* holder = nullptr);

// Shows or hides, or enables or disables, `widget`; before it goes, the focus in it moves to
// `holder` (by default its parent). Nothing for a null widget.
void setVisible(QWidget* widget, bool visible, QWidget* holder = nullptr);
void setEnabled(QWidget* widget, bool enabled, QWidget* holder = nullptr);

} // namespace Focus
