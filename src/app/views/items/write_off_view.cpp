/*
 * Runs a write-off page shaped by a WriteOffConfig, shared by the expired and damaged pages.
 * Records mode lists earlier write-offs and Entry mode lists items that can be written off, each
 * read a page at a time by a backend procedure with the search text. At construction start looks
 * up the signed-in user's name and loads the records, while finishUnfinished finishes write-offs
 * whose answer was lost. Clicking an entry card opens a WriteOffDialog whose save sends a new
 * write-off or finishes the item's pending one, and success reloads the entries. All loads share
 * m_loads, so only the latest answer is shown.
 */
#include "views/items/write_off_view.h"

#include "backend/failure_text.h"
#include "backend/supabase_client.h"
#include "backend/value_text.h"
#include "core/log_categories.h"
#include "items/write_off_save.h"
#include "platform/clock.h"
#include "shared/amounts.h"
#include "shared/item_record.h"
#include "ui/app_theme.h"
#include "ui/common/busy_indicator.h"
#include "ui/common/snack_bar.h"
#include "ui/common/wrap_label.h"
#include "utils/local_session.h"
#include "views/widgets/card_list_area.h"
#include "views/widgets/item_card.h"
#include "views/widgets/write_off_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

#include <exception>
#include <stdexcept>

namespace {

// Entry cards: expiry judged by checked month, stock with its fraction, an "Expired" badge and no
// "Exp" badge.
ItemCard::Options writeOffCardOptions()
{
    ItemCard::Options o;
    o.layout = ItemCard::Options::Layout::Stock;
    o.expiryMode = ExpiryRule::Mode::ByCheckedMonth;
    o.stockText = ItemCard::Options::StockText::WithFraction;
    o.priceText = ItemCard::Options::PriceText::NumberText;
    o.expiredBadge = true;
    o.expBadge = false;
    return o;
}

/// A backend's own refusal, as opposed to a dropped connection or an unreadable answer.
bool isBackendRefusal(const backend::BackendError& e)
{
    return !e.isNetworkError();
}

} // namespace

// Fields not set here keep WriteOffConfig's own defaults; the damaged configuration overrides
// several of them.
WriteOffConfig WriteOffConfig::expired()
{
    WriteOffConfig c;
    c.name = QStringLiteral("expiredEntryView");
    c.title = QStringLiteral("Expired Products & Entry");
    c.recordsProcedure = QStringLiteral("get_expired_stock");
    c.entryProcedure = QStringLiteral("get_expired_entry");
    c.itemType = QStringLiteral("expire");
    c.recordsHint = QStringLiteral("Search expired stock...");
    c.entryHint = QStringLiteral("Search expired entry...");
    c.recordsButton = QStringLiteral("Expired Stock");
    c.entryButton = QStringLiteral("Expire Entry");
    c.emptyRecords = QStringLiteral("No expired stock found");
    c.emptyEntry = QStringLiteral("No expired entry found");
    c.dialogTitle = QStringLiteral("Expire Entry");
    c.successMessage = QStringLiteral("Expire Entry completed successfully");
    return c;
}

// Unlike the expired page, records wait for the user lookup and the name is trimmed. The Entry
// button only switches mode, and a spinner shows only for the first records page. Unreadable entry
// rows are skipped, entry failures go to a snack bar, and with no month picker the write-off is
// dated today.
WriteOffConfig WriteOffConfig::damaged()
{
    WriteOffConfig c;
    c.name = QStringLiteral("damageEntryView");
    c.title = QStringLiteral("Damaged Products & Entry");
    c.recordsProcedure = QStringLiteral("get_damage_stock");
    c.entryProcedure = QStringLiteral("get_damage_entry");
    c.itemType = QStringLiteral("damage");
    c.recordsHint = QStringLiteral("Search damage stock...");
    c.entryHint = QStringLiteral("Search damage entry...");
    c.recordsButton = QStringLiteral("Damage Stock");
    c.entryButton = QStringLiteral("Damage Entry");
    c.emptyRecords = QStringLiteral("No damage stock found");
    c.emptyEntry = QStringLiteral("Type at least 3 letters to search");
    c.dialogTitle = QStringLiteral("Damage Entry");
    c.successMessage = QStringLiteral("Damage Entry completed successfully");
    c.recordsAfterLookup = true;
    c.trimUserName = true;
    c.entryButtonLoads = false;
    c.progressOnEveryLoad = false;
    c.tolerantRows = true;
    c.entryFailurePrefix = QStringLiteral("Damage Entry load failed: ");
    c.monthPicker = false;
    return c;
}

