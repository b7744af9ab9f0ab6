#include "views/money/cash_out_view.h"
#include "app_context.h"

#include "backend/failure_text.h"
#include "backend/paged_read.h"
#include "backend/supabase_client.h"
#include "core/log_categories.h"
#include "money/cash_record.h"
#include "platform/clock.h"
#include "shared/amounts.h"
#include "ui/busy_button.h"
#include "ui/common/busy_indicator.h"
#include "ui/common/message_dialog.h"
#include "utils/local_session.h"
#include "views/widgets/method_amount_fields.h"
#include "views/widgets/money_page_parts.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <stdexcept>

namespace {

using MoneyPageParts::rowText;
using MoneyPageParts::wrappingLabel;

const QString kPersons = QStringLiteral("cash_outin");
const QString kHistory = QStringLiteral("cash_outin_history");
const QString kCashOutValue = QStringLiteral("cashOut");
const QString kReasonValue = QStringLiteral("reason");
const char* const kPersonProperty = "personRow";
const char* const kGreen = "#2e7d32";
const char* const kRed = "#c62828";

QString pidOf(const QJsonObject& row)
{
    return rowText(row, "pid");
}

/// A balance as a number: a number, or a text that reads as one; otherwise 0.
double balanceOf(const QJsonValue& v)
{
    if (v.isDouble())
        return std::isfinite(v.toDouble()) ? v.toDouble() : 0;
    bool ok = false;
    const double d = v.toString().trimmed().toDouble(&ok);
    return ok && std::isfinite(d) ? d : 0;
}

QString amountColour(const QJsonValue& v)
{
    return QStringLiteral("color: %1;").arg(QLatin1String(balanceOf(v) < 0 ? kRed : kGreen));
}

QScrollArea* scrolling(QWidget* content, QWidget* parent)
{
    auto* area = new QScrollArea(parent);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidget(content);
    return area;
}

void clearLayout(QVBoxLayout* layout)
{
    while (layout->count() > 0) {
        QLayoutItem* item = layout->takeAt(0);
        if (QWidget* w = item->widget()) {
            // Out of the tree at once, so a search for a card finds the new one.
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
}

} // namespace

CashOutView::CashOutView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("cashOutView"));
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(12, 8, 12, 8);

    // Persons pane: title with help, the cards, "Add".
    m_personsPane = new QWidget(this);
    m_personsPane->setObjectName(QStringLiteral("personsPane"));
    auto* persons = new QVBoxLayout(m_personsPane);
    persons->setContentsMargins(0, 0, 0, 0);
    auto* titleRow = new QHBoxLayout;
    auto* title = wrappingLabel(QStringLiteral("Add Cash Out/In Records"), QStringLiteral("pageTitle"), m_personsPane);
    title->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: bold;"));
    auto* help = new QToolButton(m_personsPane);
    help->setObjectName(QStringLiteral("helpButton"));
    help->setText(QStringLiteral("?"));
    help->setToolTip(QStringLiteral("Help"));
    titleRow->addWidget(title, 1);
    titleRow->addWidget(help);
    persons->addLayout(titleRow);
    m_personsBody = new QStackedWidget(m_personsPane);
    m_personsBody->addWidget(new BusyIndicator(m_personsBody));
    auto* cards = new QWidget;
    m_personsLayout = new QVBoxLayout(cards);
    m_personsLayout->setContentsMargins(0, 0, 0, 0);
    auto* cardsScroll = scrolling(cards, m_personsBody);
    cardsScroll->setObjectName(QStringLiteral("personsList"));
    m_personsBody->addWidget(cardsScroll);
    m_noPersons = wrappingLabel(QStringLiteral("No person found"), QStringLiteral("noPersons"), m_personsBody);
    m_noPersons->setAlignment(Qt::AlignCenter);
    m_personsBody->addWidget(m_noPersons);
    persons->addWidget(m_personsBody, 1);
    auto* add = new QPushButton(QStringLiteral("+  Add"), m_personsPane);
    add->setObjectName(QStringLiteral("addPersonButton"));
    persons->addWidget(add);
    outer->addWidget(m_personsPane, 4);

    m_divider = new QFrame(this);
    m_divider->setFrameShape(QFrame::VLine);
    outer->addWidget(m_divider);

