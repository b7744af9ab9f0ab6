#pragma once

#include <QLabel>

class QTimer;

/// A short message floating at the bottom of a page for a few seconds. One per page: a new message
/// replaces the one shown.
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

    QTimer* m_timer;
};
