/*
 * Lays out the Help & Support card: product image, name and tagline, then three tappable rows that
 * open a web-mail help request, run an update check and open the video tutorial. Every outside
 * address goes through m_links, which is the given opener or the page's own system opener. The
 * update check goes through the given checker or a no-information one. checkUpdate is a coroutine
 * guarded by m_checking, and refreshUpdateRow turns that flag into the row's trailing chevron or
 * busy indicator. Both dialogs are built on demand, delete themselves when closed and open without
 * blocking.
 */
#include "views/settings/about_view.h"

#include "backend/failure_text.h"
#include "backend_config.h"
#include "platform/external_links.h"
#include "printing/print_error.h"
#include "services/about_update_check.h"
#include "ui/app_theme.h"
#include "ui/common/busy_indicator.h"
#include "ui/common/snack_bar.h"
#include "ui/nav_icons.h"
#include "ui/product_logo.h"

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <stdexcept>

namespace {

// Subject of the help mail; helpMailAddress percent-encodes it before putting it after the compose
// address.
const QString helpSubject = QStringLiteral("Corvanta Tavo Help & Support");

// The label lets mouse events through, so a press on a row's text or symbol reaches the button
// underneath; role, when given, becomes its theme role.
QLabel* label(const QString& text, const QString& objectName, const char* role = nullptr)
{
    auto* l = new QLabel(text);
    l->setObjectName(objectName);
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (role)
        AppTheme::setRole(l, role);
    return l;
}

// A tappable row: symbol, title and second line, and something at its end.
QPushButton* row(const QString& objectName, const QString& icon, const QString& title, const QString& subtitle,
                 QWidget* trail)
{
    // The button itself holds the layout, so the whole row is one click target; its children are
    // named after the row's object name plus Symbol, Title or Subtitle.
    auto* button = new QPushButton;
    button->setObjectName(objectName);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(60);
    auto* layout = new QHBoxLayout(button);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->setSpacing(12);
    auto* symbol = label(QString(), objectName + QStringLiteral("Symbol"));
    // The symbol is drawn from the named nav icon in a fixed colour, at 26 pixels inside a
    // 28-pixel label.
    symbol->setPixmap(NavIcons::icon(icon, QColor(0x1f, 0xa8, 0x93)).pixmap(26, 26));
    symbol->setFixedSize(28, 28);
    layout->addWidget(symbol);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(label(title, objectName + QStringLiteral("Title"), AppTheme::Role::strong));
    auto* second = label(subtitle, objectName + QStringLiteral("Subtitle"), AppTheme::Role::mutedText);
    second->setWordWrap(true);
    texts->addWidget(second);
    // Stretch 1 gives the texts all spare width, which pushes the trail to the row's far end.
    layout->addLayout(texts, 1);
    // trail may be null, as for the help row, which then ends with its texts.
    if (trail)
        layout->addWidget(trail);
    return button;
}

} // namespace

