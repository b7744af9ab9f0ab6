/*
 * Lists an account's cash bookings from the backend, filtered by day, direction and amount range,
 * as cards in a scrolling list. The constructor builds a title bar, a filter grid and a ListStates
 * body, then starts the first load. Each filter change calls loadCashHistory with reset, which
 * restores the page limit. Scrolling near the end raises m_limit by kPageStep and reads again from
 * the first row. Day and direction go into the server query; the amount range is applied here to
 * the rows that come back. m_request marks the newest load so an older answer is dropped, and
 * rebuild redraws the labels and cards from m_rows, m_loading and m_failure.
 */
#include "views/money/daily_cash_view.h"

#include "backend/failure_text.h"
#include "backend/supabase_client.h"
#include "common/cash_record.h"
#include "core/log_categories.h"
#include "money/cash_booking.h"
#include "money/money_rows.h"
#include "platform/clock.h"
#include "shared/payment_split_service.h"
#include "ui/app_theme.h"
#include "ui/common/amount_field_validator.h"
#include "ui/common/message_dialog.h"
#include "views/widgets/list_states.h"
#include "views/widgets/money_page_parts.h"
#include "views/widgets/scroll_paging.h"

#include <QCalendarWidget>
#include <QDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <exception>
#include <optional>

namespace {

// The direction filter values; any other value, such as "all", matches neither and so leaves the
// direction unfiltered.
const QString kOut = QStringLiteral("out");
const QString kIn = QStringLiteral("in");

// Parses trimmed field text; empty, non-numeric, infinite or NaN text gives nullopt, which callers
// treat as no bound. For example " 50 " gives 50 and "abc" gives nullopt.
std::optional<double> number(const QString& text)
{
    bool ok = false;
    const double d = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return std::nullopt;
    return d;
}

// Shortest form with up to 12 significant digits, so a preset of 100000 reads "100000" rather than
// in exponent form.
QString amountText(double v)
{
    return QString::number(v, 'g', 12);
}

// A word-wrapping label owned by parent and named so it can be found by object name.
QLabel* label(const QString& text, const QString& name, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setWordWrap(true);
    return l;
}

} // namespace

// The span of days the date picker's calendar lets the user choose.
const QDate DailyCashView::kFirstDay(2024, 1, 1);
const QDate DailyCashView::kLastDay(2100, 1, 1);

