#pragma once

#include <QObject>

class QDialog;
class QPushButton;

/// Enter in a dialog does what the user sees it will do: on a focused button it presses that button, anywhere else
/// (in a field) it presses the dialog's main action, drawn as the default button, and nothing when the dialog has
/// none. No other button is pressed in their place: neither the first button of the dialog, which Qt would make
/// the default by itself, nor a button that opens something else (a picker).
class DialogKeys : public QObject
{
    Q_OBJECT
public:
    /// Call once the dialog's buttons are made. `mainAction`: null for a dialog whose actions are equal (Enter in
    /// a field then presses none).
    static void install(QDialog* dialog, QPushButton* mainAction);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
};
