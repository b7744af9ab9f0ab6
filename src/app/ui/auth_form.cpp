/*
 * Builds the shared parts of the sign-in and sign-up forms into the given vertical layout and
 * checks what was typed before sending. New widgets are parented to the layout's widget. Messages
 * go through the Inform callback, so the screen decides how they appear. addSubmitButton must run
 * before setBusy, which flips the stack it made between the submit button and the busy indicator.
 * Link clicks open web pages through SystemOpener and report a failure to open.
 */
#include "ui/auth_form.h"

#include "core/site_links.h"
#include "platform/system_opener.h"
#include "ui/app_theme.h"
#include "ui/common/busy_indicator.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

// Parented to the screen, so the form and the connections made with it as context go when the
// screen is deleted.
AuthForm::AuthForm(QWidget* screen, QVBoxLayout* form, Inform inform, DisabledLinks disabledLinks)
    : QObject(screen)
    , m_form(form)
    , m_inform(std::move(inform))
    , m_disabledLinks(disabledLinks)
{
}

QString AuthForm::buttonText(const QString& text)
{
    // Doubling each ampersand makes Qt show it literally: "Help & Support" becomes "Help &&
    // Support" and reads as given.
    return QString(text).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QLineEdit* AuthForm::addField(const QString& label, const QString& name, bool obscure)
{
    auto* field = new QLineEdit(m_form->parentWidget());
    field->setObjectName(name);
    field->setPlaceholderText(label);
    field->setFixedHeight(fieldHeight);
    if (obscure)
        field->setEchoMode(QLineEdit::Password);
    AppTheme::setRole(field, AppTheme::Role::authInput);
    m_form->addWidget(field);
    return field;
}

QPushButton* AuthForm::link(const QString& text, const QString& name) const
{
    // Not placed here: addLink puts it in the form's column, addPrivacyAndHelp in the privacy row.
    auto* button = new QPushButton(buttonText(text), m_form->parentWidget());
    button->setObjectName(name);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    // Greyed while a request runs, where the form says so; otherwise a link keeps its colour.
    button->setProperty("greyedWhenDisabled", m_disabledLinks == DisabledLinks::Greyed);
    AppTheme::setRole(button, AppTheme::Role::linkButton);
    return button;
}

QPushButton* AuthForm::addLink(const QString& text, const QString& name)
{
    QPushButton* button = link(text, name);
    m_form->addWidget(button, 0, Qt::AlignLeft);
    return button;
}

QPushButton* AuthForm::addSubmitButton(const QString& text, const QString& name, const QString& busyName)
{
    // Page 0 is the submit button and page 1 the busy indicator, the order setBusy relies on.
    m_buttonStack = new QStackedWidget(m_form->parentWidget());
    m_submit = new QPushButton(buttonText(text), m_buttonStack);
    m_submit->setObjectName(name);
    AppTheme::setRole(m_submit, AppTheme::Role::submitButton);
    m_buttonStack->addWidget(m_submit);
    auto* busy = new BusyIndicator(m_buttonStack);
    if (!busyName.isEmpty())
        busy->setObjectName(busyName);
    m_buttonStack->addWidget(busy);
    m_buttonStack->setFixedHeight(fieldHeight);
    m_form->addWidget(m_buttonStack);
    return m_submit;
}

QCheckBox* AuthForm::addPrivacyAndHelp()
{
    auto* privacyRow = new QHBoxLayout;
    auto* privacy = new QCheckBox(m_form->parentWidget());
    privacy->setObjectName(QStringLiteral("privacyCheckBox"));
    privacyRow->addWidget(privacy);
    QPushButton* privacyLink = link(QStringLiteral("Privacy Policy"), QStringLiteral("privacyLink"));
    privacyRow->addWidget(privacyLink);
    privacyRow->addStretch();
    m_form->addLayout(privacyRow);
    QPushButton* helpLink = addLink(QStringLiteral("Help & Support"), QStringLiteral("helpLink"));

    // The lambdas capture this; with this as the connection context they are disconnected when the
    // form is deleted.
    connect(privacyLink, &QPushButton::clicked, this,
            [this] { openPage(&SiteLinks::privacyPage, QStringLiteral("Could not open Privacy page")); });
    connect(helpLink, &QPushButton::clicked, this,
            [this] { openPage(&SiteLinks::helpPage, QStringLiteral("Could not open Help & Support page")); });
    return privacy;
}

void AuthForm::setBusy(bool busy)
{
    // Needs addSubmitButton to have run: both pointers are null before it.
    m_submit->setEnabled(!busy);
    m_buttonStack->setCurrentIndex(busy ? 1 : 0);
}

bool AuthForm::readyToSubmit(std::initializer_list<QString> values, bool privacyAccepted) const
{
    // The first empty value ends the check with one warning, so at most one message shows, and
    // fields are checked before the privacy box.
    for (const QString& value : values) {
        if (value.isEmpty()) {
            m_inform(QStringLiteral("Warning"), QStringLiteral("Please fill up all fields"));
            return false;
        }
    }
    if (!privacyAccepted) {
        m_inform(QStringLiteral("Warning"), QStringLiteral("Please accept Privacy policy"));
        return false;
    }
    return true;
}

void AuthForm::openPage(QUrl (*page)(), const QString& failure) const
{
    bool opened = false;
    try {
        // An exception from the opener counts as a failure to open, so the user gets the failure
        // message and nothing escapes the click handler.
        opened = SystemOpener().openUrl(page());
    } catch (...) {
    }
    if (!opened)
        m_inform(QStringLiteral("Error"), failure);
}
