#include "views/money/other_cost_view.h"
#include "app_context.h"

#include "backend/failure_text.h"
#include "backend/paged_read.h"
#include "backend/supabase_client.h"
#include "core/log_categories.h"
#include "shared/amounts.h"
#include "ui/busy_button.h"
#include "ui/common/busy_indicator.h"
#include "ui/common/message_dialog.h"
#include "views/widgets/method_amount_fields.h"
#include "views/widgets/money_page_parts.h"
#include "views/widgets/scroll_paging.h"

#include <QActionGroup>
#include <QDialog>
#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

using MoneyPageParts::cardLabel;
using MoneyPageParts::rowText;

const QString kTable = QStringLiteral("other_cost");
const char* const kHistIdProperty = "costHistId";

/// The widest an amount badge gets; a longer amount is shortened with "…" and shown whole in its tool tip.
constexpr int kBadgeMaxWidth = 200;

/// The menu entries of the amount filter with the value each chooses.
const QList<QPair<QString, QString>>& filterEntries()
{
    static const QList<QPair<QString, QString>> entries {
        { QStringLiteral("Amount: All"), QStringLiteral("All") },
        { QStringLiteral("0 - 100"), QStringLiteral("0-100") },
        { QStringLiteral("101 - 500"), QStringLiteral("101-500") },
        { QStringLiteral("501 - 1000"), QStringLiteral("501-1000") },
        { QStringLiteral("1001+"), QStringLiteral("1001+") },
    };
    return entries;
}

QCoro::Task<QString> sendRecord(QString name, QString mobile, double amount, QString reason, QDate day, QString key)
{
    const QJsonObject args { { QStringLiteral("p_name"), name },
                             { QStringLiteral("p_mobile"), mobile },
                             { QStringLiteral("p_amount"), amount },
                             { QStringLiteral("p_reason"), reason },
                             { QStringLiteral("p_date"), day.toString(QStringLiteral("yyyy-MM-dd")) },
                             { QStringLiteral("p_idempotency_key"), key } };
    const QJsonValue answer = co_await supabase().rpc(QStringLiteral("add_other_cost_record"), args);
    if (answer.isString())
        co_return answer.toString();
    if (answer.isDouble())
        co_return QString::number(answer.toDouble(), 'g', 17);
    co_return QString::fromUtf8(QJsonDocument::fromVariant(answer.toVariant()).toJson(QJsonDocument::Compact));
}

/// The subject of every cost: one cost is saved at a time, and one left part-way is finished before another.
const QString kCostSubject = QStringLiteral("cost");

QString valueText(const ResumableOperation::Entry& entry, const char* name)
{
    return entry.values.value(QLatin1String(name)).toString();
}

/// What a cost sends, captured before its first call.
ResumableOperation::Entry costEntry(const PaymentSplit& amounts, double total, const QString& name,
                                    const QString& mobile, const QString& reason)
{
    return { kCostSubject,
             amounts,
             total,
             { { QStringLiteral("name"), name },
               { QStringLiteral("mobile"), mobile },
               { QStringLiteral("reason"), reason },
               { QStringLiteral("day"), QDate::currentDate().toString(Qt::ISODate) } } };
}

/// The steps of a cost, sending what its entry captured: the record, then each method's share booked as money out
/// on the record's day. The history id the record answers is noted, so a finished cost can show it.
QCoro::Task<> costSteps(ResumableOperation& action)
{
    const ResumableOperation::Entry entry = action.entry();
    const QString name = valueText(entry, "name");
    const QString mobile = valueText(entry, "mobile");
    const QString reason = valueText(entry, "reason");
    const QDate day = QDate::fromString(valueText(entry, "day"), Qt::ISODate);
    const double total = entry.total;
    ResumableOperation* operation = &action;
    const std::function<QCoro::Task<>(QString)> record
        = [operation, name, mobile, total, reason, day](QString key) -> QCoro::Task<> {
        const QString histId = co_await sendRecord(name, mobile, total, reason, day, key);
        operation->note(QStringLiteral("histId"), histId);
    };
    co_await action.step(QStringLiteral("record"), record);
    if (action.noted(QStringLiteral("histId")).toString().isEmpty()) {
        // The record was made by an earlier attempt whose answer was lost: the same key answers the same history
        // id again and makes nothing.
        const QString histId
            = co_await sendRecord(name, mobile, total, reason, day, action.idempotencyKey(QStringLiteral("record")));
        action.note(QStringLiteral("histId"), histId);
    }
    co_await PaymentSplitService::bookEntries(AppContext::client(), entry.amounts, day, PaymentSplitService::MoneyOut,
                                              &Amounts::cleanMoney, action.bookingLedger());
}

} // namespace

