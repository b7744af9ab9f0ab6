/*
 * Builds the blocking update page: the backend's title and message, or fixed defaults, in a
 * centred card inside a vertical scroll area, with Update Now and Retry buttons. Update Now asks
 * UpdateMethodDialog for a method. It then either opens the download page in the browser through a
 * short-lived service, or pushes a forced AppInAppUpdatePage over a new service that has only the
 * store and the opener. Retry hands the page to the caller's action.
 */
#include "app_update/pages/app_force_update_page.h"

#include "app_update/app_update_service.h"
#include "app_update/pages/app_in_app_update_page.h"
#include "app_update/pages/update_method_dialog.h"
#include "ui/app_theme.h"
#include "ui/common/wrap_label.h"
#include "ui/navigator.h"
#include "ui/snack_message.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

AppForceUpdatePage::AppForceUpdatePage(const QString& title, const QString& message, const QString& updateUrl,
                                       RetryAction retry, Preferences* prefs, SystemOpener* opener, QWidget* parent)
    : QWidget(parent)
    , m_title(title)
    , m_message(message)
    , m_updateUrl(updateUrl)
    , m_retry(std::move(retry))
    , m_prefs(prefs)
    , m_opener(opener)
{
    setObjectName(QStringLiteral("appForceUpdatePage"));
    // The title and message come from the backend and may be of any length: the card scrolls (the wheel too)
    // instead of being cut at the window's edge.
    auto* pageLayout = new QVBoxLayout(this);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("forceUpdateScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, and the horizontal bar is off, so the card only
    // scrolls vertically and long text wraps.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    pageLayout->addWidget(scroll);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("forceUpdateContent"));
    content->setAutoFillBackground(false);
    scroll->setWidget(content);
    auto* outer = new QVBoxLayout(content);
    // The stretches above and below centre the card vertically while the content is shorter than
    // the viewport.
    outer->addStretch(1);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* card = new QFrame(content);
    card->setObjectName(QStringLiteral("pageCard"));
    card->setMaximumWidth(430);
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(28, 28, 28, 28);
    layout->setSpacing(14);

    // Wraps inside a word too long for a line as well, so no part of it is cut off.
    auto* titleLabel = new WrapLabel(title.isEmpty() ? QStringLiteral("Update Required") : title, 0, card);
    titleLabel->setObjectName(QStringLiteral("forceUpdateTitle"));
    titleLabel->setAlignment(Qt::AlignCenter);
    AppTheme::setRole(titleLabel, AppTheme::Role::heroTitle);
    layout->addWidget(titleLabel);
    // An empty backend message falls back to a fixed sentence, as the title does.
    auto* messageLabel
        = new QLabel(message.isEmpty() ? QStringLiteral("You must update the app to continue.") : message, card);
    messageLabel->setObjectName(QStringLiteral("forceUpdateMessage"));
    messageLabel->setAlignment(Qt::AlignCenter);
    messageLabel->setWordWrap(true);
    layout->addWidget(messageLabel);

    auto* updateNow = new QPushButton(QStringLiteral("Update Now"), card);
    updateNow->setObjectName(QStringLiteral("updateNowButton"));
    updateNow->setProperty("primary", true);
    layout->addWidget(updateNow);
    auto* retryButton = new QPushButton(QStringLiteral("Retry"), card);
    retryButton->setObjectName(QStringLiteral("forceUpdateRetryButton"));
    layout->addWidget(retryButton);
    connect(updateNow, &QPushButton::clicked, this, [this] { showUpdateMethodDialog(); });
    connect(retryButton, &QPushButton::clicked, this, [this] {
        // A page built without a retry action still shows the button, but a click does nothing.
        // The action is given this page.
        if (m_retry)
            m_retry(this);
    });

    // Weight 100 against the two stretches of 1 lets the card take nearly all the width, up to its
    // 430 maximum, with the rest split evenly so the card stays centred.
    row->addWidget(card, 100);
    row->addStretch(1);
    outer->addLayout(row);
    outer->addStretch(1);
}

QCoro::Task<> AppForceUpdatePage::showUpdateMethodDialog()
{
    // The page may be destroyed while the dialog waits; the guarded pointer tells whether anything
    // may still be touched after the answer.
    QPointer<AppForceUpdatePage> self(this);
    const UpdateMethodDialog::Choice choice = co_await UpdateMethodDialog::ask(this);
    if (!self)
        co_return;
    if (choice == UpdateMethodDialog::Choice::Manual) {
        // Opening the browser needs neither backend nor store. The service uses the given opener,
        // or the system's own when that is null.
        AppUpdateService service(nullptr, nullptr, m_opener);
        try {
            service.openUpdateInBrowser(m_updateUrl);
        } catch (...) {
            SnackMessage::show(this,
                               QStringLiteral("Could not open browser\n")
                                   + AppUpdateService::errorText(std::current_exception()));
        }
    } else if (choice == UpdateMethodDialog::Choice::InApp) {
        AppUpdateResult result;
        result.title = m_title;
        result.message = m_message;
        result.updateUrl = m_updateUrl;
        // mustUpdate set and canUse cleared describe the same forced state as this page. The true
        // argument below hides every way back on the update page.
        result.mustUpdate = true;
        result.canUse = false;
        // The download needs no backend: only the store its record goes to.
        auto* page = new AppInAppUpdatePage(new AppUpdateService(nullptr, m_prefs, m_opener), result, true);
        // With no navigator the page is deleted at once, and with it the unparented service it
        // took over.
        if (Navigator* navigator = Navigator::root())
            navigator->push(page);
        else
            delete page;
    }
}
