/*
 * Lists the signed-in account's payment methods as rows in a scrolling card, and lets an active
 * owner add a method by name through a modal dialog. The constructor builds the layout and starts
 * loadPaymentMethods. Refresh runs the same fetchMethods. Both runs end by redrawing through
 * showMethods and emitting methodsLoaded. Add first checks the session's staff row in
 * addPaymentMethod, then opens either the name dialog or the owner-only alert. savePaymentMethod
 * sends the name and refreshes the list on success. Each coroutine holds a QPointer to the page
 * and stops if the page was destroyed during a wait. m_refreshing, m_checking and m_saving keep a
 * second click from starting an overlapping run.
 */
#include "views/settings/payment_method_view.h"

#include "backend/failure_text.h"
#include "backend/value_text.h"
#include "core/log_categories.h"
#include "services/staff_rules.h"
#include "services/user_manage_service.h"
#include "shared/payment_split_service.h"
#include "ui/app_theme.h"
#include "ui/busy_button.h"
#include "ui/common/busy_indicator.h"
#include "ui/common/snack_bar.h"
#include "ui/common/wrap_label.h"
#include "ui/nav_icons.h"
#include "utils/local_session.h"
#include "utils/screen_error.h"

#include <QDebug>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

const QColor kIconColor(0x08, 0xAF, 0xA0);

// Trimmed and lower-cased, so an answer status of " OK " still matches "ok".
QString statusOf(const QJsonObject& answer)
{
    return answer.value(QStringLiteral("status")).toString().trimmed().toLower();
}

// A missing "message" key reads as an empty string, so both a missing and an empty message give
// the fallback.
QString messageOr(const QJsonObject& answer, const QString& fallback)
{
    const QString message = answer.value(QStringLiteral("message")).toString();
    return message.isEmpty() ? fallback : message;
}

// One size sets both the pixmap and the fixed widget size, so the icon always fills a square label
// exactly.
QLabel* iconLabel(const QString& name, int size, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(NavIcons::icon(name, kIconColor).pixmap(size, size));
    label->setFixedSize(size, size);
    return label;
}

} // namespace