WriteOffView::WriteOffView(WriteOffConfig config, backend::SupabaseClient* client, Preferences& prefs,
                           const Clock& clock, QWidget* parent)
    : QWidget(parent)
    , m_config(std::move(config))
    , m_client(client)
    , m_prefs(prefs)
    , m_clock(clock)
{
    setObjectName(m_config.name);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    auto* title = new QLabel(m_config.title, this);
    title->setObjectName(QStringLiteral("pageTitle"));
    AppTheme::setRole(title, AppTheme::Role::pageHeading);
    layout->addWidget(title);
    m_unfinishedLabel = new QLabel(this);
    m_unfinishedLabel->setObjectName(QStringLiteral("writeOffUnfinishedNote"));
    m_unfinishedLabel->setWordWrap(true);
    AppTheme::setRole(m_unfinishedLabel, AppTheme::Role::pendingText);
    m_unfinishedLabel->hide();
    layout->addWidget(m_unfinishedLabel);

    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("writeOffSearch"));
    m_search->addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView), QLineEdit::LeadingPosition);
    m_search->setMinimumHeight(34);
    layout->addWidget(m_search);
    connect(m_search, &QLineEdit::textChanged, this, &WriteOffView::onSearchChanged);

    CardListArea::Layout bodyLayout;
    bodyLayout.nearEndDistance = kNearEnd;
    bodyLayout.pullMessage = false;
    m_body = new CardListArea({ QStringLiteral("writeOffBody"), QStringLiteral("writeOffBusy"),
                                QStringLiteral("writeOffList"), QStringLiteral("writeOffMessageScroll"),
                                QStringLiteral("writeOffMessage") },
                              bodyLayout, this);
    connect(m_body, &CardListArea::nearEnd, this, &WriteOffView::onScroll);

    // An extra page of the body, shown by showState in Records mode after a backend refusal sets
    // m_error.
    m_errorPage = new QWidget;
    auto* errorLayout = new QVBoxLayout(m_errorPage);
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("writeOffErrorCard"));
    AppTheme::setRole(card, AppTheme::Role::card);
    auto* cardLayout = new QVBoxLayout(card);
    m_errorTitleLabel = new QLabel;
    m_errorTitleLabel->setObjectName(QStringLiteral("writeOffErrorTitle"));
    m_errorTitleLabel->setAlignment(Qt::AlignCenter);
    m_errorTitleLabel->setWordWrap(true);
    AppTheme::setRole(m_errorTitleLabel, AppTheme::Role::screenTitle);
    m_errorDetailLabel = new QLabel;
    m_errorDetailLabel->setObjectName(QStringLiteral("writeOffErrorDetail"));
    m_errorDetailLabel->setAlignment(Qt::AlignCenter);
    m_errorDetailLabel->setWordWrap(true);
    cardLayout->addWidget(m_errorTitleLabel);
    cardLayout->addWidget(m_errorDetailLabel);
    errorLayout->addStretch(1);
    errorLayout->addWidget(card);
    errorLayout->addStretch(1);
    m_body->addPage(m_errorPage);
    layout->addWidget(m_body, 1);

    auto* buttons = new QHBoxLayout;
    m_recordsButton = new QPushButton(m_config.recordsButton, this);
    m_recordsButton->setObjectName(QStringLiteral("writeOffRecordsButton"));
    m_entryButton = new QPushButton(m_config.entryButton, this);
    m_entryButton->setObjectName(QStringLiteral("writeOffEntryButton"));
    for (QPushButton* b : { m_recordsButton, m_entryButton }) {
        b->setMinimumHeight(38);
        buttons->addWidget(b, 1);
    }
    layout->addLayout(buttons);
    connect(m_recordsButton, &QPushButton::clicked, this, &WriteOffView::showRecordsMode);
    connect(m_entryButton, &QPushButton::clicked, this, &WriteOffView::showEntryMode);

    // showState runs first so the body shows a state before any load. start and finishUnfinished
    // are started without waiting and run side by side.
    showState();
    start();
    finishUnfinished();
}