OtherCostView::OtherCostView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("otherCostView"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(12, 8, 12, 8);

    auto* topBar = new QHBoxLayout;
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("costSearchField"));
    m_search->setPlaceholderText(QStringLiteral("Search by date, mobile, history id"));
    m_search->setClearButtonEnabled(true);
    m_search->setMaximumWidth(280);
    m_search->setMinimumWidth(120);
    topBar->addWidget(m_search, 1);
    m_filterButton = new QToolButton(this);
    m_filterButton->setObjectName(QStringLiteral("costFilterButton"));
    m_filterButton->setPopupMode(QToolButton::InstantPopup);
    // Room on the right for the menu arrow, so it never covers the filter's last letter.
    m_filterButton->setStyleSheet(QStringLiteral("QToolButton#costFilterButton { padding: 3px 18px 3px 6px; }"));
    m_filterButton->setText(QStringLiteral("Filter: All"));
    auto* menu = new QMenu(m_filterButton);
    menu->setObjectName(QStringLiteral("costFilterMenu"));
    auto* group = new QActionGroup(menu);
    for (const auto& [label, value] : filterEntries()) {
        QAction* action = menu->addAction(label);
        action->setObjectName(QStringLiteral("costFilter_") + value);
        action->setCheckable(true);
        action->setChecked(value == m_filter);
        group->addAction(action);
        connect(action, &QAction::triggered, this, [this, value] { setAmountFilter(value); });
    }
    m_filterButton->setMenu(menu);
    topBar->addWidget(m_filterButton);
    topBar->addStretch();
    m_refresh = new QPushButton(QStringLiteral("Refresh"), this);
    m_refresh->setObjectName(QStringLiteral("refreshCostsButton"));
    topBar->addWidget(m_refresh);
    outer->addLayout(topBar);

    m_body = new QStackedWidget(this);
    m_body->setObjectName(QStringLiteral("costBody"));
    outer->addWidget(m_body, 1);
    auto* loadingPage = new QWidget(m_body);
    auto* loadingLayout = new QVBoxLayout(loadingPage);
    m_loadingIndicator = new BusyIndicator(loadingPage);
    m_loadingIndicator->setObjectName(QStringLiteral("costLoading"));
    loadingLayout->addWidget(m_loadingIndicator, 0, Qt::AlignCenter);
    m_body->addWidget(loadingPage);
    auto* none = new QLabel(QStringLiteral("No cost history found"), m_body);
    none->setObjectName(QStringLiteral("noCostLabel"));
    none->setAlignment(Qt::AlignCenter);
    m_body->addWidget(none);
    m_listScroll = new QScrollArea(m_body);
    m_listScroll->setObjectName(QStringLiteral("costList"));
    m_listScroll->setWidgetResizable(true);
    m_listScroll->setFrameShape(QFrame::NoFrame);
    m_listScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_cards = new QWidget;
    m_cards->setObjectName(QStringLiteral("costCards"));
    m_cardsLayout = new QVBoxLayout(m_cards);
    m_cardsLayout->setContentsMargins(0, 0, 4, 0);
    m_cardsLayout->setSpacing(10);
    m_cardsLayout->addStretch();
    m_listScroll->setWidget(m_cards);
    m_body->addWidget(m_listScroll);

    auto* add = new QPushButton(QStringLiteral("Add Cost"), this);
    add->setObjectName(QStringLiteral("addCostButton"));
    add->setStyleSheet(QStringLiteral("QPushButton { background: #08AFA0; color: white; padding: 8px; "
                                      "border-radius: 8px; font-weight: bold; }"));
    outer->addWidget(add);

    connect(m_search, &QLineEdit::textChanged, this, &OtherCostView::applyFilters);
    connect(m_refresh, &QPushButton::clicked, this, &OtherCostView::reload);
    connect(add, &QPushButton::clicked, this, &OtherCostView::showAddDialog);
    auto* paging = new ScrollPaging(m_listScroll);
    connect(paging, &ScrollPaging::refreshRequested, this, &OtherCostView::reload);
    connect(paging, &ScrollPaging::nearEnd, this, &OtherCostView::showMoreCards);

    loadHistory();
    resumeUnfinished();
}

