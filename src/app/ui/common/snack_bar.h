#pragma once

#include <QLabel>

class QDialog;
class QTimer;

/// A short message floating at the bottom of a page for a few seconds. One per page: a new message
/// replaces the one shown. On a dialog the message gets a band of its own: the dialog grows at its bottom while the
/// message shows and gives the room back after, so the message never covers the dialog's text or controls.
class SnackBar : public QLabel
{
    Q_OBJECT
public:
    enum class Kind { Info, Success, Error };

    /// Shows `text` over the bottom of `page` for `durationMs`.
    static SnackBar* show(QWidget* page, const QString& text, Kind kind = Kind::Info, int durationMs = 4000);
    /// The page's snack bar while one is shown, else null.
    static SnackBar* shown(QWidget* page);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit SnackBar(QWidget* page);
    void place();
    /// The dialog the bar is shown on, or null when it floats over a page.
    QDialog* dialog() const;
    /// Makes the dialog's bottom band `height` px high (0 gives the room back).
    void setBand(int height);
    void dismiss();

    QTimer* m_timer;
    int m_band = 0;
    int m_baseMargin = 0;
    int m_baseMaxHeight = 0;
};