WriteOffView::~WriteOffView() = default;

backend::SupabaseClient& WriteOffView::client() const
{
    return *m_client;
}

bool WriteOffView::hasClient() const
{
    return m_client != nullptr;
}

QString WriteOffView::accountId() const
{
    // Empty without a client or a signed-in user.
    return hasClient() ? client().auth().currentUserId() : QString();
}

// --- write-offs left unfinished ---------------------------------------------------------------------

namespace {

// Line shown while the page finishes a write-off. It is keyed by item id in m_unfinishedLines, and
// notFinishedYet replaces it if the finish gets no answer either.
QString beingFinished(const WriteOffSave::Unfinished& left)
{
    return QStringLiteral("An earlier write-off of %1 x %2 that got no answer is being finished.")
        .arg(left.itemName, Amounts::reportText(left.qty));
}

QString notFinishedYet(const WriteOffSave::Unfinished& left)
{
    return QStringLiteral("An earlier write-off of %1 x %2 may have been applied and is not finished yet: it is "
                          "finished, never twice, when this page opens again or from its item's dialog.")
        .arg(left.itemName, Amounts::reportText(left.qty));
}

} // namespace

// A write-off whose answer was lost (a time-out, a closed program) is said on the page and finished from here with
// what it captured, before anyone looks for the item again.
QCoro::Task<> WriteOffView::finishUnfinished()
{
    // m_finishing keeps a second run from starting while one is in flight; finishEntry refuses
    // then too.
    if (!hasClient() || m_finishing)
        co_return;
    // Only write-offs of this page's item type are taken.
    const QList<WriteOffSave::Unfinished> left = WriteOffSave::unfinished(m_client, m_config.itemType);
    if (left.isEmpty())
        co_return;
    QPointer<WriteOffView> self(this);
    m_finishing = true;
    // Every line is shown before any finish is sent, so the note covers all of them while they run
    // one after the other.
    for (const WriteOffSave::Unfinished& one : left)
        m_unfinishedLines.insert(one.itemId, beingFinished(one));
    showUnfinished();
    bool anyDone = false;
    for (const WriteOffSave::Unfinished& one : left) {
        QString refused;
        bool kept = false;
        try {
            // Three outcomes. No answer keeps the write-off pending with a changed line; a refusal
            // drops the line and tells it in a snack bar; success drops the line and shows the
            // success message.
            co_await WriteOffSave::finish(m_client, one.itemType, one.itemId);
        } catch (const WriteOffSave::NoAnswer&) {
            kept = true;
        } catch (const std::exception& e) {
            refused = FailureText::of(e);
        }
        // The page may have closed while waiting.
        if (!self)
            co_return;
        if (kept) {
            m_unfinishedLines.insert(one.itemId, notFinishedYet(one));
            continue;
        }
        m_unfinishedLines.remove(one.itemId);
        if (!refused.isEmpty()) {
            SnackBar::show(this, QStringLiteral("Entry failed: ") + refused, SnackBar::Kind::Error);
            continue;
        }
        anyDone = true;
        SnackBar::show(this, m_config.successMessage, SnackBar::Kind::Success);
    }
    m_finishing = false;
    showUnfinished();
    // A dialog opened meanwhile on an item finished now has nothing left to send.
    if (m_dialog && m_dialog->isUnfinished() && !m_dialog->isBusy()
        && !m_unfinishedLines.contains(m_dialog->property("itemId").toString()))
        m_dialog->close();
    // Only a finish that went through changes the lists, so only then is the current mode's first
    // page loaded again.
    if (anyDone)
        loadPage(Mode(m_mode), false);
    emit unfinishedSettled();
}

QString WriteOffView::unfinishedText() const
{
    // The label may keep old text while hidden; an empty map means empty text.
    return m_unfinishedLines.isEmpty() ? QString() : m_unfinishedLabel->text();
}