QCoro::Task<> OtherCostView::finishUnfinished()
{
    const auto left = m_action.pending(kCostSubject);
    if (!left)
        co_return;
    qCInfo(lcMoney) << "Finishing an unfinished cost" << left->operationId << "after steps" << left->doneSteps.values();
    try {
        if (!co_await m_action.resume(kCostSubject, &costSteps))
            throw backend::BackendError(QStringLiteral("Another cost is being saved."));
    } catch (...) {
        // A refusal freed it (nothing of it is left on the server); anything else keeps it for later.
        if (m_action.pending(kCostSubject))
            throw;
        qCWarning(lcMoney) << "An unfinished cost was refused:" << FailureText::of(std::current_exception());
    }
}

QCoro::Task<> OtherCostView::resumeUnfinished()
{
    if (m_saving || !m_action.pending(kCostSubject))
        co_return;
    QPointer<OtherCostView> self(this);
    m_saving = true;
    bool finished = true;
    try {
        co_await finishUnfinished();
    } catch (...) {
        finished = false;
        qCWarning(lcMoney) << "An unfinished cost could not be finished yet:"
                           << FailureText::of(std::current_exception());
    }
    if (!self)
        co_return;
    m_saving = false;
    setDialogBusy(false);
    // A dialog opened meanwhile on the cost just finished holds its texts locked: that cost is saved now.
    if (finished && m_addDialog && m_nameField && m_nameField->isReadOnly())
        m_addDialog->reject();
    if (finished)
        co_await loadHistory();
}

double OtherCostView::toNum(const QJsonValue& value)
{
    double n = 0;
    if (value.isDouble())
        n = value.toDouble();
    else if (!value.isString() || !Amounts::parse(value.toString().trimmed(), &n))
        return 0;
    return std::isfinite(n) ? n : 0;
}

QString OtherCostView::extractValue(const QString& details, const QString& label)
{
    const QString prefix = label.toLower() + u':';
    const QStringList lines = details.split(u'\n');
    for (const QString& line : lines) {
        if (line.toLower().startsWith(prefix))
            return line.mid(line.indexOf(u':') + 1).trimmed();
    }
    return {};
}

bool OtherCostView::passesAmountFilter(double amount, const QString& filter)
{
    if (filter == QLatin1String("0-100"))
        return amount >= 0 && amount <= 100;
    if (filter == QLatin1String("101-500"))
        return amount >= 101 && amount <= 500;
    if (filter == QLatin1String("501-1000"))
        return amount >= 501 && amount <= 1000;
    if (filter == QLatin1String("1001+"))
        return amount >= 1001;
    return true;
}

QList<QJsonObject> OtherCostView::filterRecords(const QList<QJsonObject>& rows, const QString& query,
                                                const QString& filter)
{
    QList<QJsonObject> out;
    for (const QJsonObject& row : rows) {
        if (!query.isEmpty()) {
            const QString details = rowText(row, "details");
            const bool found = rowText(row, "date").toLower().contains(query)
                || rowText(row, "hist_id").toLower().contains(query)
                || extractValue(details, QStringLiteral("Mobile")).toLower().contains(query)
                || details.toLower().contains(query);
            if (!found)
                continue;
        }
        if (passesAmountFilter(toNum(row.value(QStringLiteral("amount"))), filter))
            out << row;
    }
    return out;
}

int OtherCostView::cardCount() const
{
    return m_cardsLayout->count() - 1;
}

void OtherCostView::reload()
{
    loadHistory();
}

void OtherCostView::showMsg(const QString& title, const QString& message)
{
    m_lastTitle = title;
    m_lastMessage = message;
    MessageDialog::inform(this, title, message)->setObjectName(QStringLiteral("costMessage"));
}

// --- the list ----------------------------------------------------------------------------------------------

