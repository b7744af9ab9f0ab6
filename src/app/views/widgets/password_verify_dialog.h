#pragma once

#include <QDialog>

#include <qcorotask.h>

class BusyIndicator;
class Preferences;
class QLabel;
class QLineEdit;
class QTimer;
class QPushButton;
class QToolButton;

namespace backend {
class SupabaseClient;
}

/// Asks for the account's password again before the owner is assigned: signs in with the stored
/// e-mail and the typed password, and closes with true only when that succeeds.
class PasswordVerifyDialog : public QDialog
{
    Q_OBJECT
public:
    /// client: the account's sign-in is checked through it; prefs: where the signed-in user's record is kept.
    PasswordVerifyDialog(backend::SupabaseClient* client, Preferences& prefs, QWidget* parent = nullptr);

    /// Opens the dialog over the screen's window; true when the password was verified, false when
    /// the dialog was cancelled (or went away without an answer).
    static QCoro::Task<bool> show(backend::SupabaseClient* client, Preferences& prefs, QWidget* screen);

    bool isBusy() const { return m_busy; }
    /// The refusal shown inside the dialog, between the field and its buttons, or empty.
    QString shownMessage() const;

private:
    QCoro::Task<> verify();
    void setBusy(bool busy);
    void toggleVisibility();
    void refreshEye();
    void showMessage(const QString& text, int durationMs);

    backend::SupabaseClient* m_client;
    Preferences& m_prefs;
    QLineEdit* m_password;
    QToolButton* m_eye;
    QPushButton* m_cancel;
    QPushButton* m_verify;
    BusyIndicator* m_progress;
    QLabel* m_message;
    QTimer* m_messageTimer;
    bool m_busy = false;
};