void WriteOffView::showUnfinished()
{
    // QMap values come in key order, so the lines are sorted by item id, one per line.
    m_unfinishedLabel->setText(QStringList(m_unfinishedLines.values()).join(u'\n'));
    m_unfinishedLabel->setVisible(!m_unfinishedLines.isEmpty());
}

// --- start and user lookup -------------------------------------------------------------------------

QCoro::Task<> WriteOffView::start()
{
    // Expired kind: records load at once, and the user lookup runs alongside through init; the
    // records do not wait for it.
    if (!m_config.recordsAfterLookup) {
        init();
        co_await loadRecords();
        co_return;
    }
    QPointer<WriteOffView> self(this);
    bool found = true;
    try {
        // Damaged kind: records load only after the lookup. A lookup that throws leaves the page
        // without records, though localLoaded is still emitted; a lookup that finds no session
        // does not throw, so records still load.
        co_await loadLocal();
    } catch (const std::exception& e) {
        found = false;
        qCWarning(lcItems).noquote() << "write-off: user lookup failed:" << FailureText::of(e);
    }
    if (!self)
        co_return;
    emit localLoaded();
    if (found)
        co_await loadRecords();
}

// The lookup alone, for pages that load records without it. A failure is only logged, and opening
// the dialog tries the lookup again.
QCoro::Task<> WriteOffView::init()
{
    QPointer<WriteOffView> self(this);
    try {
        co_await loadLocal();
    } catch (const std::exception& e) {
        qCWarning(lcItems).noquote() << "write-off: user lookup failed:" << FailureText::of(e);
    }
    if (self)
        emit localLoaded();
}

// Without a stored session every field keeps its value. m_userName keeps the untrimmed name unless
// trimUserName is set, but the performer is always trimmed.
QCoro::Task<> WriteOffView::loadLocal()
{
    QPointer<WriteOffView> self(this);
    const std::optional<QMap<QString, QString>> session = co_await LocalSession::load(m_prefs);
    if (!self || !session)
        co_return;
    QString userName = session->value(LocalSession::kUsername);
    if (m_config.trimUserName)
        userName = userName.trimmed();
    m_userName = userName;
    m_userNameKey = WriteOffRules::userNameKey(userName);
    if (!hasClient()) {
        m_performer = userName.trimmed();
        co_return;
    }
    // When a control_logusers row of this account matches the session name, the performer is the
    // username as stored there; otherwise it is the session name itself, and no matching row is
    // not an error.
    const std::optional<QJsonObject> row = co_await client()
                                               .from(QStringLiteral("control_logusers"))
                                               .select(QStringLiteral("username"))
                                               .eq(QStringLiteral("uid"), accountId())
                                               .eq(QStringLiteral("username"), userName)
                                               .limit(1)
                                               .maybeSingle();
    if (!self)
        co_return;
    m_performer = row ? ValueText::of(row->value(QStringLiteral("username"))).trimmed() : userName.trimmed();
}

// --- loading ---------------------------------------------------------------------------------------

QCoro::Task<> WriteOffView::loadRecords(bool more)
{
    co_await loadPage(Records, more);
}

QCoro::Task<> WriteOffView::loadEntries(bool more)
{
    co_await loadPage(Entry, more);
}