QCoro::Task<> OtherCostView::loadHistory()
{
    QPointer<OtherCostView> self(this);
    m_loading = true;
    showBody();
    const QString uid = PaymentSplitService::accountId(AppContext::client());
    if (uid.isEmpty()) {
        m_all.clear();
        m_shown.clear();
    } else {
        try {
            // Every record of the account, newest day first and the later of one day first, whatever the
            // server's cap on one read.
            const QJsonArray rows
                = co_await PagedRead::all(supabase()
                                              .from(kTable)
                                              .select(QStringLiteral("uid, date, hist_id, details, amount, created_at"))
                                              .eq(QStringLiteral("uid"), uid)
                                              .order(QStringLiteral("date"), false)
                                              .order(QStringLiteral("created_at"), false)
                                              .order(QStringLiteral("id"), false));
            if (!self)
                co_return;
            m_all.clear();
            m_all.reserve(rows.size());
            for (const QJsonValue& v : rows)
                m_all << v.toObject();
        } catch (...) {
            if (!self)
                co_return;
            // The list keeps the rows it had.
            showMsg(QStringLiteral("Load Failed"), FailureText::of(std::current_exception()));
        }
    }
    m_loading = false;
    applyFilters();
    emit recordsLoaded();
}

void OtherCostView::applyFilters()
{
    m_shown = filterRecords(m_all, m_search->text().trimmed().toLower(), m_filter);
    m_visibleCount = kWindowStep;
    rebuildCards();
    m_listScroll->verticalScrollBar()->setValue(0);
    showBody();
}

void OtherCostView::setAmountFilter(const QString& filter)
{
    m_filter = filter;
    m_filterButton->setText(QStringLiteral("Filter: ") + filter);
    for (QAction* action : m_filterButton->menu()->actions())
        action->setChecked(action->objectName() == QStringLiteral("costFilter_") + filter);
    applyFilters();
}

void OtherCostView::showBody()
{
    if (m_loading)
        m_body->setCurrentIndex(0);
    else if (m_shown.isEmpty())
        m_body->setCurrentIndex(1);
    else
        m_body->setCurrentIndex(2);
}

void OtherCostView::showMoreCards()
{
    if (m_visibleCount >= m_shown.size())
        return;
    const int from = cardCount();
    m_visibleCount += kWindowStep;
    const int to = qMin<int>(m_visibleCount, m_shown.size());
    for (int i = from; i < to; ++i)
        m_cardsLayout->insertWidget(m_cardsLayout->count() - 1, costCard(m_shown.at(i)));
}

void OtherCostView::rebuildCards()
{
    m_cards->setUpdatesEnabled(false);
    MoneyPageParts::removeCards(m_cardsLayout);
    // The expanded record stays expanded while it is shown; hidden or gone, nothing is expanded.
    if (!m_expanded.isEmpty()) {
        bool shown = false;
        for (const QJsonObject& r : std::as_const(m_shown))
            shown = shown || rowText(r, "hist_id") == m_expanded;
        if (!shown)
            m_expanded.clear();
    }
    const int to = qMin<int>(m_visibleCount, m_shown.size());
    for (int i = 0; i < to; ++i)
        m_cardsLayout->insertWidget(m_cardsLayout->count() - 1, costCard(m_shown.at(i)));
    m_cards->setUpdatesEnabled(true);
}

