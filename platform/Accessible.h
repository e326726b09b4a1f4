// What assistive technology (screen readers) sees of the controls.
//
// What the rest of the program may rely on: a windowed control's
// AccessibleName is its widget's accessible name. A windowless control with
// a non-empty AccessibleName is announced as a child of its host's widget:
// a push button when it has an OnClick handler (its press action raises
// OnClick while it is visible and enabled), static text otherwise. The
// names follow the controls as they change; nothing needs refreshing.
#pragma once

// Teaches Qt's accessibility about hosts of windowless controls; the
// application object calls it once.
void InstallAccessibility();