// m_loading starts true, so the busy indicator shows and the empty label stays hidden until the
// first load ends.
PaymentMethodView::PaymentMethodView(backend::SupabaseClient* client, Preferences& prefs, QWidget* parent)
    : QWidget(parent)
    , m_client(client)
    , m_prefs(prefs)
{
    setObjectName(QStringLiteral("paymentMethodView"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 8, 0, 0);

    auto* buttons = new QHBoxLayout;
    m_addButton = new BusyButton(QStringLiteral("Add Payment Method"), QStringLiteral("Checking..."), this);
    m_addButton->setObjectName(QStringLiteral("addPaymentMethodButton"));
    m_addButton->setIcon(NavIcons::icon(QStringLiteral("plus"), Qt::white));
    AppTheme::setRole(m_addButton, AppTheme::Role::actionButton);
    m_refreshButton = new BusyButton(QStringLiteral("Refresh"), QStringLiteral("Refreshing..."), this);
    m_refreshButton->setObjectName(QStringLiteral("refreshPaymentMethodsButton"));
    m_refreshButton->setIcon(NavIcons::icon(QStringLiteral("refresh"), kIconColor));
    AppTheme::setRole(m_refreshButton, AppTheme::Role::outlineButton);
    buttons->addWidget(m_addButton);
    buttons->addWidget(m_refreshButton);
    buttons->addStretch();
    outer->addLayout(buttons);

    auto* card = new QFrame(this);
    card->setObjectName(QStringLiteral("paymentMethodsCard"));
    AppTheme::setRole(card, AppTheme::Role::panelCard);
    auto* cardLayout = new QVBoxLayout(card);
    auto* head = new QHBoxLayout;
    head->addWidget(iconLabel(QStringLiteral("card"), 28, card), 0, Qt::AlignTop);
    auto* headText = new QVBoxLayout;
    auto* title = new QLabel(QStringLiteral("Payment Methods"), card);
    title->setObjectName(QStringLiteral("paymentMethodsTitle"));
    AppTheme::setRole(title, AppTheme::Role::panelTitle);
    auto* subtitle = new QLabel(QStringLiteral("Manage payment methods used for sales and transactions."), card);
    subtitle->setObjectName(QStringLiteral("paymentMethodsSubtitle"));
    subtitle->setWordWrap(true);
    AppTheme::setRole(subtitle, AppTheme::Role::secondaryText);
    headText->addWidget(title);
    headText->addWidget(subtitle);
    head->addLayout(headText, 1);
    cardLayout->addLayout(head);

    m_listBusy = new BusyIndicator(card);
    m_listBusy->setObjectName(QStringLiteral("paymentMethodsLoading"));
    cardLayout->addWidget(m_listBusy, 0, Qt::AlignHCenter);
    m_empty = new QLabel(QStringLiteral("No payment methods found."), card);
    m_empty->setObjectName(QStringLiteral("noPaymentMethodsLabel"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->hide();
    cardLayout->addWidget(m_empty);

    auto* scroll = new QScrollArea(card);
    scroll->setObjectName(QStringLiteral("paymentMethodsScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    AppTheme::setRole(scroll, AppTheme::Role::clear);
    scroll->viewport()->setAutoFillBackground(false);
    // The row holder has no parent here; setWidget on the scroll area takes it over.
    m_rows = new QWidget;
    m_rows->setObjectName(QStringLiteral("paymentMethodRows"));
    m_rows->setAutoFillBackground(false);
    AppTheme::setRole(m_rows, AppTheme::Role::clear);
    m_rowsLayout = new QVBoxLayout(m_rows);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    // This stretch is always the last item of the rows layout: showMethods removes every item
    // before it and inserts rows above it, which keeps the rows packed at the top.
    m_rowsLayout->addStretch();
    scroll->setWidget(m_rows);
    cardLayout->addWidget(scroll, 1);
    outer->addWidget(card, 1);

    connect(m_addButton, &QPushButton::clicked, this, [this] { addPaymentMethod(); });
    connect(m_refreshButton, &QPushButton::clicked, this, [this] { refreshPaymentMethods(); });
    loadPaymentMethods();
}

// The key is compared case-sensitively. For example "bank" gives "bank", while "Bank", "card" or a
// missing key give "wallet".
QString PaymentMethodView::iconName(const QJsonObject& method)
{
    const QString key = method.value(QStringLiteral("method_key")).toString();
    if (key == QLatin1String("cash"))
        return QStringLiteral("cash");
    if (key == QLatin1String("bank"))
        return QStringLiteral("bank");
    return QStringLiteral("wallet");
}

// For example amount 1200 and count 3 give "Amount: 1200   •   Count: 3". The second argument to
// ValueText::shown is the text used when the value is missing.
QString PaymentMethodView::totalsText(const QJsonObject& method)
{
    return QStringLiteral("Amount: ") + ValueText::shown(method.value(QStringLiteral("amount")), QStringLiteral("0"))
        + QStringLiteral("   \u2022   Count: ")
        + ValueText::shown(method.value(QStringLiteral("count")), QStringLiteral("0"));
}

// Throws ScreenError when the answer's status is not "ok", using the server's message or else
// defaultMessage. Otherwise returns the rows of "methods" in their given order.
QCoro::Task<QList<QJsonObject>> PaymentMethodView::fetchMethods(QString defaultMessage)
{
    // Read before the first wait: the page may be gone when the wait ends.
    backend::SupabaseClient* client = m_client;
    // Only locals are used from here on, so the fetch never touches the page after a wait.
    const QString uid = co_await LocalSession::signedInUid(m_prefs);
    // The page also makes sure the account has its cash row, as every money screen does.
    co_await PaymentSplitService::ensureCashRow(client, uid);
    // The answer carries "status", an optional "message" and the "methods" array.
    const QJsonObject answer = co_await UserManageService::loadPaymentMethods(client, uid);
    if (statusOf(answer) != QLatin1String("ok"))
        throw ScreenError(messageOr(answer, defaultMessage));
    QList<QJsonObject> methods;
    // An entry that is not an object becomes an empty object, and it still gets a row.
    for (const QJsonValue& row : answer.value(QStringLiteral("methods")).toArray())
        methods << row.toObject();
    co_return methods;
}

// The first load, started by the constructor. Success or failure, it ends the loading state,
// redraws, and emits methodsLoaded. On failure m_methods keeps its old value, so a failed first
// load shows the empty label and a snack bar.
QCoro::Task<> PaymentMethodView::loadPaymentMethods()
{
    QPointer<PaymentMethodView> self(this);
    std::exception_ptr failure;
    try {
        const QList<QJsonObject> methods = co_await fetchMethods(QStringLiteral("Failed to load payment methods."));
        // The page may have been destroyed during the fetch; the member must not be written then.
        if (!self)
            co_return;
        m_methods = methods;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // Cleared on failure too, so the busy indicator never stays up after a failed load.
    m_loading = false;
    showMethods();
    if (failure) {
        reportFailure(QStringLiteral("Payment method load error: "), failure);
    }
    emit methodsLoaded();
}

// Re-fetches the list for the Refresh button and after a save. While a refresh is running, another
// call returns at once, even before the button goes busy. In that case a save's own refresh is
// skipped.
QCoro::Task<> PaymentMethodView::refreshPaymentMethods()
{
    if (m_refreshing)
        co_return;
    QPointer<PaymentMethodView> self(this);
    m_refreshing = true;
    m_refreshButton->setBusy(true);
    std::exception_ptr failure;
    try {
        const QList<QJsonObject> methods = co_await fetchMethods(QStringLiteral("Failed to refresh payment methods."));
        if (!self)
            co_return;
        m_methods = methods;
        // Cleared here as well, so a refresh that finishes before the first load also ends the
        // loading state.
        m_loading = false;
        showMethods();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // On failure the rows and m_methods keep what was last shown.
    if (failure) {
        reportFailure(QStringLiteral("Payment method refresh error: "), failure);
    }
    // Reached only while the page exists, so the flag and the button are reset only on a living
    // page.
    m_refreshing = false;
    m_refreshButton->setBusy(false);
    emit methodsLoaded();
}

// Reads the local session record, requires both a uid and a username, and loads the staff row for
// that pair. Only an active owner gets the add dialog. A missing row counts as not an owner and
// shows the alert.
QCoro::Task<> PaymentMethodView::addPaymentMethod()
{
    if (m_checking)
        co_return;
    QPointer<PaymentMethodView> self(this);
    // Copied before the first wait, as in fetchMethods.
    backend::SupabaseClient* client = m_client;
    m_checking = true;
    m_addButton->setBusy(true);
    bool owner = false;
    std::exception_ptr failure;
    try {
        const auto record = co_await LocalSession::load(m_prefs);
        if (!record)
            throw ScreenError(QStringLiteral("Session not found."));
        const QString uid = record->value(LocalSession::kUid).trimmed();
        const QString username = record->value(LocalSession::kUsername).trimmed();
        if (uid.isEmpty())
            throw ScreenError(QStringLiteral("Current user UID not found."));
        if (username.isEmpty())
            throw ScreenError(QStringLiteral("Current username not found."));
        const auto row = co_await UserManageService::loadStaffRow(client, uid, username);
        owner = row && StaffRules::isActiveOwner(*row);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    m_checking = false;
    m_addButton->setBusy(false);
    // A failed check opens neither the dialog nor the alert.
    if (failure) {
        reportFailure(QStringLiteral("Add payment method access error: "), failure);
        co_return;
    }
    if (owner)
        showAddPaymentMethodDialog();
    else
        showOwnerOnlyAlert();
}

// WA_DeleteOnClose frees the dialog once it closes. open() shows it window-modal without blocking
// the caller.
void PaymentMethodView::showOwnerOnlyAlert()
{
    auto* dialog = new QDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("paymentOwnerOnlyAlert"));
    dialog->setWindowTitle(QStringLiteral("Access Restricted"));
    dialog->setModal(true);
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(iconLabel(QStringLiteral("shield"), 40, dialog), 0, Qt::AlignHCenter);
    auto* title = new QLabel(QStringLiteral("Access Restricted"), dialog);
    title->setObjectName(QStringLiteral("paymentOwnerOnlyTitle"));
    title->setAlignment(Qt::AlignCenter);
    AppTheme::setRole(title, AppTheme::Role::sectionTitle);
    auto* text = new QLabel(QStringLiteral("Only the account owner can add payment methods."), dialog);
    text->setObjectName(QStringLiteral("paymentOwnerOnlyText"));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    auto* ok = new QPushButton(QStringLiteral("OK"), dialog);
    ok->setObjectName(QStringLiteral("paymentOwnerOnlyOk"));
    connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    layout->addWidget(title);
    layout->addWidget(text);
    layout->addWidget(ok, 0, Qt::AlignCenter);
    dialog->open();
}

// Builds a fresh add dialog each time. Its field and buttons are kept in QPointer members, which
// become null once the dialog deletes itself on close. The field's minimum width is window width
// minus 80, clamped to 200..400. For example, a 360-wide window gives 280, and a 250-wide window
// gives 200.
void PaymentMethodView::showAddPaymentMethodDialog()
{
    auto* dialog = new QDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("addPaymentMethodDialog"));
    dialog->setWindowTitle(QStringLiteral("Add Payment Method"));
    dialog->setModal(true);
    auto* layout = new QVBoxLayout(dialog);
    auto* title = new QLabel(QStringLiteral("Add Payment Method"), dialog);
    AppTheme::setRole(title, AppTheme::Role::sectionTitle);
    layout->addWidget(title);
    auto* fieldLabel = new QLabel(QStringLiteral("Payment Method Name"), dialog);
    layout->addWidget(fieldLabel);
    auto* field = new QLineEdit(dialog);
    field->setObjectName(QStringLiteral("paymentMethodNameField"));
    field->setPlaceholderText(QStringLiteral("Enter payment method name"));
    field->addAction(NavIcons::icon(QStringLiteral("card"), kIconColor), QLineEdit::LeadingPosition);
    // 400 wide where the window allows it.
    field->setMinimumWidth(qMin(400, qMax(200, window()->width() - 80)));
    layout->addWidget(field);
    auto* row = new QHBoxLayout;
    row->addStretch();
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), dialog);
    cancel->setObjectName(QStringLiteral("paymentMethodCancelButton"));
    auto* add = new BusyButton(QStringLiteral("Add"), QStringLiteral("Adding..."), dialog);
    add->setObjectName(QStringLiteral("paymentMethodAddButton"));
    // With no default or auto-default button, Enter in the field is handled only by returnPressed.
    // Otherwise Enter could also click Cancel or Add.
    add->setDefault(false);
    add->setAutoDefault(false);
    cancel->setAutoDefault(false);
    row->addWidget(cancel);
    row->addWidget(add);
    layout->addLayout(row);

    m_dialog = dialog;
    m_nameField = field;
    m_cancelButton = cancel;
    m_saveButton = add;
    // Each new dialog starts out not saving, even if an earlier dialog was closed during a save.
    m_saving = false;
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(add, &QPushButton::clicked, this, [this] { savePaymentMethod(); });
    connect(field, &QLineEdit::returnPressed, this, [this] { savePaymentMethod(); });
    dialog->open();
    field->setFocus();
}

// Each widget is checked first because the members are QPointers that go null once the dialog is
// gone.
void PaymentMethodView::setSaving(bool saving)
{
    m_saving = saving;
    if (m_nameField)
        m_nameField->setEnabled(!saving);
    if (m_cancelButton)
        m_cancelButton->setEnabled(!saving);
    if (m_saveButton)
        m_saveButton->setBusy(saving);
}

// Sends the trimmed name for the signed-in uid. "ok" closes the dialog, refreshes the list and
// shows success on the page. "owner_blocked" closes it and shows the owner-only alert. "duplicate"
// and any other status keep the dialog open with an error in it.
QCoro::Task<> PaymentMethodView::savePaymentMethod()
{
    if (m_saving || !m_dialog || !m_nameField)
        co_return;
    QPointer<PaymentMethodView> self(this);
    backend::SupabaseClient* client = m_client;
    QPointer<QDialog> dialog = m_dialog;
    // An empty or all-space name is reported in the dialog and nothing is sent.
    const QString name = m_nameField->text().trimmed();
    if (name.isEmpty()) {
        SnackBar::show(dialog, QStringLiteral("Please enter payment method name."), SnackBar::Kind::Error);
        co_return;
    }
    setSaving(true);
    try {
        const QString uid = co_await LocalSession::signedInUid(m_prefs);
        const QJsonObject answer = co_await UserManageService::addPaymentMethod(client, name, uid);
        if (!self)
            co_return;
        const QString status = statusOf(answer);
        if (status == QLatin1String("ok")) {
            // Set directly rather than through setSaving: the dialog and its widgets are about to
            // close, so there is nothing to re-enable.
            m_saving = false;
            if (dialog)
                dialog->accept();
            // The success message waits for this refresh, so it appears after the list has been
            // updated.
            co_await refreshPaymentMethods();
            if (self)
                SnackBar::show(this, messageOr(answer, QStringLiteral("Payment method added successfully.")),
                               SnackBar::Kind::Success);
            co_return;
        }
        if (status == QLatin1String("owner_blocked")) {
            m_saving = false;
            if (dialog)
                dialog->reject();
            showOwnerOnlyAlert();
            co_return;
        }
        // Re-enables the field and Cancel so the name can be corrected and sent again.
        setSaving(false);
        if (dialog) {
            SnackBar::show(dialog,
                           status == QLatin1String("duplicate")
                               ? messageOr(answer, QStringLiteral("This payment method already exists."))
                               : messageOr(answer, QStringLiteral("Failed to add payment method.")),
                           SnackBar::Kind::Error);
        }
    } catch (...) {
        // Catches failures from both the uid lookup and the add call. The error is shown in the
        // dialog if it is still open.
        const std::exception_ptr failure = std::current_exception();
        if (!self)
            co_return;
        setSaving(false);
        if (dialog)
            showError(dialog, failure);
    }
}

// Redraws the rows from m_methods. The indicator shows only while loading, and the empty label
// only after loading with no methods.
void PaymentMethodView::showMethods()
{
    m_listBusy->setVisible(m_loading);
    m_empty->setVisible(!m_loading && m_methods.isEmpty());
    // Removes every item but the trailing stretch. For example, three old rows plus the stretch
    // leave just the stretch.
    while (m_rowsLayout->count() > 1) {
        QLayoutItem* item = m_rowsLayout->takeAt(0);
        // Removed with deleteLater rather than delete, so the row widgets are freed after the
        // current event is handled.
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    int index = 0;
    for (const QJsonObject& method : m_methods) {
        auto* row = new QFrame(m_rows);
        row->setObjectName(QStringLiteral("paymentMethodRow"));
        row->setProperty("methodKey", method.value(QStringLiteral("method_key")).toString());
        row->setProperty("iconName", iconName(method));
        AppTheme::setRole(row, AppTheme::Role::insetBox);
        auto* layout = new QHBoxLayout(row);
        layout->addWidget(iconLabel(iconName(method), 26, row));
        auto* texts = new QVBoxLayout;
        // Two lines at most, then an ellipsis (the whole name is the tooltip): the check mark keeps its place.
        auto* name = new WrapLabel(method.value(QStringLiteral("method_name")).toString(), 2, row);
        name->setObjectName(QStringLiteral("paymentMethodName"));
        AppTheme::setRole(name, AppTheme::Role::strong);
        auto* totals = new QLabel(totalsText(method), row);
        totals->setObjectName(QStringLiteral("paymentMethodTotals"));
        AppTheme::setRole(totals, AppTheme::Role::secondaryText);
        texts->addWidget(name);
        texts->addWidget(totals);
        layout->addLayout(texts, 1);
        auto* check = new QLabel(row);
        // Every row gets the same check mark; no field of the method decides it.
        check->setPixmap(NavIcons::icon(QStringLiteral("check"), QColor(0x2e, 0x7d, 0x32)).pixmap(22, 22));
        layout->addWidget(check);
        // Each row is inserted at the next index, so the rows keep m_methods' order and stay above
        // the stretch. For example, three methods go to 0, 1 and 2, and the stretch ends at 3.
        m_rowsLayout->insertWidget(index++, row);
    }
}

void PaymentMethodView::showError(QWidget* where, std::exception_ptr error)
{
    SnackBar::show(where, FailureText::of(error), SnackBar::Kind::Error);
}

// Logs under the checkout logging category.
void PaymentMethodView::reportFailure(const QString& logPrefix, std::exception_ptr error)
{
    qCDebug(lcCheckout).noquote() << logPrefix + FailureText::of(error);
    showError(this, error);
}