// Loads the first page (more false) or the next one of the mode's list. A first page replaces the
// list only when its answer arrives, and every call takes a number from m_loads so an older call's
// answer is dropped.
QCoro::Task<> WriteOffView::loadPage(Mode mode, bool more)
{
    // A next page is asked for only when nothing loads and the list has not ended.
    if (more && (m_loading || m_loadingMore || !m_hasMore))
        co_return;
    const quint64 load = m_loads.start();
    // The offset moves on only when the next page has arrived: a failed next page is asked for again.
    int requested = 0;
    if (more) {
        m_loadingMore = true;
        // With m_offset at 0 the next page asks for offset kPageSize. m_offset becomes that only
        // when the rows arrive, so a failure asks for the same offset again.
        requested = m_offset + WriteOffRules::kPageSize;
    } else {
        m_offset = 0;
        m_hasMore = true;
        m_loadingMore = false; // a next page still on its way belongs to the older list
    }
    m_loading = true;
    m_firstPageLoading = !more;
    // The search is read before the request, so later typing starts its own load instead of
    // changing this one.
    const QString search = m_search->text().trimmed();
    showState();
    // Without a client nothing is requested; the flags are reset so the page is not left busy.
    if (!hasClient()) {
        m_loading = false;
        m_firstPageLoading = false;
        m_loadingMore = false;
        showState();
        emit listSettled();
        co_return;
    }

    const QString procedure = mode == Records ? m_config.recordsProcedure : m_config.entryProcedure;
    bool arrived = false;
    const QJsonObject params { { QStringLiteral("p_search"), search },
                               { QStringLiteral("p_limit"), WriteOffRules::kPageSize },
                               { QStringLiteral("p_offset"), requested } };
    QPointer<WriteOffView> self(this);
    try {
        const QJsonArray rows = backend::SupabaseClient::asArray(co_await client().rpc(procedure, params));
        if (!self || !m_loads.isLatest(load))
            co_return;
        // Rows are read into locals first, so a row that fails in strict Entry mode throws before
        // either list changes.
        QList<WriteOffRules::Record> records;
        QList<StockItem> items;
        for (const QJsonValue& v : rows) {
            const QJsonObject row = v.toObject();
            if (mode == Records) {
                records.append(WriteOffRules::Record::fromRow(row));
            } else if (m_config.tolerantRows) {
                // Tolerant rows: an item row that cannot be read is skipped. Strict rows: it fails
                // the whole page.
                if (const auto item = WriteOffRules::tolerantEntryItem(row))
                    items.append(*item);
            } else {
                const auto item = WriteOffRules::entryItem(row);
                if (!item)
                    throw std::runtime_error("an item row has no data object");
                items.append(*item);
            }
        }
        if (mode == Records) {
            if (!more)
                m_records.clear();
            m_records.append(records);
        } else {
            if (!more)
                m_items.clear();
            m_items.append(items);
        }
        m_offset = requested;
        // A page shorter than kPageSize ends the list; a full last page costs one more request
        // that returns no rows.
        m_hasMore = rows.size() == WriteOffRules::kPageSize;
        m_loadingMore = false;
        arrived = true;
    } catch (const backend::BackendError& e) {
        if (!self || !m_loads.isLatest(load))
            co_return;
        // BackendError is caught before the general handler, so its message, details and hint can
        // be used.
        m_loadingMore = false;
        // Pages with an entryFailurePrefix tell Entry failures in a snack bar. A failed first page
        // clears the items; a failed next page keeps them.
        if (mode == Entry && !m_config.entryFailurePrefix.isEmpty()) {
            SnackBar::show(this, m_config.entryFailurePrefix + e.message(), SnackBar::Kind::Error);
            if (!more)
                m_items.clear();
        } else if (isBackendRefusal(e)) {
            // A refusal by the backend fills the error page, which shows in Records mode only; a
            // network failure is only logged and the list is kept.
            m_items.clear();
            m_error = true;
            m_errorTitle = e.message();
            m_errorDetail = WriteOffRules::errorDetail(e.details(), e.hint());
        } else {
            qCWarning(lcItems).noquote() << "write-off: loading" << procedure << "failed:" << e.message();
        }
    } catch (const std::exception& e) {
        if (!self || !m_loads.isLatest(load))
            co_return;
        m_loadingMore = false;
        if (mode == Entry && !m_config.entryFailurePrefix.isEmpty()) {
            SnackBar::show(this, m_config.entryFailurePrefix + FailureText::of(e), SnackBar::Kind::Error);
            if (!more)
                m_items.clear();
        } else {
            qCWarning(lcItems).noquote() << "write-off: loading" << procedure << "failed:" << FailureText::of(e);
        }
    }
    m_loading = false;
    m_firstPageLoading = false;
    showState();
    emit listSettled();
    // A list still shorter than its view asks for its next page at once; a failed page waits for a scroll. The
    // page's cards are laid out first: the end of the list before them is where the reader scrolled to ask for it.
    if (arrived && m_hasMore)
        m_body->paging()->checkLaidOut();
}

