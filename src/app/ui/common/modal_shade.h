#pragma once

#include <QPointer>
#include <QWidget>

class QDialog;

/// The dimming laid over a window while a modal dialog of it is open: the page behind the dialog steps back, and
/// the dialog stands out even where its colours match the page's. It follows the window's size and goes when the
/// dialog closes. It takes no clicks itself; the dialog's modality keeps them from the page.
class ModalShade : public QWidget
{
    Q_OBJECT
public:
    /// Dims the window that holds `dialog`'s parent while `dialog` is shown; nothing for a dialog without a parent
    /// or one already dimming its window.
    static void cover(QDialog* dialog);
    /// The shade laid over `window`, or null.
    static ModalShade* over(const QWidget* window);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ModalShade(QWidget* window, QDialog* dialog);

    QPointer<QDialog> m_dialog;
};
