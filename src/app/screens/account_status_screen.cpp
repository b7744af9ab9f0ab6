#include "screens/account_status_screen.h"

#include "ui/centered_message.h"

#include <QLabel>

namespace {

QString messageFor(const QString& status)
{
    return QStringLiteral("Access to this account is restricted (status: %1).")
        .arg(status.isEmpty() ? QStringLiteral("unknown") : status);
}

} // namespace

AccountStatusScreen::AccountStatusScreen(const QString& status, QWidget* parent)
    : QWidget(parent)
    , m_status(status)
{
    setObjectName(QStringLiteral("accountStatusScreen"));
    m_message = CenteredMessage::build(this, QStringLiteral("Account Status"), messageFor(status)).message;
}

void AccountStatusScreen::setStatus(const QString& status)
{
    m_status = status;
    m_message->setText(messageFor(status));
}