    // History pane: "Select history", or the header and the rows.
    m_historyPane = new QWidget(this);
    m_historyPane->setObjectName(QStringLiteral("historyPane"));
    auto* historyOuter = new QVBoxLayout(m_historyPane);
    historyOuter->setContentsMargins(0, 0, 0, 0);
    m_historyBody = new QStackedWidget(m_historyPane);
    auto* select = wrappingLabel(QStringLiteral("Select history"), QStringLiteral("selectHistory"), m_historyBody);
    select->setAlignment(Qt::AlignCenter);
    m_historyBody->addWidget(select);
    auto* shown = new QWidget(m_historyBody);
    auto* shownLayout = new QVBoxLayout(shown);
    shownLayout->setContentsMargins(0, 0, 0, 0);
    auto* headRow = new QHBoxLayout;
    m_backButton = new QPushButton(QStringLiteral("←"), shown);
    m_backButton->setObjectName(QStringLiteral("historyBackButton"));
    m_backButton->setFixedWidth(36);
    auto* historyTitle = wrappingLabel(QStringLiteral("History"), QStringLiteral("historyTitle"), shown);
    historyTitle->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: bold;"));
    headRow->addWidget(m_backButton);
    headRow->addWidget(historyTitle, 1);
    shownLayout->addLayout(headRow);
    m_historyName = wrappingLabel(QString(), QStringLiteral("historyName"), shown);
    m_historyName->setStyleSheet(QStringLiteral("font-weight: bold;"));
    m_historyMobile = wrappingLabel(QString(), QStringLiteral("historyMobile"), shown);
    m_historyAmount = wrappingLabel(QString(), QStringLiteral("historyAmount"), shown);
    shownLayout->addWidget(m_historyName);
    shownLayout->addWidget(m_historyMobile);
    shownLayout->addWidget(m_historyAmount);
    auto* historyButtons = new QHBoxLayout;
    m_historyCashButton = new QPushButton(QStringLiteral("Cash Out/In"), shown);
    m_historyCashButton->setObjectName(QStringLiteral("historyCashButton"));
    m_refreshHistoryButton = new QPushButton(QStringLiteral("Refresh History"), shown);
    m_refreshHistoryButton->setObjectName(QStringLiteral("refreshHistoryButton"));
    historyButtons->addWidget(m_historyCashButton);
    historyButtons->addWidget(m_refreshHistoryButton);
    shownLayout->addLayout(historyButtons);
    m_historyList = new QStackedWidget(shown);
    m_historyList->addWidget(new BusyIndicator(m_historyList));
    auto* noHistory = wrappingLabel(QStringLiteral("No history found"), QStringLiteral("noHistory"), m_historyList);
    noHistory->setAlignment(Qt::AlignCenter);
    m_historyList->addWidget(noHistory);
    auto* rows = new QWidget;
    m_historyLayout = new QVBoxLayout(rows);
    m_historyLayout->setContentsMargins(0, 0, 0, 0);
    auto* rowsScroll = scrolling(rows, m_historyList);
    rowsScroll->setObjectName(QStringLiteral("historyList"));
    m_historyList->addWidget(rowsScroll);
    shownLayout->addWidget(m_historyList, 1);
    m_historyBody->addWidget(shown);
    historyOuter->addWidget(m_historyBody);
    outer->addWidget(m_historyPane, 5);

    connect(help, &QToolButton::clicked, this, &CashOutView::showHelp);
    connect(add, &QPushButton::clicked, this, &CashOutView::openAddPersonDialog);
    connect(m_backButton, &QPushButton::clicked, this, &CashOutView::showPersons);
    connect(m_historyCashButton, &QPushButton::clicked, this, [this] {
        if (m_selected)
            openCashDialog(*m_selected);
    });
    connect(m_refreshHistoryButton, &QPushButton::clicked, this, [this] {
        if (m_selected)
            loadHistory(pidOf(*m_selected));
    });

    rebuildPersons();
    rebuildHistory();
    applyLayout();
    init();
}

QString CashOutView::formatAmount(const QJsonValue& value)
{
    bool ok = value.isDouble();
    double d = value.toDouble();
    if (value.isString())
        d = value.toString().trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return QStringLiteral("0.00");
    return QString::number(d, 'f', 2);
}