// --- modes, search and paging ----------------------------------------------------------------------

void WriteOffView::showRecordsMode()
{
    // m_error is cleared only by switching modes, so the error page stays until a mode button is
    // pressed.
    m_mode = Records;
    m_error = false;
    loadPage(Records, false);
}

void WriteOffView::showEntryMode()
{
    m_mode = Entry;
    m_error = false;
    // When the Entry button does not load, the list keeps its items and only the screen is
    // redrawn; a long enough search loads it.
    if (m_config.entryButtonLoads)
        loadPage(Entry, false);
    else
        showState();
}

void WriteOffView::onSearchChanged(const QString& text)
{
    const QString search = text.trimmed();
    // In Records mode every change reloads, however short. In Entry mode a trimmed search under
    // kMinSearch characters does not.
    if (m_mode == Entry && search.size() < WriteOffRules::kMinSearch) {
        // Too short to search: the list empties and no answer still on its way may fill it again.
        m_loads.cancel();
        m_loading = false;
        m_firstPageLoading = false;
        m_loadingMore = false;
        m_items.clear();
        m_offset = 0;
        m_hasMore = true;
        showState();
        emit listSettled();
        return;
    }
    // Each keystroke starts a first-page load; m_loads drops the answers of the loads it
    // overtakes.
    loadPage(Mode(m_mode), false);
}

void WriteOffView::onScroll()
{
    // A nearEnd while a message or the error page shows asks for nothing.
    if (!m_body->cardsShown())
        return;
    loadPage(Mode(m_mode), true);
}

// --- the screen ------------------------------------------------------------------------------------

void WriteOffView::showState()
{
    m_search->setPlaceholderText(m_mode == Records ? m_config.recordsHint : m_config.entryHint);
    const auto paint = [](QPushButton* b, bool current) {
        AppTheme::setRole(b, current ? AppTheme::Role::selectedSegment : AppTheme::Role::segment);
    };
    paint(m_recordsButton, m_mode == Records);
    paint(m_entryButton, m_mode == Entry);

    // The error page wins only in Records mode; in Entry mode the list or its message shows even
    // after a refusal.
    if (m_mode == Records && m_error) {
        m_errorTitleLabel->setText(m_errorTitle);
        m_errorDetailLabel->setText(m_errorDetail);
        m_body->setCurrentWidget(m_errorPage);
        return;
    }
    // Spinner on every load for pages set so; otherwise only while the first records page loads.
    const bool progress = m_config.progressOnEveryLoad ? m_loading : (m_mode == Records && m_firstPageLoading);
    if (progress) {
        m_body->showBusy();
        return;
    }
    if (m_mode == Records ? m_records.isEmpty() : m_items.isEmpty()) {
        const bool shortSearch = m_search->text().trimmed().size() < WriteOffRules::kMinSearch;
        // On pages without a spinner on every load, an Entry search still on its way shows a blank
        // rather than the empty text, which would read as nothing found.
        const bool quiet = m_mode == Entry && !m_config.progressOnEveryLoad && m_firstPageLoading && !shortSearch;
        m_body->showMessage(quiet ? QString() : m_mode == Records ? m_config.emptyRecords : m_config.emptyEntry);
        return;
    }
    buildList();
    m_body->showCards();
}

void WriteOffView::buildList()
{
    const qsizetype count = m_mode == Records ? m_records.size() : m_items.size();
    // A next page adds its cards under those shown; anything else builds the list again.
    const bool append = m_shownMode == m_mode && m_shownCount >= 0 && m_shownCount <= count
        && m_body->cardCount() == m_shownCount && m_loadingMore == false && m_offset > 0;
    // Appending needs the same mode, a count not shrunk, the body holding exactly the cards
    // counted, no next page in flight and m_offset above 0. After a first page m_offset is 0, so
    // the list is built whole; when the second page arrives m_offset is kPageSize and only its new
    // cards are added.
    if (!append) {
        m_body->clearCards();
        m_shownCount = 0;
    }
    const QDate today = m_clock.now().date();
    for (int i = m_shownCount; i < count; ++i) {
        if (m_mode == Records) {
            m_body->appendCard(recordCard(m_records.at(i)));
        } else {
            const StockItem item = m_items.at(i);
            auto* card = new ItemCard(item, today, writeOffCardOptions());
            // Each card captures its own item, so the dialog opens with the item as drawn even if
            // the list reloads later.
            connect(card, &ItemCard::clicked, this, [this, item] { showWriteOffDialog(item); });
            m_body->appendCard(card);
        }
    }
    m_shownMode = m_mode;
    m_shownCount = int(count);
}