// Null arguments fall back: the checker to AboutUpdateCheck::none() and the opener to the member
// m_systemLinks, so m_links is never null afterwards.
AboutView::AboutView(AboutUpdateCheck* updateCheck, SystemOpener* links, QWidget* parent)
    : QWidget(parent)
    , m_updateCheck(updateCheck ? updateCheck : &AboutUpdateCheck::none())
    , m_links(links ? links : &m_systemLinks)
{
    setObjectName(QStringLiteral("aboutView"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 44, 24, 24);
    // This stretch and the one added at the end centre the card vertically.
    outer->addStretch();

    auto* card = new QFrame(this);
    card->setObjectName(QStringLiteral("aboutCard"));
    card->setMaximumWidth(cardMaxWidth);
    AppTheme::setRole(card, AppTheme::Role::raisedCard);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(24, 24, 24, 24);

    auto* image = label(QString(), QStringLiteral("aboutProductImage"));
    image->setPixmap(ProductLogo::pixmap(100, devicePixelRatioF()));
    image->setFixedSize(100, 100);
    layout->addWidget(image, 0, Qt::AlignHCenter);
    layout->addWidget(
        label(QStringLiteral("Corvanta Tavo"), QStringLiteral("aboutProductName"), AppTheme::Role::heroTitle), 0,
        Qt::AlignHCenter);
    auto* tagline
        = label(QStringLiteral("Corvanta Quendra is now Corvanta Tavo!!\nAll-in-One Business Management Software"),
                QStringLiteral("aboutTagline"));
    tagline->setAlignment(Qt::AlignCenter);
    tagline->setWordWrap(true);
    layout->addWidget(tagline);

    // The help row's second line shows the support mail address and has no trail.
    QPushButton* help = row(QStringLiteral("aboutHelpRow"), QStringLiteral("mail"), QStringLiteral("Help & Support"),
                            ExternalLinks::supportEmail(), nullptr);
    connect(help, &QPushButton::clicked, this, [this] { openHelpDialog(); });
    layout->addWidget(help);
    auto* divider = new QFrame(card);
    divider->setFrameShape(QFrame::HLine);
    layout->addWidget(divider);

    // The update row's trail has two pages, and their order matters to refreshUpdateRow: page 0 is
    // the chevron and page 1 the busy indicator.
    m_updateTrail = new QStackedWidget;
    m_updateTrail->setObjectName(QStringLiteral("aboutUpdateTrail"));
    // The trail ignores the mouse so presses on it reach the update row's button.
    m_updateTrail->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* chevron = label(QString(), QStringLiteral("aboutUpdateChevron"));
    chevron->setAlignment(Qt::AlignCenter);
    chevron->setPixmap(NavIcons::icon(QStringLiteral("chevronRight"), QColor(0x66, 0x78, 0x84)).pixmap(20, 20));
    m_updateTrail->addWidget(chevron);
    auto* busy = new BusyIndicator;
    busy->setObjectName(QStringLiteral("aboutUpdateBusy"));
    m_updateTrail->addWidget(busy);
    m_updateTrail->setFixedSize(36, 36);
    QPushButton* update
        = row(QStringLiteral("aboutUpdateRow"), QStringLiteral("refresh"), QStringLiteral("Check for Update"),
              QStringLiteral("Check latest app version"), m_updateTrail);
    // The click starts checkUpdate without awaiting its task; taps during a running check return
    // at once through its m_checking guard.
    connect(update, &QPushButton::clicked, this, [this] { checkUpdate(); });
    layout->addWidget(update);

    auto* tutorial = new QPushButton(card);
    tutorial->setObjectName(QStringLiteral("aboutTutorialBox"));
    tutorial->setCursor(Qt::PointingHandCursor);
    tutorial->setText(QStringLiteral("Watch Video Tutorial on YouTube"));
    tutorial->setIcon(NavIcons::icon(QStringLiteral("play"), QColor(0xd3, 0x2f, 0x2f)));
    tutorial->setIconSize(QSize(22, 22));
    AppTheme::setRole(tutorial, AppTheme::Role::redOutlineButton);
    connect(tutorial, &QPushButton::clicked, this, [this] { openYoutube(); });
    layout->addWidget(tutorial);

    // As wide as the page allows, up to the card's width.
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* centre = new QHBoxLayout;
    centre->addStretch(1);
    // Stretch factors 1, 100 and 1 let the card take nearly all the width up to cardMaxWidth, and
    // the side stretches take the rest.
    centre->addWidget(card, 100);
    centre->addStretch(1);
    outer->addLayout(centre);
    outer->addStretch();
    // Shows the chevron at start, since m_checking is still false.
    refreshUpdateRow();
}

AboutView::~AboutView() = default;

void AboutView::refreshUpdateRow()
{
    m_updateTrail->setCurrentIndex(m_checking ? 1 : 0);
}

// Joins the compose address, the encoded subject, "&body=" and the encoded problem, so the compose
// address must end where a subject value starts. Percent-encoding keeps a typed "&" or "=" from
// breaking the query; for example, "a b" becomes "a%20b".
QString AboutView::helpMailAddress(const QString& problem)
{
    return ExternalLinks::webMailComposeAddress() + QString::fromLatin1(QUrl::toPercentEncoding(helpSubject))
        + QStringLiteral("&body=") + QString::fromLatin1(QUrl::toPercentEncoding(problem));
}

// Returns at once while a check is running, so only one session is open at a time.
QCoro::Task<> AboutView::checkUpdate()
{
    if (m_checking)
        co_return;
    m_checking = true;
    refreshUpdateRow();
    // self turns null if the page is deleted while the coroutine is suspended; each check of self
    // after the await or catch leaves without touching members.
    QPointer<AboutView> self(this);
    try {
        // One session per tap: the forced-update page's retry asks the same service again.
        const AboutUpdateCheck::Check check = m_updateCheck->newSession();
        const AboutUpdateCheck::Result result = co_await check();
        if (!self)
            co_return;
        // A blocked result hands over to the checker's forced-update page along with the check,
        // for its retry. An optional update shows the update dialog. Anything else shows a success
        // snack bar.
        if (result.blocked)
            m_updateCheck->showForcedUpdate(this, result, check);
        else if (result.optionalUpdate)
            showUpdateDialog(result.title, result.message, result.updateUrl);
        else
            SnackBar::show(this, QStringLiteral("You are already using the latest version."), SnackBar::Kind::Success,
                           4000);
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        // Any std::exception from starting the session or awaiting it ends in an error snack bar
        // with the text from FailureText::of.
        SnackBar::show(this, QStringLiteral("Update check failed: ") + FailureText::of(e), SnackBar::Kind::Error, 4000);
    }
    // Reached after a result or a caught error. It clears the guard, brings back the chevron and
    // emits updateCheckSettled, even while a dialog or the forced-update page is still shown.
    if (!self)
        co_return;
    m_checking = false;
    refreshUpdateRow();
    emit updateCheckSettled();
}

void AboutView::showUpdateDialog(const QString& title, const QString& message, const QString& updateUrl)
{
    auto* dialog = new QDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("updateDialog"));
    // An empty title or message falls back to a default text; the shown title serves as both the
    // window title and the heading.
    const QString shownTitle = title.isEmpty() ? QStringLiteral("Update Available") : title;
    dialog->setWindowTitle(shownTitle);
    auto* layout = new QVBoxLayout(dialog);
    auto* titleLabel = new QLabel(shownTitle, dialog);
    titleLabel->setObjectName(QStringLiteral("updateDialogTitle"));
    AppTheme::setRole(titleLabel, AppTheme::Role::sectionTitle);
    auto* messageLabel = new QLabel(
        message.isEmpty() ? QStringLiteral("A new version is available. Please update your app.") : message, dialog);
    messageLabel->setObjectName(QStringLiteral("updateDialogMessage"));
    messageLabel->setWordWrap(true);
    auto* buttons = new QHBoxLayout;
    auto* later = new QPushButton(QStringLiteral("Later"), dialog);
    later->setObjectName(QStringLiteral("updateLaterButton"));
    auto* now = new QPushButton(QStringLiteral("Update"), dialog);
    now->setObjectName(QStringLiteral("updateNowButton"));
    connect(later, &QPushButton::clicked, dialog, &QDialog::reject);
    // The URL text is captured by value. Update opens it only when ExternalLinks::canOpen accepts
    // it, and the dialog stays open either way.
    connect(now, &QPushButton::clicked, dialog, [this, updateUrl] {
        const QUrl url(updateUrl);
        if (ExternalLinks::canOpen(url))
            ExternalLinks::open(*m_links, url);
    });
    buttons->addStretch();
    buttons->addWidget(later);
    buttons->addWidget(now);
    layout->addWidget(titleLabel);
    layout->addWidget(messageLabel);
    layout->addLayout(buttons);
    // open() shows the dialog window-modal and returns at once; WA_DeleteOnClose frees it after it
    // closes.
    dialog->open();
}