QString CashOutView::helpText()
{
    return QStringList {
        QStringLiteral("১. ব্যবসায়িক খরচ ছাড়া ক্যাশ বক্স থেকে নগদ টাকা নিলে Cash Out ব্যবহার করুন।"),
        QStringLiteral("   Use Cash Out when taking cash from the cash box for non-business purposes."),
        QString(),
        QStringLiteral("২. যেকোনো প্রয়োজনে ক্যাশ বক্সে নগদ টাকা যোগ করলে Cash In ব্যবহার করুন। যেমন: Opening Cash, "
                       "Investment বা অন্যান্য নগদ জমা।"),
        QStringLiteral("   Use Cash In when adding cash to the cash box for any purpose, such as Opening Cash, "
                       "Investment, or other cash deposits."),
    }
        .join(QLatin1Char('\n'));
}

QCoro::Task<> CashOutView::init()
{
    QPointer<CashOutView> self(this);
    loadPersons();
    try {
        const auto record = co_await LocalSession::load();
        if (!self)
            co_return;
        if (record)
            m_userName = record->value(LocalSession::kUsername);
    } catch (...) {
        qCDebug(lcMoney) << "Profile init error: " << FailureText::of(std::current_exception());
    }
}

void CashOutView::reload()
{
    loadPersons();
}

void CashOutView::showMsg(const QString& title, const QString& message)
{
    m_lastTitle = title;
    m_lastMessage = message;
    MessageDialog::inform(this, title, message);
}

void CashOutView::showHelp()
{
    MessageDialog::inform(this, QStringLiteral("Cash Out/In Information"), helpText())
        ->setObjectName(QStringLiteral("cashHelpDialog"));
}

// --- loading -----------------------------------------------------------------------------------------------

QCoro::Task<> CashOutView::loadPersons()
{
    QPointer<CashOutView> self(this);
    const quint64 request = m_personsRequest.start();
    m_loading = true;
    rebuildPersons();
    const QString uid = PaymentSplitService::accountId(AppContext::client());
    if (uid.isEmpty()) {
        m_persons.clear();
        m_history.clear();
        m_selected.reset();
        m_loading = false;
        rebuildPersons();
        rebuildHistory();
        emit personsLoaded();
        co_return;
    }
    std::exception_ptr failure;
    QJsonArray rows;
    try {
        rows = co_await PagedRead::all(supabase()
                                           .from(kPersons)
                                           .select(QStringLiteral("*"))
                                           .eq(QStringLiteral("uid"), uid)
                                           .order(QStringLiteral("name"))
                                           .order(QStringLiteral("pid")));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !m_personsRequest.isLatest(request))
        co_return;
    m_loading = false;
    if (failure) {
        rebuildPersons();
        showMsg(QStringLiteral("Load failed"), FailureText::of(failure));
        emit personsLoaded();
        co_return;
    }
    m_persons.clear();
    for (const QJsonValue& v : rows)
        m_persons << v.toObject();
    rebuildPersons();
    emit personsLoaded();
}