// Record cards are not clickable; qty, byp and mrp are shown as the text the record holds.
QWidget* WriteOffView::recordCard(const WriteOffRules::Record& record) const
{
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("writeOffRecordCard"));
    AppTheme::setRole(card, AppTheme::Role::card);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(10, 6, 10, 6);
    const auto label = [&](const QString& text, const char* objectName, const char* role = nullptr) {
        auto* l = new QLabel(text);
        l->setObjectName(QLatin1String(objectName));
        if (role)
            AppTheme::setRole(l, role);
        return l;
    };
    // One line each, ending in an ellipsis with the whole name as the tooltip when it is longer than the card.
    const auto oneLine = [&](const QString& text, const char* objectName, const char* role) {
        auto* l = new WrapLabel(text, 1);
        l->setObjectName(QLatin1String(objectName));
        AppTheme::setRole(l, role);
        return l;
    };
    layout->addWidget(oneLine(record.itemName, "recordName", AppTheme::Role::strong));
    layout->addWidget(oneLine(record.company, "recordCompany", AppTheme::Role::caption));
    auto* figures = new QHBoxLayout;
    figures->addWidget(label(record.qty, "recordQty"), 1, Qt::AlignLeft);
    figures->addWidget(label(record.byp, "recordByp"), 1, Qt::AlignHCenter);
    figures->addWidget(label(record.mrp, "recordMrp"), 1, Qt::AlignRight);
    layout->addLayout(figures);
    return card;
}

// --- the entry dialog ------------------------------------------------------------------------------

