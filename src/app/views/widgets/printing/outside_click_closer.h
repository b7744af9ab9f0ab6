#pragma once

#include "app_export.h"

#include <QObject>

class QDialog;

/// Makes a dialog modal in the way a touch screen expects: while it is shown, input meant for the
/// program's other windows is held back, and a press outside the dialog's frame, or Escape, closes it without a
/// result (reject). Qt's own modality can't be used for this: it drops input to the windows it blocks
/// before any filter sees it, so a dialog with a closer is shown without Qt modality.
///
/// Windows opened from the dialog (its combo box list, a dialog it opens) count as inside it.
class CORVANTA_APP_EXPORT OutsideClickCloser : public QObject
{
    Q_OBJECT
public:
    /// Becomes a child of the dialog; shows the dialog with show() from then on, not open() or exec().
    explicit OutsideClickCloser(QDialog* dialog);

    /// Whether `target` (a widget or a window) is the dialog or lies within it.
    bool isInside(QObject* target) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QDialog* m_dialog;
    bool m_watching = false;
    bool m_openingPress = false;
};