QWidget* OtherCostView::costCard(const QJsonObject& record)
{
    const QString histId = rowText(record, "hist_id");
    const QString details = rowText(record, "details");
    const bool expanded = !histId.isEmpty() && histId == m_expanded;
    auto* card = MoneyPageParts::listCard(m_cards, QStringLiteral("costCard_") + histId,
                                          expanded ? QStringLiteral("#08AFA0") : QStringLiteral("#dde5e8"));
    card->setProperty(kHistIdProperty, histId);
    card->setCursor(Qt::PointingHandCursor);
    auto* layout = new QVBoxLayout(card);
    layout->setSpacing(3);
    auto* head = new QHBoxLayout;
    const QString name = extractValue(details, QStringLiteral("Name"));
    auto* title = cardLabel(name.isEmpty() ? QStringLiteral("No Name") : name, QStringLiteral("costName"), card);
    title->setStyleSheet(QStringLiteral("font-size: 15px; font-weight: bold;"));
    head->addWidget(title, 1);
    const QString amount
        = QStringLiteral("\u09F3 ") + Amounts::twoDecimals(toNum(record.value(QStringLiteral("amount"))));
    auto* badge = new QLabel(card);
    badge->setObjectName(QStringLiteral("costAmountBadge"));
    badge->setStyleSheet(QStringLiteral("background: #e0f4f2; color: #066e65; font-weight: bold; padding: 3px 8px; "
                                        "border-radius: 8px;"));
    QFont badgeFont = badge->font();
    badgeFont.setBold(true);
    badge->setText(QFontMetrics(badgeFont).elidedText(amount, Qt::ElideRight, kBadgeMaxWidth - 20));
    badge->setToolTip(amount);
    badge->setMaximumWidth(kBadgeMaxWidth);
    head->addWidget(badge, 0, Qt::AlignTop);
    layout->addLayout(head);
    layout->addWidget(cardLabel(QStringLiteral("Mobile: ") + extractValue(details, QStringLiteral("Mobile")),
                                QStringLiteral("costMobile"), card));
    layout->addWidget(cardLabel(QStringLiteral("Date: ") + rowText(record, "date"), QStringLiteral("costDate"), card));
    const QString reason = extractValue(details, QStringLiteral("Cost reason"));
    layout->addWidget(cardLabel(QStringLiteral("Reason: ") + (reason.isEmpty() ? QStringLiteral("-") : reason),
                                QStringLiteral("costReason"), card));
    if (expanded) {
        auto* box = cardLabel(details, QStringLiteral("costDetails"), card);
        box->setTextInteractionFlags(Qt::TextSelectableByMouse);
        box->setStyleSheet(QStringLiteral("background: #f1f5f6; border-radius: 8px; padding: 8px;"));
        layout->addWidget(box);
    }
    card->installEventFilter(this);
    return card;
}