QCoro::Task<> WriteOffView::showWriteOffDialog(StockItem item)
{
    // The dialog opens only with a signed-in user, an item id, and the user's name key and
    // performer; missing user information is looked up once more first.
    const QString itemId = item.id;
    const QString itemName = WriteOffRules::itemName(item);
    const QString company = WriteOffRules::company(item);
    const QString uid = accountId();
    if (uid.isEmpty()) {
        SnackBar::show(this, QStringLiteral("User UID is missing"), SnackBar::Kind::Error);
        co_return;
    }
    if (itemId.isEmpty()) {
        SnackBar::show(this, QStringLiteral("Item ID is missing"), SnackBar::Kind::Error);
        co_return;
    }
    QPointer<WriteOffView> self(this);
    if (m_userNameKey.isEmpty() || m_performer.isEmpty()) {
        try {
            co_await loadLocal();
        } catch (const std::exception& e) {
            if (self)
                qCWarning(lcItems).noquote() << "write-off: user lookup failed:" << FailureText::of(e);
            co_return; // the dialog does not open
        }
        if (!self)
            co_return;
        if (m_userNameKey.isEmpty() || m_performer.isEmpty()) {
            SnackBar::show(this, QStringLiteral("User information could not be loaded"), SnackBar::Kind::Error);
            co_return;
        }
    }
    // One dialog at a time: an open one is closed before the new one is made.
    if (m_dialog)
        m_dialog->close();
    auto* dialog = new WriteOffDialog(m_config.dialogTitle, itemName, m_config.monthPicker, m_clock.now(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The dialog deletes itself on close, and finishUnfinished reads this itemId to close a dialog
    // whose item it has finished.
    dialog->setProperty("itemId", itemId);
    // An earlier write-off of the item that got no answer is finished from here, as it was captured.
    if (const auto earlier = WriteOffSave::pending(m_client, m_config.itemType, itemId))
        dialog->setUnfinished(earlier->qty);
    // Gives an error text when the user's name key or performer is missing, else an empty string.
    dialog->setCheck([this] {
        return m_userNameKey.isEmpty() || m_performer.isEmpty() ? QStringLiteral("User information is missing")
                                                                : QString();
    });
    // Missing prices count as 0 in the entry.
    const double unitBuy = item.buyPrice.value_or(0);
    const double unitMrp = item.salePrice.value_or(0);
    // A save whose answer was lost is finished by the next save of the item, under its own history id (see
    // WriteOffSave): the history id made here is used only when nothing of the item is unfinished.
    dialog->setSave([this, uid, itemId, itemName, company, unitBuy, unitMrp](double qty, QDateTime chosen) {
        // Checked again at save time, since a pending write-off of the item may have appeared
        // after the dialog opened.
        if (WriteOffSave::pending(m_client, m_config.itemType, itemId))
            return finishEntry(itemId);
        WriteOffRules::Entry e;
        e.uid = uid;
        e.itemType = m_config.itemType;
        // The month picker's date is used only when the page has one; otherwise the entry is dated
        // today.
        e.createdAt = WriteOffRules::createdAt(m_config.monthPicker ? chosen.date() : m_clock.now().date());
        // The history id is built from the user's name key and the current time in milliseconds.
        e.histId = WriteOffRules::histId(m_userNameKey, m_clock.now().toMSecsSinceEpoch());
        e.itemId = itemId;
        e.qty = qty;
        e.unitBuy = unitBuy;
        e.unitMrp = unitMrp;
        e.itemName = itemName;
        e.company = company;
        e.performer = m_performer;
        return sendEntry(e);
    });
    m_dialog = dialog;
    dialog->show();
}

// Finishes an item's pending write-off from its dialog; its exceptions go back to the caller that
// awaits the save.
QCoro::Task<> WriteOffView::finishEntry(QString itemId)
{
    QPointer<WriteOffView> self(this);
    // Refused while finishUnfinished runs, so the same write-off is not finished twice at once.
    if (m_finishing)
        throw std::runtime_error("The page is finishing this write-off: wait for it.");
    try {
        co_await WriteOffSave::finish(&client(), m_config.itemType, itemId);
    } catch (const WriteOffSave::NoAnswer&) {
        // No answer again: the page note shows the still pending write-off, and the exception is
        // passed on.
        if (self) {
            if (const auto kept = WriteOffSave::pending(m_client, m_config.itemType, itemId))
                m_unfinishedLines.insert(itemId, notFinishedYet(*kept));
            showUnfinished();
        }
        throw;
    }
    if (!self)
        co_return;
    m_unfinishedLines.remove(itemId);
    showUnfinished();
    SnackBar::show(this, m_config.successMessage, SnackBar::Kind::Success);
    // The finished write-off changes the items, so the entry list loads again from its first page.
    loadPage(Entry, false);
}

// Sends a new write-off. A lost answer becomes a page note, an earlier write-off finished instead
// reloads the entries, and both exceptions are passed on after the page has reacted.
QCoro::Task<> WriteOffView::sendEntry(WriteOffRules::Entry entry)
{
    QPointer<WriteOffView> self(this);
    try {
        co_await WriteOffSave::send(&client(), entry);
    } catch (const WriteOffSave::NoAnswer&) {
        // Said on the page too, so closing the dialog does not hide it.
        if (self) {
            if (const auto kept = WriteOffSave::pending(m_client, m_config.itemType, entry.itemId))
                m_unfinishedLines.insert(entry.itemId, notFinishedYet(*kept));
            showUnfinished();
        }
        throw;
    } catch (const WriteOffSave::EarlierWriteOffFinished&) {
        // The earlier write-off is on record now: the lists show it, and the dialog tells what was not sent.
        if (self)
            loadPage(Entry, false);
        throw;
    }
    if (!self)
        co_return;
    qCDebug(lcItems).noquote() << "write-off saved:" << entry.itemType << entry.itemId << entry.qty;
    SnackBar::show(this, m_config.successMessage, SnackBar::Kind::Success);
    // Success reloads the entry list from its first page, so the new stock shows.
    loadPage(Entry, false);
}