QCoro::Task<> CashOutView::loadHistory(QString pid)
{
    QPointer<CashOutView> self(this);
    const quint64 request = m_historyRequest.start();
    m_historyLoading = true;
    rebuildHistory();
    const QString uid = PaymentSplitService::accountId(AppContext::client());
    std::exception_ptr failure;
    QJsonArray rows;
    if (!uid.isEmpty()) {
        try {
            rows = co_await PagedRead::all(supabase()
                                               .from(kHistory)
                                               .select(QStringLiteral("*"))
                                               .eq(QStringLiteral("uid"), uid)
                                               .eq(QStringLiteral("pid"), pid)
                                               .order(QStringLiteral("created_at"), false)
                                               .order(QStringLiteral("id"), false));
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (!self || !m_historyRequest.isLatest(request))
        co_return;
    m_historyLoading = false;
    if (failure) {
        rebuildHistory();
        showMsg(QStringLiteral("History load failed"), FailureText::of(failure));
        emit historyLoaded();
        co_return;
    }
    m_history.clear();
    for (const QJsonValue& v : rows)
        m_history << v.toObject();
    rebuildHistory();
    emit historyLoaded();
}

// --- the panes ---------------------------------------------------------------------------------------------

QFrame* CashOutView::personCard(const QJsonObject& person)
{
    auto* card = new QFrame;
    const QString pid = pidOf(person);
    card->setObjectName(QStringLiteral("personCard_") + pid);
    const bool selected = m_selected && pidOf(*m_selected) == pid;
    card->setFrameShape(QFrame::StyledPanel);
    card->setStyleSheet(selected ? QStringLiteral("QFrame#personCard_%1 { background: #e3f2fd; }").arg(pid)
                                 : QString());
    auto* row = new QHBoxLayout(card);
    const QString name = rowText(person, "name");
    auto* badge = new QLabel(name.trimmed().isEmpty() ? QStringLiteral("?") : name.trimmed().left(1).toUpper(), card);
    badge->setObjectName(QStringLiteral("personBadge"));
    badge->setFixedSize(36, 36);
    badge->setAlignment(Qt::AlignCenter);
    badge->setStyleSheet(QStringLiteral("border-radius: 18px; background: #cfd8dc; font-weight: bold;"));
    row->addWidget(badge);
    auto* col = new QVBoxLayout;
    auto* nameLabel = new QLabel(card);
    nameLabel->setObjectName(QStringLiteral("personName"));
    nameLabel->setStyleSheet(QStringLiteral("font-weight: bold;"));
    nameLabel->setText(nameLabel->fontMetrics().elidedText(name, Qt::ElideRight, 220));
    nameLabel->setToolTip(name);
    col->addWidget(nameLabel);
    col->addWidget(wrappingLabel(QStringLiteral("Mobile: ") + pid, QStringLiteral("personMobile"), card));
    const QJsonValue balance = person.value(QStringLiteral("amount"));
    auto* amount
        = wrappingLabel(QStringLiteral("Amount: ") + formatAmount(balance), QStringLiteral("personAmount"), card);
    amount->setStyleSheet(amountColour(balance));
    col->addWidget(amount);
    row->addLayout(col, 1);
    auto* cash = new QPushButton(QStringLiteral("Add Cash Out/In"), card);
    cash->setObjectName(QStringLiteral("personCashButton"));
    cash->setEnabled(!m_busy);
    row->addWidget(cash);
    connect(cash, &QPushButton::clicked, this, [this, person] { openCashDialog(person); });
    // A tap on the card (not on its button) selects the person.
    card->setProperty(kPersonProperty, person);
    card->installEventFilter(this);
    card->setCursor(Qt::PointingHandCursor);
    return card;
}

bool CashOutView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease && watched->property(kPersonProperty).isValid()) {
        selectPerson(watched->property(kPersonProperty).toJsonObject());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void CashOutView::rebuildPersons()
{
    if (m_loading) {
        m_personsBody->setCurrentIndex(0);
        return;
    }
    clearLayout(m_personsLayout);
    for (const QJsonObject& person : std::as_const(m_persons))
        m_personsLayout->addWidget(personCard(person));
    m_personsLayout->addStretch(1);
    m_personsBody->setCurrentIndex(m_persons.isEmpty() ? 2 : 1);
}

void CashOutView::rebuildHistory()
{
    if (!m_selected) {
        m_historyBody->setCurrentIndex(0);
        return;
    }
    m_historyBody->setCurrentIndex(1);
    const QJsonObject& person = *m_selected;
    m_backButton->setVisible(isNarrow());
    m_historyName->setText(rowText(person, "name"));
    m_historyMobile->setText(QStringLiteral("Mobile: ") + pidOf(person));
    const QJsonValue balance = person.value(QStringLiteral("amount"));
    m_historyAmount->setText(QStringLiteral("Amount: ") + formatAmount(balance));
    m_historyAmount->setStyleSheet(amountColour(balance));
    m_historyCashButton->setEnabled(!m_busy);
    m_refreshHistoryButton->setEnabled(!m_busy);
    if (m_historyLoading) {
        m_historyList->setCurrentIndex(0);
        return;
    }
    clearLayout(m_historyLayout);
    for (const QJsonObject& row : std::as_const(m_history)) {
        auto* card = new QFrame;
        card->setObjectName(QStringLiteral("historyCard"));
        card->setFrameShape(QFrame::StyledPanel);
        auto* col = new QVBoxLayout(card);
        const QString date = rowText(row, "date");
        if (!date.isEmpty())
            col->addWidget(wrappingLabel(QStringLiteral("Date: ") + date, QStringLiteral("historyDate"), card));
        auto* record = wrappingLabel(rowText(row, "history"), QStringLiteral("historyText"), card);
        record->setTextInteractionFlags(Qt::TextSelectableByMouse);
        col->addWidget(record);
        m_historyLayout->addWidget(card);
    }
    m_historyLayout->addStretch(1);
    m_historyList->setCurrentIndex(m_history.isEmpty() ? 1 : 2);
}

void CashOutView::selectPerson(const QJsonObject& person)
{
    m_selected = person;
    m_history.clear();
    if (isNarrow())
        m_historyShown = true;
    rebuildPersons();
    applyLayout();
    loadHistory(pidOf(person));
}

void CashOutView::showPersons()
{
    m_historyShown = false;
    applyLayout();
}

void CashOutView::applyLayout()
{
    const bool narrow = isNarrow();
    m_personsPane->setVisible(!narrow || !m_historyShown);
    m_historyPane->setVisible(!narrow || m_historyShown);
    m_divider->setVisible(!narrow);
    m_backButton->setVisible(narrow);
}

void CashOutView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    applyLayout();
}

void CashOutView::setBusy(bool busy)
{
    m_busy = busy;
    for (auto* button : m_personsPane->findChildren<QPushButton*>(QStringLiteral("personCashButton")))
        button->setEnabled(!busy);
    m_historyCashButton->setEnabled(!busy);
    m_refreshHistoryButton->setEnabled(!busy);
}

// --- adding a person ---------------------------------------------------------------------------------------

void CashOutView::openAddPersonDialog()
{
    if (m_addDialog)
        m_addDialog->close();
    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("addPersonDialog"));
    dialog->setWindowTitle(QStringLiteral("Add Person"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFixedWidth(380);
    m_addDialog = dialog;
    auto* layout = new QVBoxLayout(dialog);
    auto* heading = wrappingLabel(QStringLiteral("Add Person"), QStringLiteral("addPersonTitle"), dialog);
    heading->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: bold;"));
    layout->addWidget(heading);
    m_nameField = new QLineEdit(dialog);
    m_nameField->setObjectName(QStringLiteral("personNameField"));
    m_nameField->setPlaceholderText(QStringLiteral("Name"));
    m_mobileField = new QLineEdit(dialog);
    m_mobileField->setObjectName(QStringLiteral("personMobileField"));
    m_mobileField->setPlaceholderText(QStringLiteral("Mobile"));
    m_mobileField->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    layout->addWidget(new QLabel(QStringLiteral("Name"), dialog));
    layout->addWidget(m_nameField);
    layout->addWidget(new QLabel(QStringLiteral("Mobile"), dialog));
    layout->addWidget(m_mobileField);
    auto* buttons = new QHBoxLayout;
    m_closeAddButton = new QPushButton(QStringLiteral("Close"), dialog);
    m_closeAddButton->setObjectName(QStringLiteral("closeAddPersonButton"));
    m_closeAddButton->setAutoDefault(false);
    m_addButton = new BusyButton(QStringLiteral("Add Person"), QStringLiteral("Add Person"), dialog);
    m_addButton->setObjectName(QStringLiteral("savePersonButton"));
    m_addButton->setAutoDefault(false);
    buttons->addWidget(m_closeAddButton);
    buttons->addWidget(m_addButton);
    layout->addLayout(buttons);
    connect(m_closeAddButton, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(m_addButton, &QPushButton::clicked, this, [this] { addPerson(); });
    dialog->open();
}

QCoro::Task<> CashOutView::addPerson()
{
    if (!m_addDialog || m_addButton->isBusy())
        co_return;
    QPointer<CashOutView> self(this);
    const QString name = m_nameField->text().trimmed();
    const QString mobile = m_mobileField->text().trimmed();
    if (name.isEmpty()) {
        showMsg(QStringLiteral("Warning"), QStringLiteral("Please enter name"));
        co_return;
    }
    if (mobile.isEmpty()) {
        showMsg(QStringLiteral("Warning"), QStringLiteral("Please enter mobile"));
        co_return;
    }
    const auto saving = [this](bool on) {
        if (m_addButton)
            m_addButton->setBusy(on);
        if (m_closeAddButton)
            m_closeAddButton->setEnabled(!on);
    };
    saving(true);
    std::exception_ptr failure;
    try {
        const QString uid = PaymentSplitService::accountId(AppContext::client());
        if (uid.isEmpty())
            throw std::runtime_error(std::string("User not logged in"));
        // The key (uid, pid) refuses a mobile the account already has, so one balance row per person.
        const QJsonObject row { { QStringLiteral("uid"), uid },
                                { QStringLiteral("pid"), mobile },
                                { QStringLiteral("name"), name },
                                { QStringLiteral("amount"), 0 } };
        co_await supabase().from(kPersons).insert(row).execute();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        saving(false);
        showMsg(QStringLiteral("Add failed"), FailureText::of(failure));
        co_return;
    }
    if (m_addDialog)
        m_addDialog->accept();
    co_await loadPersons();
    if (!self)
        co_return;
    showMsg(QStringLiteral("Success"), QStringLiteral("Person added successfully"));
    emit personAdded();
}

// --- the cash dialog and the booking -----------------------------------------------------------------------

void CashOutView::openCashDialog(const QJsonObject& person)
{
    showCashDialog(person);
}

QCoro::Task<> CashOutView::showCashDialog(QJsonObject person)
{
    QPointer<CashOutView> self(this);
    if (!m_methodsLoaded) {
        const QString errorPrefix = QStringLiteral("Cash Out/In payment method load error: ");
        const auto methods = co_await PaymentSplitService::loadMethods(AppContext::client(), errorPrefix);
        if (!self)
            co_return;
        if (methods) {
            m_methods = *methods;
            m_methodsLoaded = true;
        }
    }
    if (m_cashDialog)
        m_cashDialog->close();
    m_dialogPerson = person;
    const QString pid = pidOf(person);
    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("cashDialog"));
    const QString name = rowText(person, "name");
    dialog->setWindowTitle(name.isEmpty() ? QStringLiteral("Person") : name);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setMinimumWidth(360);
    m_cashDialog = dialog;
    auto* layout = new QVBoxLayout(dialog);
    auto* heading = wrappingLabel(dialog->windowTitle(), QStringLiteral("cashDialogTitle"), dialog);
    heading->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: bold;"));
    layout->addWidget(heading);
    auto* box = new QFrame(dialog);
    box->setFrameShape(QFrame::StyledPanel);
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->addWidget(wrappingLabel(QStringLiteral("Mobile: ") + pid, QStringLiteral("cashDialogMobile"), box));
    boxLayout->addWidget(wrappingLabel(QStringLiteral("Current Amount: ") + formatAmount(person.value("amount")),
                                       QStringLiteral("cashDialogBalance"), box));
    layout->addWidget(box);
    auto* fill
        = wrappingLabel(QStringLiteral("Fill up amount as Payment Method"), QStringLiteral("fillUpLabel"), dialog);
    fill->setStyleSheet(QStringLiteral("font-weight: bold;"));
    layout->addWidget(fill);
    const QList<QVariantMap> listed = MoneyPageParts::keyedMethods(m_methods);
    // A booking of this person that stopped part-way comes back with its amounts and reason, to be finished.
    const auto pending = m_action.pending(pid);
    m_pendingOut = pending ? std::optional<bool>(pending->entry.values.value(kCashOutValue).toBool()) : std::nullopt;
    m_unfinishedNote = MoneyPageParts::unfinishedNote(dialog);
    m_unfinishedNote->setVisible(pending.has_value());
    layout->addWidget(m_unfinishedNote);
    m_amountFields = new MethodAmountFields(dialog);
    m_amountFields->setMethods(listed, pending ? pending->entry.amounts : PaymentSplit {});
    m_amountFields->setLocked(pending.has_value());
    layout->addWidget(m_amountFields);
    layout->addWidget(new QLabel(QStringLiteral("Reason"), dialog));
    m_reasonField = new QPlainTextEdit(dialog);
    m_reasonField->setObjectName(QStringLiteral("reasonField"));
    m_reasonField->setPlaceholderText(QStringLiteral("Reason"));
    m_reasonField->setFixedHeight(m_reasonField->fontMetrics().lineSpacing() * 2 + 16);
    if (pending) {
        m_reasonField->setPlainText(pending->entry.values.value(kReasonValue).toString());
        m_reasonField->setReadOnly(true);
    }
    layout->addWidget(m_reasonField);
    auto* buttons = new QHBoxLayout;
    m_closeCashButton = new QPushButton(QStringLiteral("Close"), dialog);
    m_closeCashButton->setObjectName(QStringLiteral("closeCashButton"));
    m_closeCashButton->setAutoDefault(false);
    m_cashOutButton = new BusyButton(QStringLiteral("Cash Out"), QStringLiteral("Cash Out"), dialog);
    m_cashOutButton->setObjectName(QStringLiteral("cashOutButton"));
    m_cashOutButton->setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1String(kRed)));
    m_cashOutButton->setAutoDefault(false);
    m_cashInButton = new BusyButton(QStringLiteral("Cash In"), QStringLiteral("Cash In"), dialog);
    m_cashInButton->setObjectName(QStringLiteral("cashInButton"));
    m_cashInButton->setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1String(kGreen)));
    m_cashInButton->setAutoDefault(false);
    buttons->addWidget(m_closeCashButton);
    buttons->addWidget(m_cashOutButton);
    buttons->addWidget(m_cashInButton);
    layout->addLayout(buttons);
    // A retry continues in the direction it started in.
    if (m_pendingOut) {
        m_cashOutButton->setEnabled(*m_pendingOut);
        m_cashInButton->setEnabled(!*m_pendingOut);
    }
    connect(m_closeCashButton, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(m_cashOutButton, &QPushButton::clicked, this, [this] { doCashAction(true); });
    connect(m_cashInButton, &QPushButton::clicked, this, [this] { doCashAction(false); });
    dialog->open();
}

