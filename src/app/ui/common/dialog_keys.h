#pragma once

class QDialog;
class QPushButton;

/// Enter in a dialog does what the user sees it will do: on a focused button it presses that button (ButtonKeys),
/// anywhere else (in a field) it presses the dialog's main action, drawn as the default button, and nothing when
/// the dialog has none. No other button is pressed in their place: neither the first button of the dialog, which
/// Qt would make the default by itself, nor a button that opens something else (a picker).
namespace DialogKeys {

/// Call once the dialog's buttons are made. `mainAction`: null for a dialog whose actions are equal (Enter in a
/// field then presses none).
void install(QDialog* dialog, QPushButton* mainAction);

} // namespace DialogKeys
