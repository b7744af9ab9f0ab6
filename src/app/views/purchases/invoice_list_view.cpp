/*
 * Reads purchase invoice rows through the Reader it is given and shows them in a CardListArea as a
 * busy spinner, a message, or one card per row. loadInvoices records whether it is loading, its
 * error text and its rows, then calls showState to redraw from them. Every outcome ends with
 * listSettled. Each card keeps its row index and opens showInvoiceDialog for that row.
 * LatestRequest tokens and a QPointer keep a load that was superseded, or that finished after the
 * view was deleted, from writing its result. goBack either leaves the Navigator or hands the back
 * press to the owner through backRequested.
 */
#include "views/purchases/invoice_list_view.h"

#include "backend/failure_text.h"
#include "backend/supabase_client.h"
#include "purchases/invoice_lists.h"
#include "ui/app_theme.h"
#include "ui/navigator.h"
#include "views/widgets/card_list_area.h"

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace {

/// A card that opens its invoice when tapped.
class InvoiceCard : public QFrame
{
public:
    // A tap counts only as a left-button release inside the card. Releasing after dragging off the
    // card does nothing, as with a button.
    InvoiceCard(std::function<void()> onTap)
        : m_onTap(std::move(onTap))
    {
        setObjectName(QStringLiteral("invoiceCard"));
        setCursor(Qt::PointingHandCursor);
        AppTheme::setRole(this, AppTheme::Role::tapCard);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_onTap();
        // The base handler still runs, so the release reaches QFrame whether or not it counted as
        // a tap.
        QFrame::mouseReleaseEvent(event);
    }

private:
    std::function<void()> m_onTap;
};

// Plain text format makes row values show literally even if they contain markup. The role is
// applied only when one is given.
QLabel* label(const QString& text, const QString& objectName, const char* role = nullptr)
{
    auto* l = new QLabel(text);
    l->setObjectName(objectName);
    l->setTextFormat(Qt::PlainText);
    if (role)
        AppTheme::setRole(l, role);
    return l;
}

// An empty value gives way to the list's fallback. An empty fallback, such as an empty cardNoDate,
// leaves the line empty.
QString orFallback(const QString& text, const QString& fallback)
{
    return text.isEmpty() ? fallback : text;
}

} // namespace

InvoiceListView::InvoiceListView(const QString& objectName, Texts texts, Reader reader, backend::SupabaseClient* client,
                                 QWidget* parent)
    : QWidget(parent)
    , m_texts(std::move(texts))
    , m_reader(std::move(reader))
    , m_client(client)
{
    // buildLayout must run first: it creates m_refresh and m_body, which showState uses straight
    // away.
    setObjectName(objectName);
    buildLayout();
    showState();
    // The first load starts at once. The returned task is not awaited, so the constructor returns
    // at the read's first suspension.
    loadInvoices();
}

backend::SupabaseClient* InvoiceListView::client() const
{
    return m_client;
}

QCoro::Task<> InvoiceListView::loadInvoices()
{
    // Each load takes a new token. After awaiting, only the load that m_load still reports as
    // latest may write rows or error.
    const quint64 load = m_load.start();
    m_loading = true;
    m_error.clear();
    showState();
    // The view can be deleted while the read is pending, so self is checked before any member is
    // touched after resuming.
    QPointer<InvoiceListView> self(this);
    try {
        backend::SupabaseClient* c = client();
        // With no client, or a client with no current user, no read is made and the list shows
        // "User not logged in." with no rows.
        const QString uid = c ? c->auth().currentUserId() : QString();
        if (uid.isEmpty()) {
            m_error = QStringLiteral("User not logged in.");
            m_rows.clear();
        } else {
            QList<QVariantMap> got = co_await m_reader(*c, uid);
            // A stale or orphaned result is dropped without changing state. The newer load is left
            // to clear m_loading and settle the list.
            if (!self || !m_load.isLatest(load))
                co_return;
            m_rows = std::move(got);
        }
    } catch (const std::exception& e) {
        // A failure can also arrive after the view is gone or superseded, so it passes the same
        // check before it is shown.
        if (!self || !m_load.isLatest(load))
            co_return;
        // The message is the list's own prefix followed by the failure's text from FailureText.
        m_error = m_texts.errorPrefix + FailureText::of(e);
        m_rows.clear();
    }
    // The loading flag is cleared before showState, so the result replaces the busy state and
    // Refresh is enabled again; listSettled follows once it is shown.
    m_loading = false;
    showState();
    emit listSettled();
}