void CashOutView::setDialogBusy(bool busy)
{
    if (m_closeCashButton)
        m_closeCashButton->setEnabled(!busy);
    if (m_cashOutButton) {
        m_cashOutButton->setBusy(busy);
        m_cashOutButton->setEnabled(!busy && m_pendingOut.value_or(true));
    }
    if (m_cashInButton) {
        m_cashInButton->setBusy(busy);
        m_cashInButton->setEnabled(!busy && !m_pendingOut.value_or(false));
    }
}

namespace {

/// The steps of one booking, each done once over all attempts and sending what the entry captured: the methods
/// (money out negative, money in positive), the person's balance (read again just before it changes, so another
/// computer's booking in between is kept), the history row and the day's counters.
QCoro::Task<> cashSteps(ResumableOperation& action)
{
    const ResumableOperation::Entry entry = action.entry();
    const QString uid = entry.values.value(QStringLiteral("uid")).toString();
    const QString pid = entry.subject;
    const bool cashOut = entry.values.value(kCashOutValue).toBool();
    const double total = entry.total;
    const QDateTime at = QDateTime::fromString(entry.values.value(QStringLiteral("at")).toString(), Qt::ISODateWithMs);
    const QString day = at.date().toString(QStringLiteral("yyyy-MM-dd"));
    co_await PaymentSplitService::bookEntries(AppContext::client(), entry.amounts, at.date(),
                                              cashOut ? PaymentSplitService::MoneyOut : PaymentSplitService::MoneyIn,
                                              &Amounts::cleanMoney, action.bookingLedger());

    ResumableOperation* operation = &action;
    const std::function<QCoro::Task<>(QString)> balance
        = [operation, uid, pid, total, cashOut](QString) -> QCoro::Task<> {
        auto read = supabase().from(kPersons).select(QStringLiteral("amount"));
        read.eq(QStringLiteral("uid"), uid).eq(QStringLiteral("pid"), pid);
        const QJsonArray rows = co_await read.execute();
        if (rows.size() != 1)
            throw std::runtime_error(std::string("Person not found"));
        const double now = balanceOf(rows.first().toObject().value(QStringLiteral("amount")));
        // The balance a lost answer already wrote is not changed a second time.
        const QJsonValue written = operation->noted(QStringLiteral("balanceAfter"));
        if (written.isDouble() && std::abs(written.toDouble() - now) < 0.005)
            co_return;
        const double after = std::round((now + (cashOut ? -total : total)) * 100.0) / 100.0;
        operation->note(QStringLiteral("balanceAfter"), after);
        const QJsonObject change { { QStringLiteral("amount"), after } };
        auto update = supabase().from(kPersons).update(change);
        update.eq(QStringLiteral("uid"), uid).eq(QStringLiteral("pid"), pid);
        co_await update.execute();
    };
    co_await action.step(QStringLiteral("balance"), balance);

    const QString record = CashRecord::text(at, entry.values.value(QStringLiteral("name")).toString(), pid, total,
                                            cashOut, entry.values.value(kReasonValue).toString());
    const QString histId = CashRecord::histId(entry.values.value(QStringLiteral("userName")).toString(), at);
    const std::function<QCoro::Task<>(QString)> history = [uid, day, pid, histId, record](QString) -> QCoro::Task<> {
        // A row a lost answer already wrote is not written twice.
        auto read = supabase().from(kHistory).select(QStringLiteral("hist_id"));
        read.eq(QStringLiteral("uid"), uid).eq(QStringLiteral("hist_id"), histId);
        if (!(co_await read.execute()).isEmpty())
            co_return;
        const QJsonObject row { { QStringLiteral("uid"), uid },
                                { QStringLiteral("date"), day },
                                { QStringLiteral("pid"), pid },
                                { QStringLiteral("hist_id"), histId },
                                { QStringLiteral("history"), record } };
        co_await supabase().from(kHistory).insert(row).execute();
    };
    co_await action.step(QStringLiteral("history"), history);

    const std::function<QCoro::Task<>(QString)> daily = [total, cashOut, day](QString key) -> QCoro::Task<> {
        const QJsonObject args { { QStringLiteral("p_amount"), total },
                                 { QStringLiteral("p_is_cash_out"), cashOut },
                                 { QStringLiteral("p_date"), day },
                                 { QStringLiteral("p_idempotency_key"), key } };
        co_await supabase().rpc(QStringLiteral("update_daily_cash_outin"), args);
    };
    co_await action.step(QStringLiteral("daily"), daily);
}

/// What a booking sends, captured before its first call (built outside a coroutine: g++ 12 mishandles braced
/// lists there).
ResumableOperation::Entry cashEntry(const QString& pid, const PaymentSplit& amounts, double total, const QString& uid,
                                    bool cashOut, const QString& name, const QString& reason, const QString& userName)
{
    return { pid,
             amounts,
             total,
             { { QStringLiteral("uid"), uid },
               { kCashOutValue, cashOut },
               { QStringLiteral("name"), name },
               { kReasonValue, reason },
               { QStringLiteral("userName"), userName },
               { QStringLiteral("at"), Clock::currentDateTime().toString(Qt::ISODateWithMs) } } };
}

} // namespace

