#pragma once

#include <QLabel>

/// A short message along the bottom of a window that goes away by itself (a snack bar).
class SnackMessage : public QLabel
{
    Q_OBJECT
public:
    /// Shows the text over the bottom of host's window for durationMs; a newer message replaces
    /// an older one still shown there.
    static SnackMessage* show(QWidget* host, const QString& text, int durationMs = 4000);

    /// The message now shown over the window of host, or null.
    static SnackMessage* current(QWidget* host);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit SnackMessage(QWidget* window);
    void place();
};