QDialog* InvoiceListView::showInvoiceDialog(int row)
{
    // A row index outside the current rows gives no dialog and returns nullptr.
    if (row < 0 || row >= m_rows.size())
        return nullptr;
    const QVariantMap& invoice = m_rows.at(row);
    const auto t = [&](const char* column) { return InvoiceLists::text(invoice.value(QLatin1String(column))); };

    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("invoiceDialog"));
    // The dialog deletes itself when closed, so the returned pointer is only good while it is
    // open.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(orFallback(t("inv_id"), m_texts.dialogNoId));
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(label(orFallback(t("inv_id"), m_texts.dialogNoId), QStringLiteral("invoiceDialogTitle"),
                            AppTheme::Role::screenTitle));
    layout->addWidget(label(t("date"), QStringLiteral("invoiceDialogDate"), AppTheme::Role::mutedText));
    // The supplier line appears only when these texts ask for it and the row has a non-empty
    // supplier.
    if (m_texts.dialogCompany && !t("cname").isEmpty())
        layout->addWidget(label(t("cname"), QStringLiteral("invoiceDialogCompany")));
    // Long names wrap rather than widen the dialog past the window.
    for (QLabel* l : dialog->findChildren<QLabel*>())
        l->setWordWrap(true);
    auto* text = new QPlainTextEdit(orFallback(t("item_name"), m_texts.dialogNoText));
    text->setObjectName(QStringLiteral("invoiceDialogText"));
    text->setReadOnly(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Each line of the item text stays on one line and scrolls sideways. With the monospace font
    // below, this keeps any column alignment in the text.
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The text's full width where the window has room for it, else as much as leaves the dialog inside the window.
    const QMargins margins = layout->contentsMargins();
    // Example with a window margin of 8 and layout margins of 11 each: a 400 px window gives
    // 400-16-22 = 362, inside the clamp; a 1000 px window is capped at 500; a 150 px window gives
    // 112, raised to the 120 minimum.
    const int room = window()->width() - 2 * kDialogWindowMargin - margins.left() - margins.right();
    text->setFixedWidth(std::clamp(room, 120, kDialogTextWidth));
    text->setMinimumHeight(240);
    QFont mono = text->font();
    // The style hint and the generic family name both push font matching toward a fixed-width
    // face.
    mono.setStyleHint(QFont::Monospace);
    mono.setFamily(QStringLiteral("monospace"));
    text->setFont(mono);
    layout->addWidget(text, 1);
    auto* close = new QPushButton(QStringLiteral("Close"));
    close->setObjectName(QStringLiteral("invoiceDialogClose"));
    // Close accepts the dialog, which closes it and, through WA_DeleteOnClose, deletes it.
    connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    layout->addWidget(close, 0, Qt::AlignRight);
    // open() shows the dialog window-modal and returns at once, so the caller gets the dialog
    // while it is still showing.
    dialog->open();
    return dialog;
}

void InvoiceListView::goBack()
{
    Navigator* navigator = Navigator::root();
    // A list pushed onto the root navigator removes itself; any other host learns of the press
    // through backRequested.
    if (navigator && navigator->contains(this)) {
        navigator->remove(this);
        return;
    }
    emit backRequested();
}

// --- state ---------------------------------------------------------------------------------------