QCoro::Task<> CashOutView::doCashAction(bool cashOut)
{
    if (m_busy || m_action.isRunning() || !m_amountFields || !m_reasonField)
        co_return;
    QPointer<CashOutView> self(this);
    const QString pid = pidOf(m_dialogPerson);
    // An unfinished booking goes on with what it captured, in the direction it started in.
    const auto pending = m_action.pending(pid);
    if (pending && pending->entry.values.value(kCashOutValue).toBool() != cashOut)
        co_return;
    const double total = pending ? pending->entry.total : m_amountFields->total();
    const QString reason
        = pending ? pending->entry.values.value(kReasonValue).toString() : m_reasonField->toPlainText().trimmed();
    if (!(total > 0)) {
        showMsg(QStringLiteral("Warning"), QStringLiteral("Please enter payment amount"));
        co_return;
    }
    if (reason.isEmpty()) {
        showMsg(QStringLiteral("Warning"), QStringLiteral("Please enter reason"));
        co_return;
    }
    const QString uid = PaymentSplitService::accountId(AppContext::client());
    if (uid.isEmpty()) {
        showMsg(QStringLiteral("Warning"), QStringLiteral("User not logged in"));
        co_return;
    }
    const ResumableOperation::Entry entry = pending ? pending->entry
                                                    : cashEntry(pid, m_amountFields->amounts(), total, uid, cashOut,
                                                                rowText(m_dialogPerson, "name"), reason, m_userName);
    setDialogBusy(true);
    setBusy(true);
    std::exception_ptr failure;
    try {
        co_await m_action.run(entry, &cashSteps);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    const QString type = CashRecord::typeWord(cashOut);
    if (failure) {
        // Kept after a failure without an answer: the entries belong to this booking until it is finished.
        const bool kept = m_action.pending(pid).has_value();
        m_pendingOut = kept ? std::optional<bool>(cashOut) : std::nullopt;
        if (m_amountFields)
            m_amountFields->setLocked(kept);
        if (m_reasonField)
            m_reasonField->setReadOnly(kept);
        if (m_unfinishedNote)
            m_unfinishedNote->setVisible(kept);
        setBusy(false);
        setDialogBusy(false);
        showMsg(type + QStringLiteral(" failed"), FailureText::of(failure));
        emit bookingFinished(false);
        co_return;
    }
    m_pendingOut.reset();
    if (m_cashDialog)
        m_cashDialog->accept();
    co_await loadPersons();
    if (!self)
        co_return;
    if (m_selected && pidOf(*m_selected) == pid) {
        for (const QJsonObject& p : std::as_const(m_persons))
            if (pidOf(p) == pid)
                m_selected = p;
        co_await loadHistory(pid);
        if (!self)
            co_return;
    }
    setBusy(false);
    showMsg(QStringLiteral("Success"), type + QStringLiteral(" completed successfully"));
    emit bookingFinished(true);
}

MethodAmountFields* CashOutView::amountFields() const
{
    return m_amountFields;
}