bool OtherCostView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        const QVariant histId = watched->property(kHistIdProperty);
        if (histId.isValid() && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            toggleCard(histId.toString());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void OtherCostView::toggleCard(const QString& histId)
{
    m_expanded = m_expanded == histId ? QString() : histId;
    const int scroll = m_listScroll->verticalScrollBar()->value();
    rebuildCards();
    m_listScroll->verticalScrollBar()->setValue(scroll);
}

// --- adding a cost -----------------------------------------------------------------------------------------

void OtherCostView::showAddDialog()
{
    openAddDialog();
}

QCoro::Task<> OtherCostView::openAddDialog()
{
    if (!co_await MoneyPageParts::methodsReady(this, &m_methods))
        co_return;
    if (m_addDialog)
        m_addDialog->deleteLater();
    auto* dialog = MoneyPageParts::titledDialog(this, QStringLiteral("Add Cost"), QStringLiteral("addCostDialog"),
                                                qMin(420, qMax(300, width() - 24)));
    m_addDialog = dialog;
    auto* layout = static_cast<QVBoxLayout*>(dialog->layout());
    const auto addLine = [&](const QString& label, const QString& name) {
        layout->addWidget(new QLabel(label, dialog));
        auto* edit = new QLineEdit(dialog);
        edit->setObjectName(name);
        layout->addWidget(edit);
        return edit;
    };
    m_nameField = addLine(QStringLiteral("Name"), QStringLiteral("costNameField"));
    m_mobileField = addLine(QStringLiteral("Mobile"), QStringLiteral("costMobileField"));
    m_mobileField->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    layout->addWidget(new QLabel(QStringLiteral("Cost reason"), dialog));
    m_reasonField = new QPlainTextEdit(dialog);
    m_reasonField->setObjectName(QStringLiteral("costReasonField"));
    m_reasonField->setTabChangesFocus(true);
    m_reasonField->setFixedHeight(m_reasonField->fontMetrics().lineSpacing() * 3 + 14);
    layout->addWidget(m_reasonField);

    const QList<QVariantMap> listed = MoneyPageParts::keyedMethods(m_methods);
    m_amountFields = new MethodAmountFields(dialog);
    m_amountFields->setTotalVisible(false);
    // A cost that stopped part-way (in this run or an earlier one) is finished with what it started with: its
    // texts and amounts come back locked, and the retry makes no second record and books no method twice.
    const auto pending = m_action.pending(kCostSubject);
    m_unfinishedNote = MoneyPageParts::unfinishedNote(dialog);
    m_unfinishedNote->setVisible(pending.has_value());
    layout->insertWidget(1, m_unfinishedNote);
    m_amountFields->setMethods(listed, pending ? pending->entry.amounts : PaymentSplit {});
    layout->addWidget(m_amountFields);

    const auto buttons
        = MoneyPageParts::addCloseAndAction(dialog, QStringLiteral("closeAddCostButton"),
                                            QStringLiteral("Add Cost Record"), QStringLiteral("addCostRecordButton"));
    m_closeButton = buttons.close;
    m_saveButton = buttons.action;
    connect(m_saveButton, &QPushButton::clicked, this, [this] { saveCost(); });
    if (pending) {
        m_nameField->setText(valueText(pending->entry, "name"));
        m_mobileField->setText(valueText(pending->entry, "mobile"));
        m_reasonField->setPlainText(valueText(pending->entry, "reason"));
        lockInputs();
    }
    setDialogBusy(m_action.isRunning());
    dialog->open();
}

void OtherCostView::lockInputs()
{
    if (m_nameField)
        m_nameField->setReadOnly(true);
    if (m_mobileField)
        m_mobileField->setReadOnly(true);
    if (m_reasonField)
        m_reasonField->setReadOnly(true);
    if (m_amountFields)
        m_amountFields->setLocked(true);
    if (m_unfinishedNote)
        m_unfinishedNote->show();
}

void OtherCostView::setDialogBusy(bool busy)
{
    MoneyPageParts::setCloseAndActionBusy(m_saveButton, m_closeButton, busy);
}

QCoro::Task<> OtherCostView::saveCost()
{
    if (m_saving || !m_amountFields || !m_nameField || !m_mobileField || !m_reasonField)
        co_return;
    QPointer<OtherCostView> self(this);
    m_saving = true;
    struct Release
    {
        QPointer<OtherCostView> view;
        ~Release()
        {
            if (view)
                view->m_saving = false;
        }
    } release { self };
    // An unfinished cost goes on with what it captured, whatever the fields hold.
    const auto pending = m_action.pending(kCostSubject);
    const ResumableOperation::Entry entry = pending
        ? pending->entry
        : costEntry(m_amountFields->amounts(), m_amountFields->total(), m_nameField->text().trimmed(),
                    m_mobileField->text().trimmed(), m_reasonField->toPlainText().trimmed());
    const QString warning = QStringLiteral("Warning");
    if (!(entry.total > 0)) {
        showMsg(warning, QStringLiteral("Please enter payment amount"));
        co_return;
    }
    if (valueText(entry, "name").isEmpty()) {
        showMsg(warning, QStringLiteral("Please enter name"));
        co_return;
    }
    if (valueText(entry, "mobile").isEmpty()) {
        showMsg(warning, QStringLiteral("Please enter mobile"));
        co_return;
    }
    if (valueText(entry, "reason").isEmpty()) {
        showMsg(warning, QStringLiteral("Please enter cost reason"));
        co_return;
    }
    setDialogBusy(true);
    auto histId = std::make_shared<QString>();
    std::exception_ptr failure;
    try {
        const ResumableOperation::Body body = [histId](ResumableOperation& action) -> QCoro::Task<> {
            co_await costSteps(action);
            *histId = action.noted(QStringLiteral("histId")).toString();
        };
        if (!co_await m_action.run(entry, body))
            throw backend::BackendError(QStringLiteral("Another cost is being saved."));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        // A refusal freed the cost: the entries may be changed and tried again. Any other failure may have
        // reached the server, so the cost stays this one (same keys) until it is finished.
        if (m_action.pending(kCostSubject))
            lockInputs();
        setDialogBusy(false);
        showMsg(QStringLiteral("Failed"), FailureText::of(failure));
        emit saveFinished(false);
        co_return;
    }
    setDialogBusy(false);
    if (m_addDialog)
        m_addDialog->accept();
    showMsg(QStringLiteral("Success"), QStringLiteral("Cost record added successfully\n\nHistory ID: ") + *histId);
    co_await loadHistory();
    if (!self)
        co_return;
    emit saveFinished(true);
}
