// What assistive technology (screen readers) sees of the controls.
//
// What the rest of the program may rely on: a windowed control's
// AccessibleName is its widget's accessible name. A windowless control with
// a non-empty AccessibleName is announced as a child of its host's widget:
// a push button when it has an OnClick handler (its press action raises
// OnClick while it is visible and enabled), a progress bar when it has a
// range (AccessibleRange: its value through the value interface, its
// AccessibleValue as the value text), static text otherwise. A label with
// an OnClick handler is a link (with a caption) or a button (without one),
// with the same press action. A control that is AccessibleHidden, and
// everything on it, reads as invisible. The names follow the controls as
// they change; nothing needs refreshing.
#pragma once

class QObject;
class TControl;

// The property of a windowed control's widget that names its control.
inline constexpr const char kControlProperty[] = "marklean.control";
// The control of a windowed control's widget; null for any other object.
TControl* ControlOfWidget(const QObject* object);

// Teaches Qt's accessibility about hosts of windowless controls; the
// application object calls it once.
void InstallAccessibility();
