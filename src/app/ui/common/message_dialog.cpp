/*
 * Builds a modal dialog whose bold, enlarged title and wrapping message sit in one vertical
 * layout, with an optional sign before the title. Buttons are not part of the constructor: the
 * static helpers append a button row under the message and then open the dialog. inform adds one
 * OK button and lets Qt delete the dialog when it closes. confirm adds two buttons and suspends
 * its coroutine until the dialog reports finished. Both helpers cast the dialog's layout to
 * QVBoxLayout, so they depend on the constructor having installed exactly that layout.
 */
#include "ui/common/message_dialog.h"

#include "ui/app_theme.h"
#include "ui/common/wrap_label.h"
#include "ui/nav_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <qcorosignal.h>

MessageDialog::MessageDialog(QWidget* parent, const QString& title, const QString& message, Sign sign)
    : QDialog(parent)
    , m_sign(sign)
{
    setObjectName(QStringLiteral("messageDialog"));
    setWindowTitle(title);
    setModal(true);
    setMinimumWidth(320);
    auto* layout = new QVBoxLayout(this);
    m_title = new QLabel(title, this);
    m_title->setObjectName(QStringLiteral("dialogTitle"));
    QFont f = m_title->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.25);
    m_title->setFont(f);
    // Wraps inside a word too long for a line too (a user name of any length), so the whole message shows.
    auto* text = new WrapLabel(message, 0, this);
    // Each newline in the message starts its own paragraph; the 0 passed as the line limit above
    // means the label shows as many lines as the message needs.
    text->setKeepsLineBreaks(true);
    m_message = text;
    m_message->setObjectName(QStringLiteral("dialogMessage"));
    // With a sign, the title moves into a horizontal head row: the 28 px mark is centred
    // vertically beside it, and the title's stretch of 1 gives it all the remaining width.
    if (sign == Sign::None) {
        layout->addWidget(m_title);
    } else {
        auto* head = new QHBoxLayout;
        auto* mark = new QLabel(this);
        mark->setObjectName(QStringLiteral("dialogSign"));
        const bool warning = sign == Sign::Warning;
        // The mark is only a pixmap, so its accessible name is what carries the sign's meaning to
        // assistive tools.
        mark->setAccessibleName(warning ? QStringLiteral("Warning") : QStringLiteral("Information"));
        mark->setPixmap(NavIcons::icon(warning ? QStringLiteral("alert") : QStringLiteral("info"),
                                       warning ? AppTheme::pendingText() : AppTheme::infoText())
                            .pixmap(28, 28));
        head->addWidget(mark, 0, Qt::AlignVCenter);
        head->addWidget(m_title, 1);
        layout->addLayout(head);
    }
    // The message is added last here, so the rows that inform and confirm add always land below
    // it.
    layout->addWidget(m_message);
}

QString MessageDialog::title() const
{
    return m_title->text();
}

QString MessageDialog::message() const
{
    return m_message->text();
}

MessageDialog* MessageDialog::inform(QWidget* parent, const QString& title, const QString& message)
{
    auto* dialog = new MessageDialog(parent, title, message);
    // The returned pointer stays valid only until the dialog closes.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* row = new QHBoxLayout;
    row->addStretch();
    auto* ok = new QPushButton(QStringLiteral("OK"), dialog);
    ok->setObjectName(QStringLiteral("dialogOkButton"));
    // As the default button, OK is pressed by Enter.
    ok->setDefault(true);
    row->addWidget(ok);
    static_cast<QVBoxLayout*>(dialog->layout())->addLayout(row);
    connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    // open() shows the dialog and returns at once, with no nested event loop, so the caller keeps
    // running.
    dialog->open();
    return dialog;
}

QCoro::Task<bool> MessageDialog::confirm(QWidget* parent, const QString& title, const QString& message)
{
    return confirm(parent, title, message, QStringLiteral("Cancel"), QStringLiteral("Confirm"), Sign::None);
}

QCoro::Task<bool> MessageDialog::confirm(QWidget* parent, const QString& title, const QString& message,
                                         const QString& cancelText, const QString& confirmText, Sign sign)
{
    // No delete-on-close is set here. The QPointer becomes null if the parent deletes the dialog
    // while the coroutine waits, and the check below then skips the deletion.
    QPointer<MessageDialog> dialog(new MessageDialog(parent, title, message, sign));
    auto* row = new QHBoxLayout;
    row->addStretch();
    auto* cancel = new QPushButton(cancelText, dialog);
    cancel->setObjectName(QStringLiteral("dialogCancelButton"));
    auto* confirmButton = new QPushButton(confirmText, dialog);
    confirmButton->setObjectName(QStringLiteral("dialogConfirmButton"));
    row->addWidget(cancel);
    row->addWidget(confirmButton);
    static_cast<QVBoxLayout*>(dialog->layout())->addLayout(row);
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(confirmButton, &QPushButton::clicked, dialog, &QDialog::accept);
    dialog->open();
    // finished carries the result code. Escape or closing the window rejects the dialog, so every
    // way out except the confirm button gives false.
    const int result = co_await qCoro(dialog.data(), &QDialog::finished);
    const bool confirmed = result == QDialog::Accepted;
    if (dialog)
        dialog->deleteLater();
    co_return confirmed;
}
