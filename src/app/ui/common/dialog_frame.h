#pragma once

#include <QObject>

class QApplication;
class QDialog;

/// Every dialog of the program gets a visible edge, and a modal one dims the window behind it (ModalShade). Done
/// once for the whole program, so a dialog built anywhere looks the same without asking for it.
class DialogFrame : public QObject
{
    Q_OBJECT
public:
    /// The room a dialog keeps between itself and each side of the window it opens over.
    static constexpr int kWindowMargin = 8;

    /// Watches the application's dialogs from now on; a second call does nothing.
    static void install(QApplication& app);
    /// The edge drawn along the dialog's border, or null before the dialog was first shown.
    static QWidget* edgeOf(const QDialog* dialog);
    /// For a dialog that holds input back from the window by other means than Qt's modality: it dims the window
    /// as a modal dialog does.
    static void markHeldModal(QDialog* dialog);
    /// Fixes the dialog's width at `wanted`, or at the width of the window it opens over less kWindowMargin on
    /// each side where that is narrower: no dialog stands wider than its window, also where no window manager
    /// holds it to the screen. Its texts wrap into that width.
    static void fitWidth(QDialog* dialog, int wanted);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
};