void InvoiceListView::showState()
{
    // Refresh is disabled for the whole load, so the button cannot start a second load over a
    // running one.
    m_refresh->setEnabled(!m_loading);
    if (m_loading) {
        m_body->showBusy();
        return;
    }
    // An error wins over an empty list. Only an error gets the alert role; the empty text is shown
    // plainly.
    if (!m_error.isEmpty() || m_rows.isEmpty()) {
        m_body->showMessage(m_error.isEmpty() ? m_texts.emptyText : m_error,
                            m_error.isEmpty() ? nullptr : AppTheme::Role::alertText);
        return;
    }
    // Cards are rebuilt from scratch on each settle, so the row index each card holds matches the
    // current rows.
    m_body->clearCards();
    for (int i = 0; i < m_rows.size(); ++i)
        m_body->appendCard(buildInvoiceCard(i));
    m_body->showCards();
}

QWidget* InvoiceListView::buildInvoiceCard(int row)
{
    const QVariantMap& invoice = m_rows.at(row);
    const auto t = [&](const char* column) { return InvoiceLists::text(invoice.value(QLatin1String(column))); };
    // The tap opens the dialog by index, not with a copy of the row, so it shows whatever is at
    // that index when tapped.
    auto* card = new InvoiceCard([this, row] { showInvoiceDialog(row); });
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(2);
    layout->addWidget(
        label(orFallback(t("date"), m_texts.cardNoDate), QStringLiteral("invoiceCardDate"), AppTheme::Role::quietText));
    layout->addWidget(label(orFallback(t("inv_id"), m_texts.cardNoId), QStringLiteral("invoiceCardId"),
                            AppTheme::Role::strongInfoText));
    const QString company = t("cname");
    // Always adds the supplier label even when it is empty, WhenNotEmpty adds it only with text,
    // and Never skips it.
    if (m_texts.cardCompany == Texts::CompanyLine::Always
        || (m_texts.cardCompany == Texts::CompanyLine::WhenNotEmpty && !company.isEmpty()))
        layout->addWidget(label(company, QStringLiteral("invoiceCardCompany")));
    return card;
}

// --- layout --------------------------------------------------------------------------------------

void InvoiceListView::buildLayout()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(12, 12, 12, 12);
    outer->setSpacing(10);
    // Only lists given a titleBar text get the bar and its back arrow.
    if (!m_texts.titleBar.isEmpty())
        outer->addWidget(buildTitleBar());
    outer->addWidget(buildBody(), 1);
    m_refresh = new QPushButton(style()->standardIcon(QStyle::SP_BrowserReload), QStringLiteral("Refresh"));
    m_refresh->setObjectName(QStringLiteral("invoiceRefreshButton"));
    m_refresh->setMinimumHeight(40);
    // The load task is started and not awaited; its outcome arrives through showState and
    // listSettled.
    connect(m_refresh, &QPushButton::clicked, this, [this] { loadInvoices(); });
    outer->addWidget(m_refresh);
}

QWidget* InvoiceListView::buildTitleBar()
{
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("invoiceTitleBar"));
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* back = new QToolButton;
    back->setObjectName(QStringLiteral("invoiceBackButton"));
    back->setIcon(style()->standardIcon(QStyle::SP_ArrowBack));
    back->setIconSize(QSize(24, 24));
    back->setFixedSize(40, 40);
    back->setAutoRaise(true);
    back->setToolTip(QStringLiteral("Back"));
    connect(back, &QToolButton::clicked, this, &InvoiceListView::goBack);
    layout->addWidget(back);
    auto* title = label(m_texts.titleBar, QStringLiteral("invoiceTitle"), AppTheme::Role::pageHeading);
    // An Ignored horizontal policy lets a long title be cut off instead of widening the whole
    // page.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(title, 1);
    return bar;
}

QWidget* InvoiceListView::buildBody()
{
    m_body = new CardListArea({ QStringLiteral("invoiceBody"), QStringLiteral("invoiceBusy"),
                                QStringLiteral("invoiceList"), QStringLiteral("invoiceMessageScroll"),
                                QStringLiteral("invoiceMessage") });
    // A pull-down during a load is ignored, just as the disabled Refresh button is.
    connect(m_body, &CardListArea::refreshRequested, this, [this] {
        if (!m_loading)
            loadInvoices();
    });
    return m_body;
}
