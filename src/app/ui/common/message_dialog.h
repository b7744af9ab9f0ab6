#pragma once

#include <QDialog>

#include <qcorotask.h>

class QLabel;

/// A modal message with a title, a text and one or two buttons. Opened without a nested event
/// loop, so screens can await its answer and tests can press its buttons (found by objectName).
class MessageDialog : public QDialog
{
    Q_OBJECT
public:
    /// The sign drawn before the title: none, an information sign, or a warning sign.
    enum class Sign { None, Information, Warning };

    MessageDialog(QWidget* parent, const QString& title, const QString& message, Sign sign = Sign::None);

    QString title() const;
    QString message() const;
    Sign sign() const { return m_sign; }

    /// Shows the message with "OK"; it deletes itself when closed.
    static MessageDialog* inform(QWidget* parent, const QString& title, const QString& message);
    /// "Cancel" (false) and "Confirm" (true); closing it any other way counts as false.
    static QCoro::Task<bool> confirm(QWidget* parent, const QString& title, const QString& message);
    /// The same with the buttons' own words: `cancelText` answers false, `confirmText` true.
    static QCoro::Task<bool> confirm(QWidget* parent, const QString& title, const QString& message,
                                     const QString& cancelText, const QString& confirmText, Sign sign = Sign::None);

private:
    QLabel* m_title;
    QLabel* m_message;
    Sign m_sign;
};