void AboutView::openHelpDialog()
{
    auto* dialog = new QDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("helpRequestDialog"));
    dialog->setWindowTitle(QStringLiteral("Write your problem"));
    auto* layout = new QVBoxLayout(dialog);
    auto* title = new QLabel(QStringLiteral("Write your problem"), dialog);
    title->setObjectName(QStringLiteral("helpRequestTitle"));
    AppTheme::setRole(title, AppTheme::Role::sectionTitle);
    auto* text = new QPlainTextEdit(dialog);
    text->setObjectName(QStringLiteral("helpProblemText"));
    text->setPlaceholderText(QStringLiteral("Describe your problem here..."));
    // Six lines of text, plus both frame edges and 8 pixels; for example, 16-pixel line spacing
    // and a 1-pixel frame give 96 + 2 + 8 = 106 pixels.
    text->setFixedHeight(text->fontMetrics().lineSpacing() * 6 + 2 * text->frameWidth() + 8);
    text->setMinimumWidth(360);
    auto* buttons = new QHBoxLayout;
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), dialog);
    cancel->setObjectName(QStringLiteral("helpCancelButton"));
    auto* send = new QPushButton(QStringLiteral("Send"), dialog);
    send->setObjectName(QStringLiteral("helpSendButton"));
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    // Send trims the typed text and does nothing when it is blank. Otherwise it opens the web-mail
    // address for it and leaves the dialog open. The dialog owns the text editor, and the
    // connection's context is the dialog, so the editor outlives the connection.
    connect(send, &QPushButton::clicked, dialog, [this, text] {
        const QString problem = text->toPlainText().trimmed();
        if (problem.isEmpty())
            return;
        ExternalLinks::open(*m_links, QUrl(helpMailAddress(problem)));
    });
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(send);
    layout->addWidget(title);
    layout->addWidget(text);
    layout->addLayout(buttons);
    dialog->open();
}

// Opens the tutorial video address through the same opener as the other links.
void AboutView::openYoutube()
{
    ExternalLinks::open(*m_links, QUrl(ExternalLinks::tutorialVideoAddress()));
}
