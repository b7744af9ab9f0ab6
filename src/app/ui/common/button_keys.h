#pragma once

#include <QObject>
#include <QPointer>

class QAbstractButton;
class QApplication;

/// Enter on a focused button presses it, everywhere in the program, as Space does. Qt itself does so only for a
/// dialog's default and auto-default buttons; every other button lets Enter go on to its parents, where it did
/// nothing, or pressed a dialog's default button in place of the one the user sees focused. A button that presses
/// itself on Enter is left to do so, so that no button is pressed twice. An Enter that ends characters typed at the
/// button (a scanner's code that reached a button left focused by a click, say Print, or Tab, say a dialog's main
/// action) presses nothing, on a page as in a dialog, the button's own press and a dialog's default included.
class ButtonKeys : public QObject
{
    Q_OBJECT
public:
    /// Watches the application's keys from now on; a second call does nothing.
    static void install(QApplication& app);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;

    /// The focused button that characters were typed at since it took the focus.
    QPointer<QAbstractButton> m_typedAt;
};