// m_pickedDate starts at today by the clock while the date field stays empty, so the first load
// covers all days.
DailyCashView::DailyCashView(backend::SupabaseClient* client, const Clock& clock, QWidget* parent)
    : QWidget(parent)
    , m_client(client)
    , m_clock(clock)
    , m_pickedDate(clock.now().date())
{
    setObjectName(QStringLiteral("dailyCashView"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(12, 8, 12, 8);

    auto* bar = new QHBoxLayout;
    m_title = label(titleText(m_type), QStringLiteral("pageTitle"), this);
    AppTheme::setRole(m_title, AppTheme::Role::sectionTitle);
    auto* refresh = new QPushButton(QStringLiteral("Refresh"), this);
    refresh->setObjectName(QStringLiteral("refreshButton"));
    bar->addWidget(m_title, 1);
    bar->addWidget(refresh);
    outer->addLayout(bar);

    // Filters: the day (read-only, set by its calendar button), the direction menu and the amount panel.
    m_dateBox = new QWidget(this);
    auto* dateRow = new QHBoxLayout(m_dateBox);
    dateRow->setContentsMargins(0, 0, 0, 0);
    dateRow->addWidget(new QLabel(QStringLiteral("Date"), m_dateBox));
    m_dateField = new QLineEdit(m_dateBox);
    m_dateField->setObjectName(QStringLiteral("dateField"));
    m_dateField->setPlaceholderText(QStringLiteral("Date"));
    // Read-only, so the field only ever holds the picker's "yyyy-MM-dd" text or nothing, and the
    // query can send it unchanged.
    m_dateField->setReadOnly(true);
    dateRow->addWidget(m_dateField, 1);
    auto* calendar = new QToolButton(m_dateBox);
    calendar->setObjectName(QStringLiteral("calendarButton"));
    calendar->setText(QStringLiteral("Pick"));
    calendar->setToolTip(QStringLiteral("Select Date"));
    dateRow->addWidget(calendar);
    m_typeButton = new QPushButton(typeFilterLabel(m_type), this);
    m_typeButton->setObjectName(QStringLiteral("typeFilterButton"));
    auto* menu = new QMenu(m_typeButton);
    menu->setObjectName(QStringLiteral("typeMenu"));
    const QList<QPair<QString, QString>> types { { QStringLiteral("all"), QStringLiteral("typeAll") },
                                                 { kOut, QStringLiteral("typeOut") },
                                                 { kIn, QStringLiteral("typeIn") } };
    // Each action captures its own value; "all" is neither kOut nor kIn, so choosing it drops the
    // history pattern from the query.
    for (const auto& [value, name] : types) {
        QAction* action = menu->addAction(typeFilterLabel(value));
        action->setObjectName(name);
        connect(action, &QAction::triggered, this, [this, value] { setType(value); });
    }
    m_typeButton->setMenu(menu);
    m_amountButton = new QPushButton(amountLabel(m_minText, m_maxText) + QStringLiteral("  ▾"), this);
    m_amountButton->setObjectName(QStringLiteral("amountFilterButton"));
    // Left empty here; applyFilterLayout places the three filter widgets according to the window's
    // width.
    m_filters = new QGridLayout;
    outer->addLayout(m_filters);

    // The empty label is kept so rebuild can reword it for the current direction.
    m_body = new ListStates({}, {}, this);
    m_empty = m_body->addEmpty(emptyText(m_type), QStringLiteral("emptyText"));
    m_body->addError(QStringLiteral("cashHistoryError"));
    auto* cards = new QWidget;
    m_listLayout = new QVBoxLayout(cards);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_list = new QScrollArea(m_body);
    m_list->setObjectName(QStringLiteral("cashHistoryList"));
    m_list->setWidgetResizable(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setWidget(cards);
    m_body->addList(m_list);
    outer->addWidget(m_body, 1);

    // Scrolling near the end asks for another page; the pull refresh reloads from the first page,
    // while the Refresh button reloads at the current limit so the cards already read stay in
    // count.
    auto* paging = new ScrollPaging(m_list, kLoadMoreDistance);
    paging->setParent(this);
    connect(paging, &ScrollPaging::nearEnd, this, &DailyCashView::loadMore);
    connect(paging, &ScrollPaging::refreshRequested, this, [this] { reload(true); });
    connect(refresh, &QPushButton::clicked, this, [this] { reload(false); });
    connect(calendar, &QToolButton::clicked, this, &DailyCashView::pickDate);
    connect(m_amountButton, &QPushButton::clicked, this, &DailyCashView::openAmountFilterPanel);

    // The widgets exist by now, so they can be placed; rebuild fills the labels before the first
    // load shows its loading state.
    applyFilterLayout();
    rebuild();
    loadCashHistory(true);
}

QString DailyCashView::dateText() const
{
    return m_dateField->text();
}

// Text is trimmed but not parsed. Examples: both empty gives "Amount"; "100" and "100" give
// "Amount 100"; "50" and "200" give "50 - 200"; only "50" gives "Above 50"; only "200" gives
// "Below 200".
QString DailyCashView::amountLabel(const QString& minText, const QString& maxText)
{
    const QString min = minText.trimmed();
    const QString max = maxText.trimmed();
    if (min.isEmpty() && max.isEmpty())
        return QStringLiteral("Amount");
    if (!min.isEmpty() && !max.isEmpty())
        return min == max ? QStringLiteral("Amount ") + min : min + QStringLiteral(" - ") + max;
    if (!min.isEmpty())
        return QStringLiteral("Above ") + min;
    return QStringLiteral("Below ") + max;
}

// Bounds are inclusive and an unparseable bound is ignored. With 50 and 200, 200 is kept and 201
// is dropped; with 100 and 100, only an amount of exactly 100 is kept; with no usable bound every
// amount is kept.
bool DailyCashView::amountKept(double amount, const QString& minText, const QString& maxText)
{
    const auto min = number(minText);
    const auto max = number(maxText);
    if (min && max)
        return *min == *max ? amount == *min : (*min <= amount && amount <= *max);
    if (min)
        return amount >= *min;
    if (max)
        return amount <= *max;
    return true;
}

QString DailyCashView::titleText(const QString& type)
{
    if (type == kOut)
        return QStringLiteral("Cash Out History");
    if (type == kIn)
        return QStringLiteral("Cash In History");
    return QStringLiteral("Cash Out/In History");
}

QString DailyCashView::emptyText(const QString& type)
{
    if (type == kOut)
        return QStringLiteral("No cash out history found");
    if (type == kIn)
        return QStringLiteral("No cash in history found");
    return QStringLiteral("No cash history found");
}

// The two directions are labelled with CashRecord's own names for them.
QString DailyCashView::typeFilterLabel(const QString& type)
{
    if (type == kOut)
        return CashRecord::kCashOut;
    if (type == kIn)
        return CashRecord::kCashIn;
    return QStringLiteral("All");
}

// The amounts the amount panel offers, before they are narrowed by the other field's value.
QList<double> DailyCashView::presetAmounts()
{
    return { 0, 50, 100, 200, 300, 500, 1000, 2000, 5000, 10000, 20000, 50000, 100000 };
}

// --- loading -----------------------------------------------------------------------------------------------

void DailyCashView::reload(bool reset)
{
    loadCashHistory(reset);
}

QCoro::Task<> DailyCashView::loadCashHistory(bool reset)
{
    QPointer<DailyCashView> self(this);
    if (reset) {
        m_limit = kPageStep;
        m_hasMore = true;
    }
    // A newer load (another filter) makes this one's answer stale: it is dropped when it comes.
    const quint64 request = m_request.start();
    // Set before rebuild so a fresh load shows the loading ring at once.
    m_loading = true;
    rebuild();
    const QString uid = PaymentSplitService::accountId(m_client);
    // Without an account id no query is sent: the list is emptied and ends as a success with no
    // failure text.
    if (uid.isEmpty()) {
        m_rows.clear();
        m_failure.clear();
        m_loading = false;
        rebuild();
        emit loaded();
        co_return;
    }
    // The filters are copied before the await; a change made while the request runs starts its own
    // load, and this one keeps judging rows by these copies.
    const QString type = m_type;
    const int limit = m_limit;
    const QString minText = m_minText;
    const QString maxText = m_maxText;
    auto query = m_client->from(CashBooking::kHistory).select(QStringLiteral("*")).eq(QStringLiteral("uid"), uid);
    // The day comes from the field text, not m_pickedDate; an empty field means every day.
    const QString day = m_dateField->text().trimmed();
    if (!day.isEmpty())
        query.eq(QStringLiteral("date"), day);
    if (type == kOut)
        query.ilike(QStringLiteral("history"), QStringLiteral("%Type: Cash Out%"));
    else if (type == kIn)
        query.ilike(QStringLiteral("history"), QStringLiteral("%Type: Cash In%"));
    query.order(QStringLiteral("created_at"), false, false).limit(limit);
    // The exception is held rather than let out so the lifetime and staleness checks below run
    // first.
    QJsonArray fetched;
    std::exception_ptr failure;
    try {
        fetched = co_await query.execute();
    } catch (...) {
        failure = std::current_exception();
    }
    // The view may be gone after the await, and a newer load owns m_loading and the rows, so
    // either case leaves everything untouched.
    if (!self || !m_request.isLatest(request))
        co_return;
    m_loading = false;
    if (failure) {
        // The rows shown before stay; with none, the failure stands in their place.
        m_failure = QStringLiteral("Failed to load cash history: ") + FailureText::of(failure);
        rebuild();
        emit loaded();
        co_return;
    }
    m_failure.clear();
    m_rows.clear();
    // The type filter is the server's pattern match alone: a booking whose reason mentions "Type: Cash Out" is
    // listed under "Cash Out" as well, as the record text itself says so.
    for (const CashHistoryRow& booking : MoneyRows::records<CashHistoryRow>(MoneyRows::objects(fetched)))
        if (amountKept(booking.amount, minText, maxText))
            m_rows << booking;
    // Judged on the rows fetched, before the amount filter: with a limit of 20, 20 fetched and 5
    // kept, more may still exist.
    m_hasMore = fetched.size() >= limit;
    rebuild();
    emit loaded();
}

void DailyCashView::loadMore()
{
    // No second read while any load runs, and none once the last read returned fewer rows than the
    // limit.
    if (m_loading || m_loadingMore || !m_hasMore)
        return;
    loadMoreCashHistory();
}

// The larger limit is kept by passing reset as false; m_loadingMore keeps the cards on screen
// during the read, and is cleared only if the view still exists.
QCoro::Task<> DailyCashView::loadMoreCashHistory()
{
    QPointer<DailyCashView> self(this);
    m_loadingMore = true;
    m_limit += kPageStep;
    co_await loadCashHistory(false);
    if (self)
        m_loadingMore = false;
}

// --- the list ----------------------------------------------------------------------------------------------

QWidget* DailyCashView::buildItem(const CashHistoryRow& row)
{
    // The card has no parent until rebuild adds it to the list layout.
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("cashCard"));
    card->setFrameShape(QFrame::StyledPanel);
    auto* col = new QVBoxLayout(card);
    const QString& name = row.name;
    auto* nameLabel = label(name.isEmpty() ? QStringLiteral("No Name") : name, QStringLiteral("cardName"), card);
    AppTheme::setRole(nameLabel, AppTheme::Role::strong);
    col->addWidget(nameLabel);
    const QString& mobile = row.mobile;
    col->addWidget(label(QStringLiteral("Mobile: ") + (mobile.isEmpty() ? QStringLiteral("-") : mobile),
                         QStringLiteral("cardMobile"), card));
    const QString& amount = row.amountText;
    const QString& type = row.type;
    const bool out = row.isCashOut();
    // The amount is shown as a gain only for a non-negative amount that is not cash out; a cash in
    // of -20 or any cash out shows in the error role.
    const bool green = row.amount >= 0 && !out;
    auto* amountLabel = label(QStringLiteral("Amount: ") + (amount.isEmpty() ? QStringLiteral("0.00") : amount),
                              QStringLiteral("cardAmount"), card);
    AppTheme::setRole(amountLabel, green ? AppTheme::Role::gainText : AppTheme::Role::errorText);
    col->addWidget(amountLabel);
    auto* typeLabel = label(type.isEmpty() ? QStringLiteral("-") : type, QStringLiteral("cardType"), card);
    AppTheme::setRole(typeLabel, out ? AppTheme::Role::errorText : AppTheme::Role::gainText);
    col->addWidget(typeLabel);
    const QString& reason = row.reason;
    if (!reason.isEmpty())
        col->addWidget(label(QStringLiteral("Reason: ") + reason, QStringLiteral("cardReason"), card));
    // The whole record text is shown under the parsed fields as a caption.
    auto* whole = label(row.history, QStringLiteral("cardRecord"), card);
    AppTheme::setRole(whole, AppTheme::Role::caption);
    col->addWidget(whole);
    return card;
}

void DailyCashView::rebuild()
{
    // The title and both filter buttons are refreshed on every call, before the loading check, so
    // they follow a filter change at once.
    m_title->setText(titleText(m_type));
    m_typeButton->setText(typeFilterLabel(m_type));
    m_amountButton->setText(amountLabel(m_minText, m_maxText) + QStringLiteral("  ▾"));
    if (m_loading) {
        // The cards stay while more are read; a fresh load shows the ring.
        if (!m_loadingMore)
            m_body->showLoading();
        return;
    }
    // Old cards are taken out before the new ones go in, and the stretch keeps a short list at the
    // top.
    MoneyPageParts::takeOutWidgets(m_listLayout);
    for (const CashHistoryRow& row : std::as_const(m_rows))
        m_listLayout->addWidget(buildItem(row));
    m_listLayout->addStretch(1);
    m_empty->setText(emptyText(m_type));
    m_body->showRows(m_rows.size(), m_failure);
}

void DailyCashView::applyFilterLayout()
{
    // Each widget is removed first so it sits in the grid only once before being placed again.
    m_filters->removeWidget(m_dateBox);
    m_filters->removeWidget(m_typeButton);
    m_filters->removeWidget(m_amountButton);
    // The window's width decides, not the page's: the navigation beside the page must not fold the filters.
    if (window()->width() < kWideFilters) {
        // Narrow: the date spans a row of its own and the two filter buttons share the row below
        // at equal width.
        m_filters->addWidget(m_dateBox, 0, 0, 1, 2);
        m_filters->addWidget(m_typeButton, 1, 0);
        m_filters->addWidget(m_amountButton, 1, 1);
        m_filters->setColumnStretch(0, 1);
        m_filters->setColumnStretch(1, 1);
        m_filters->setColumnStretch(2, 0);
    } else {
        // Wide: all three on one row, with only the date stretching.
        m_filters->addWidget(m_dateBox, 0, 0);
        m_filters->addWidget(m_typeButton, 0, 1);
        m_filters->addWidget(m_amountButton, 0, 2);
        m_filters->setColumnStretch(0, 1);
        m_filters->setColumnStretch(1, 0);
        m_filters->setColumnStretch(2, 0);
    }
}

void DailyCashView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Re-placed on every resize so the filters follow the window's width.
    applyFilterLayout();
}

// --- the filters -------------------------------------------------------------------------------------------

void DailyCashView::setType(const QString& type)
{
    // Any direction change resets paging and reads again.
    m_type = type;
    loadCashHistory(true);
}

void DailyCashView::pickDate()
{
    // Only one picker at a time; the flag is cleared when the dialog finishes, whether by OK or
    // Cancel.
    if (m_picking)
        return;
    m_picking = true;
    // An empty field is filled with today when the picker opens, and the calendar starts on
    // m_pickedDate.
    if (m_dateField->text().isEmpty()) {
        m_pickedDate = m_clock.now().date();
        m_dateField->setText(m_pickedDate.toString(QStringLiteral("yyyy-MM-dd")));
    }
    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("datePicker"));
    dialog->setWindowTitle(QStringLiteral("Select Date"));
    // The dialog deletes itself once closed.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_datePicker = dialog;
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(new QLabel(QStringLiteral("Select Date"), dialog));
    auto* calendar = new QCalendarWidget(dialog);
    calendar->setObjectName(QStringLiteral("calendar"));
    calendar->setDateRange(kFirstDay, kLastDay);
    calendar->setSelectedDate(m_pickedDate);
    layout->addWidget(calendar);
    auto* buttons = new QHBoxLayout;
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), dialog);
    cancel->setObjectName(QStringLiteral("datePickerCancel"));
    auto* ok = new QPushButton(QStringLiteral("OK"), dialog);
    ok->setObjectName(QStringLiteral("datePickerOk"));
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    // Only OK sets the day: it is written in the same form the query sends and the list is read
    // again from the first page.
    connect(dialog, &QDialog::accepted, this, [this, calendar] {
        m_pickedDate = calendar->selectedDate();
        m_dateField->setText(m_pickedDate.toString(QStringLiteral("yyyy-MM-dd")));
        loadCashHistory(true);
    });
    connect(dialog, &QDialog::finished, this, [this] { m_picking = false; });
    dialog->open();
}

