#pragma once
// Screen readers and the windowless controls: the client area of a form's
// window answers WM_GETOBJECT with an IAccessible whose children are the
// form's accessible elements (name, role, state, value, place), and the
// window reports focus and value changes as accessibility events.
#include <windows.h>

#include "ui/Form.h"

namespace ws::ui {

// The form of a window and the window's resolution, found again on every
// call, so an object a screen reader still holds outlives the form safely.
using TFormOfWindow = TForm* (*)(HWND hwnd, int& dpi);

// The window message that presses an element (wParam: its index) once the
// screen reader's call has returned; a press may run a whole installation.
inline constexpr UINT kMsgPressAccessible = WM_APP + 0x20;

// The answer to WM_GETOBJECT; 0 when it is not for the client area or the
// accessibility library cannot be had (the platform then answers).
LRESULT answerGetObject(HWND hwnd, WPARAM wParam, LPARAM lParam, TFormOfWindow formOf);

// The element that has the keyboard focus, or one whose value changed, told
// to whoever listens (child ids count the elements from 1).
void notifyAccessibleFocus(HWND hwnd, TForm& form);
void notifyAccessibleValue(HWND hwnd, TForm& form, TControl& control);

}  // namespace ws::ui