void DailyCashView::showSimpleMsg(const QString& title, const QString& message, QWidget* parent)
{
    // The last message is kept as "title: message" text.
    m_lastMessage = title + QStringLiteral(": ") + message;
    MessageDialog::inform(parent, title, message);
}

// At most one amount panel: an open one is closed first. The fields start from the applied bounds,
// and edits take effect only on OK or All.
void DailyCashView::openAmountFilterPanel()
{
    if (m_amountPanel)
        m_amountPanel->close();
    auto* panel = new QDialog(this);
    panel->setObjectName(QStringLiteral("amountPanel"));
    panel->setWindowTitle(QStringLiteral("Amount"));
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setMaximumWidth(220);
    m_amountPanel = panel;
    auto* layout = new QVBoxLayout(panel);
    auto* all = new QPushButton(QStringLiteral("All"), panel);
    all->setObjectName(QStringLiteral("amountAllButton"));
    layout->addWidget(all);
    auto* minField = new QLineEdit(m_minText, panel);
    minField->setObjectName(QStringLiteral("minField"));
    minField->setPlaceholderText(QStringLiteral("min filed"));
    minField->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    auto* maxField = new QLineEdit(m_maxText, panel);
    maxField->setObjectName(QStringLiteral("maxField"));
    maxField->setPlaceholderText(QStringLiteral("max filed"));
    maxField->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    AmountFieldValidator::install(minField, AmountFieldValidator::Filter::None);
    AmountFieldValidator::install(maxField, AmountFieldValidator::Filter::None);
    layout->addWidget(minField);
    layout->addWidget(maxField);
    auto* header = label(QString(), QStringLiteral("presetHeader"), panel);
    AppTheme::setRole(header, AppTheme::Role::strong);
    auto* presets = new QListWidget(panel);
    presets->setObjectName(QStringLiteral("presetList"));
    presets->setMaximumHeight(160);
    header->hide();
    presets->hide();
    layout->addWidget(header);
    layout->addWidget(presets);
    auto* ok = new QPushButton(QStringLiteral("OK"), panel);
    ok->setObjectName(QStringLiteral("amountOkButton"));
    layout->addWidget(ok);

    // The presets offered fit the field last touched: below the max for the min field, above the min for the max
    // field; choosing one fills that field.
    auto target = std::make_shared<QPointer<QLineEdit>>();
    // Presets are strictly below the max for the min field and strictly above the min for the max
    // field. With a max of 500 the min field offers 0 to 300; with an unparseable other field all
    // presets are shown.
    const auto showPresets = [=](QLineEdit* field) {
        *target = field;
        const bool forMin = field == minField;
        header->setText(forMin ? QStringLiteral("Below Max") : QStringLiteral("Above Min"));
        const auto bound = number(forMin ? maxField->text() : minField->text());
        presets->clear();
        for (double v : presetAmounts())
            if (!bound || (forMin ? v < *bound : v > *bound))
                presets->addItem(amountText(v));
        header->show();
        presets->show();
    };
    for (QLineEdit* field : { minField, maxField }) {
        connect(field, &QLineEdit::textEdited, panel, [=] { showPresets(field); });
        // Selection and cursor moves only switch the list when the focused field is not already
        // its target, so moving within one field does not rebuild it.
        connect(field, &QLineEdit::selectionChanged, panel, [=] {
            if (field->hasFocus() && *target != field)
                showPresets(field);
        });
        connect(field, &QLineEdit::cursorPositionChanged, panel, [=] {
            if (field->hasFocus() && *target != field)
                showPresets(field);
        });
    }
    // A chosen preset only fills the field; nothing is applied until OK.
    connect(presets, &QListWidget::itemClicked, panel, [=](QListWidgetItem* item) {
        if (*target)
            (*target)->setText(item->text());
    });
    // All clears both bounds and reloads, whatever the fields hold.
    connect(all, &QPushButton::clicked, this, [this, panel] {
        m_minText.clear();
        m_maxText.clear();
        panel->close();
        loadCashHistory(true);
    });
    connect(ok, &QPushButton::clicked, this, [this, panel, minField, maxField] {
        const auto min = number(minField->text());
        const auto max = number(maxField->text());
        // A min of 300 with a max of 200 brings a warning and leaves the panel open; text that
        // does not parse passes this check.
        if (min && max && *min > *max) {
            showSimpleMsg(QStringLiteral("Warning"), QStringLiteral("Min cannot be greater than Max"), panel);
            return;
        }
        // The trimmed text is stored, not the number, so amountLabel shows it as typed and
        // amountKept parses it on each load.
        m_minText = minField->text().trimmed();
        m_maxText = maxField->text().trimmed();
        panel->close();
        loadCashHistory(true);
    });
    panel->open();
}
