/*
 * Lists the account's stock items in pages with a search box, and opens a side panel where a
 * clicked item can be edited and its barcode shown, or created by the server when it has none.
 * Reads go through ItemPages into m_records. m_list gives each first page, search or next page a
 * token, so an answer that arrives after a newer list has started is dropped, while m_pages keeps
 * the offset and the more-to-come and next-page state. showList turns m_records into cards a page
 * at a time, and a click reopens the record by its index in openEditPanel. updateItem checks the
 * edit fields, sends them in one RPC and, on success, reloads the list before closing the panel.
 */
#include "views/items/all_items_view.h"

#include "backend/failure_text.h"
#include "backend/supabase_client.h"
#include "backend/value_text.h"
#include "core/log_categories.h"
#include "items/edit_expire_date.h"
#include "items/expire_date_input.h"
#include "items/item_pages.h"
#include "platform/clock.h"
#include "printing/code128_encoder.h"
#include "shared/amounts.h"
#include "shared/item_record.h"
#include "ui/app_theme.h"
#include "ui/busy_button.h"
#include "ui/common/amount_field_validator.h"
#include "ui/common/busy_indicator.h"
#include "ui/common/message_dialog.h"
#include "ui/common/snack_bar.h"
#include "views/widgets/card_list_area.h"
#include "views/widgets/item_card.h"

#include <QDate>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

// The list shows this when the search text is empty or shorter than ItemPages::kMinSearch; a read
// that comes back empty or fails replaces it with its own message.
const QString AllItemsView::kMinimumMessage = QStringLiteral("Type minimum 3 character");

/// The Code 128 symbol of a text, as wide as the widget and 95 px high, with the text under the bars.
class BarcodeSymbol : public QWidget
{
public:
    // Upper bound for the bars; the widget's minimum height adds 16 px below it for the text line.
    static constexpr int kBarsHeight = 95;

    explicit BarcodeSymbol(QWidget* parent = nullptr)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("itemBarcodeSymbol"));
        setMinimumHeight(kBarsHeight + 16);
    }

    // Triggers a repaint, so the bars always follow the latest code.
    void setCode(const QString& code)
    {
        m_code = code;
        update();
    }
    QString code() const { return m_code; }

protected:
    // The bars take min(kBarsHeight, height minus one text line), so the text line beneath always
    // fits; an empty code leaves a plain white box.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        if (m_code.isEmpty())
            return;
        const int textHeight = fontMetrics().height();
        const int barsHeight = qMin(kBarsHeight, height() - textHeight);
        try {
            // A quiet zone of ten modules' width on each side keeps the symbol readable by a scanner.
            const QList<bool> modules = Code128Encoder::modules(m_code);
            // Integer division gives about ten modules' width per side, never under 10 px: width
            // 400 with 100 modules gives 400 / 120 = 3, times 10 = 30 px each side and 340 px of
            // bars; width 100 gives 0, raised to 10, and 80 px of bars.
            const int quiet = qMax(10, width() / qMax<int>(1, int(modules.size()) + 20) * 10);
            const QImage bars = Code128Encoder::renderModules(modules, QSize(width() - 2 * quiet, barsHeight));
            p.drawImage(quiet, 0, bars);
        } catch (const std::exception&) {
            // A text no symbol can carry shows as its text alone.
        }
        p.setPen(Qt::black);
        // Drawn even when encoding threw, so the code stays readable as text.
        p.drawText(QRect(0, barsHeight, width(), textHeight), Qt::AlignCenter, m_code);
    }

private:
    QString m_code;
};

namespace {

// A null role skips theming, leaving the label in the default look.
QLabel* textLabel(const QString& text, const QString& objectName, const char* role = nullptr)
{
    auto* l = new QLabel(text);
    l->setObjectName(objectName);
    if (role)
        AppTheme::setRole(l, role);
    return l;
}

/// A figure as the edit panel shows it: the text the record holds ("12.50" stays "12.50"), or, for a record that
/// holds only the number, its shortest exact text; empty when the item has none.
QString editFigureText(const QString& asHeld, const std::optional<double>& value)
{
    if (!asHeld.isEmpty())
        return asHeld;
    // With no number either, the field is emptied and its placeholder hint shows instead.
    return value ? ValueText::number(*value) : QString();
}

} // namespace

// One entry per edit field, in display order: buildEditPanel lays fields out by index and puts the
// expiry error row after index 12 (Expire Date). An empty parameter (stock, use percent) keeps the
// field out of the update RPC, and a null fill clears the field on every open. The number flag
// decides whether updateParameters sends a parsed figure or the trimmed text.
const QList<AllItemsView::EditField>& AllItemsView::editFields()
{
    using Fill = QString (*)(const StockItem&);
    // Built once, on the first call, and shared by every view.
    static const QList<EditField> fields {
        { "editBrandName", "Brand Name", "Nexum", [](const StockItem& i) { return i.name; }, "p_ans", false },
        { "editStrength", "Strength", "20mg", [](const StockItem& i) { return i.strength; }, "p_str", false },
        { "editLocation", "Location(Rack)", "Rack-A1", [](const StockItem& i) { return i.rack; }, "p_locat", false },
        { "editMrp", "Unit Price (MRP)", "7",
          [](const StockItem& i) { return editFigureText(i.salePriceText, i.salePrice); }, "p_dpr", true },
        { "editByp", "Unit Price (BYP)", "6",
          [](const StockItem& i) { return editFigureText(i.buyPriceText, i.buyPrice); }, "p_sfx", true },
        { "editForm", "Form", "Tablet", [](const StockItem& i) { return i.form; }, "p_bfs", false },
        { "editSize", "Size", "100ml", [](const StockItem& i) { return i.size; }, "p_siz", false },
        { "editStock", "Total Stock Qty", "5000",
          [](const StockItem& i) { return editFigureText(i.stockText, i.stock); }, "", false },
        { "editUsePercent", "Use (%)", "10", Fill(nullptr), "", false },
        { "editUnitType", "Unit Type", "pcs", [](const StockItem& i) { return i.unit; }, "p_unt", false },
        { "editMinSell", "Min Sell", "0", [](const StockItem& i) { return editFigureText(i.minSellText, i.minSell); },
          "p_min_sell", true },
        { "editAlertQty", "Short Alert Qty", "50",
          [](const StockItem& i) { return editFigureText(i.alertLevelText, i.alertLevel); }, "p_hal", false },
        { "editExpireDate", "Expire Date", "2026-08-20", [](const StockItem& i) { return i.expiry; }, "p_cdt", false },
        { "editCompany", "Company Name", "Square", [](const StockItem& i) { return i.company; }, "p_bbg", false },
        { "editGeneric", "Generic Name", "Esomeprazole", [](const StockItem& i) { return i.genericName; }, "p_bgn",
          false },
    };
    return fields;
}

// Maps each RPC parameter back to its field so the field's text can be looked up by object name.
// Each name in the fixed list below must be a parameter of some editFields entry, because the
// looked-up entry is used without a check.
QJsonObject AllItemsView::updateParameters(const QString& itemId, const QHash<QString, QString>& fieldTexts)
{
    QHash<QString, const EditField*> byParameter;
    for (const EditField& f : editFields())
        if (*f.parameter)
            byParameter.insert(QLatin1String(f.parameter), &f);
    // The record's id identifies the row being updated; it is sent trimmed.
    QJsonObject params { { QStringLiteral("p_old_item_id"), itemId.trimmed() } };
    for (const char* name : { "p_ans", "p_bbg", "p_bfs", "p_bgn", "p_cdt", "p_dpr", "p_hal", "p_sfx", "p_unt",
                              "p_min_sell", "p_siz", "p_str", "p_locat" }) {
        const EditField* f = byParameter.value(QLatin1String(name));
        const QString text = fieldTexts.value(QLatin1String(f->objectName)).trimmed();
        // Number fields go as doubles, and text that does not parse becomes 0 ("abc" or an empty
        // field both send 0); the other fields go as trimmed text.
        if (f->number)
            params.insert(QLatin1String(name), Amounts::parseOr(text, 0.0));
        else
            params.insert(QLatin1String(name), text);
    }
    return params;
}

// Returns the first failing rule's message, checked in this order, or nullopt when every rule
// passes; updateItem shows that message and stops.
std::optional<QString> AllItemsView::validateEditInputs(const QHash<QString, QString>& fieldTexts)
{
    const auto t = [&](const char* name) { return fieldTexts.value(QLatin1String(name)).trimmed(); };
    if (t("editBrandName").isEmpty() || t("editMrp").isEmpty() || t("editByp").isEmpty() || t("editStock").isEmpty())
        return QStringLiteral("Name, MRP, Buy and Stock cannot be empty.");
    double mrp = 0;
    // Holds the parsed buy price and stock only to prove they parse; their values are not used
    // here.
    double unused = 0;
    if (!Amounts::parse(t("editMrp"), &mrp))
        return QStringLiteral("MRP must be a valid number.");
    // An item sold at 0 would leave the counter for nothing, which the add page refuses as well.
    if (!(mrp > 0))
        return QStringLiteral("MRP must be greater than 0.");
    if (!Amounts::parse(t("editByp"), &unused))
        return QStringLiteral("Buy price must be a valid number.");
    if (!Amounts::parse(t("editStock"), &unused))
        return QStringLiteral("Stock must be a valid number.");
    const QString expiry = t("editExpireDate");
    // The expiry is optional: only a non-empty text must be a valid yyyy-MM-dd date.
    if (!expiry.isEmpty() && !EditExpireDateFormatter::isValidDate(expiry))
        return QStringLiteral("Expire Date must be in format yyyy-MM-dd");
    return std::nullopt;
}

// buildLayout must come first, because showList, showPanel and the first read touch the widgets it
// creates.
AllItemsView::AllItemsView(backend::SupabaseClient* client, const Clock& clock, QWidget* parent)
    : QWidget(parent)
    , m_client(client)
    , m_clock(clock)
{
    setObjectName(QStringLiteral("allItemsView"));
    buildLayout();
    showList();
    showPanel();
    loadInitialItems();
}

AllItemsView::~AllItemsView() = default;

// Dereferenced unchecked; readFirstPage and loadMoreItems reach it only after accountId returned a
// non-empty id, which needs a client.
backend::SupabaseClient& AllItemsView::client() const
{
    return *m_client;
}

QString AllItemsView::accountId() const
{
    // No client answers an empty id, which the readers turn into "User not found".
    if (!m_client)
        return {};
    return client().auth().currentUserId();
}

// --- list ----------------------------------------------------------------------------------------

QCoro::Task<> AllItemsView::loadInitialItems()
{
    co_await readFirstPage(QString());
}

// Three cases for the trimmed, lower-cased text: empty reloads the full list, too short clears the
// list and shows the hint without any request, and anything longer reads the first matching page.
QCoro::Task<> AllItemsView::searchItems(QString text)
{
    const QString q = text.trimmed().toLower();
    m_searchText = q;
    if (q.isEmpty()) {
        m_listMessage = kMinimumMessage;
        co_await readFirstPage(QString());
        co_return;
    }
    if (q.size() < ItemPages::kMinSearch) {
        // Marks any running read as stale, so a late answer cannot refill the list the short text
        // just cleared.
        m_list.cancel();
        m_loading = false;
        m_records.clear();
        m_pages.restart(false);
        m_listMessage = kMinimumMessage;
        showList();
        emit listSettled();
        co_return;
    }
    m_listMessage.clear();
    co_await readFirstPage(q);
}

// Starts a new list from offset 0, filtered by search when that is non-empty. It ends with a
// showList and listSettled on every path except when the view is gone or a newer list has started
// meanwhile.
QCoro::Task<> AllItemsView::readFirstPage(QString search)
{
    // Each call takes a fresh token, so reads still running from earlier keystrokes find they are
    // no longer latest and drop their answers.
    const quint64 list = m_list.start();
    m_loading = true;
    m_pages.restart(true);
    m_records.clear();
    const QString uid = accountId();
    // Without a signed-in account no request is made: paging ends and the message says so.
    if (uid.isEmpty()) {
        m_loading = false;
        m_pages.end();
        m_listMessage = QStringLiteral("User not found");
        showList();
        emit listSettled();
        co_return;
    }
    // m_loading is set, so this shows the busy state and clears any old cards.
    showList();
    const bool searching = !search.isEmpty();
    // Detects the view being destroyed while awaiting; the checks below test it before touching
    // any member.
    QPointer<AllItemsView> self(this);
    try {
        const QList<StockItem> got = co_await ItemPages::read(client(), uid, search, 0);
        if (!self || !m_list.isLatest(list))
            co_return;
        // Takes the answer as the first page, replacing rather than appending.
        m_pages.take(m_records, got, true);
        m_loading = false;
        if (got.isEmpty())
            m_listMessage = searching ? QStringLiteral("No item found") : QStringLiteral("No items found");
    } catch (const std::exception& e) {
        if (!self || !m_list.isLatest(list))
            co_return;
        m_loading = false;
        // Paging ends after a failed first page, so scrolling does not ask for a next page of a
        // list that never loaded.
        m_pages.end();
        m_listMessage = QStringLiteral("Error loading items");
        SnackBar::show(
            this,
            (searching ? QStringLiteral("Failed to search items: ") : QStringLiteral("Failed to load items: "))
                + FailureText::of(e),
            SnackBar::Kind::Error);
    }
    showList();
    emit listSettled();
}

// Does nothing while a first page or another next page is running, or once no more pages remain.
QCoro::Task<> AllItemsView::loadMoreItems()
{
    if (m_loading || m_pages.loadingMore || !m_pages.hasMore)
        co_return;
    // The list this page belongs to: a first page or search started meanwhile makes it stale.
    const quint64 list = m_list.start();
    // Set before showList, so the end row switches to the busy ring while the page loads.
    m_pages.loadingMore = true;
    const QString uid = accountId();
    if (uid.isEmpty()) {
        m_pages.end();
        showList();
        emit listSettled();
        co_return;
    }
    showList();
    // A stored text shorter than the minimum is not sent as a filter, so the next page continues
    // the unfiltered list.
    const QString search = m_searchText.size() >= ItemPages::kMinSearch ? m_searchText : QString();
    QPointer<AllItemsView> self(this);
    try {
        const QList<StockItem> got = co_await ItemPages::read(client(), uid, search, m_pages.offset);
        if (!self || !m_list.isLatest(list))
            co_return;
        // Appends the page to m_records; m_pages moves its offset and more-to-come state on.
        m_pages.take(m_records, got, false);
    } catch (const std::exception& e) {
        if (!self || !m_list.isLatest(list))
            co_return;
        // Only the busy flag is cleared and hasMore stays as it was, so the next near-end scroll
        // asks for this page again.
        m_pages.loadingMore = false;
        SnackBar::show(this, QStringLiteral("Failed to load more items: ") + FailureText::of(e), SnackBar::Kind::Error);
    }
    showList();
    emit listSettled();
}

// Used after a save and by pull-to-refresh; a stored search text, short ones included, goes
// through searchItems again.
QCoro::Task<> AllItemsView::refreshList()
{
    if (!m_searchText.isEmpty())
        co_await searchItems(m_searchText);
    else
        co_await loadInitialItems();
}

void AllItemsView::clearSearch()
{
    {
        // Keeps textChanged from also running searchItems for the emptied text; the icon, clear
        // button and message are reset by hand below instead.
        const QSignalBlocker block(m_search);
        m_search->clear();
    }
    m_searchText.clear();
    m_clearButton->setVisible(false);
    m_searchIcon->setVisible(true);
    m_listMessage = kMinimumMessage;
    // Starts the reload without waiting for it.
    loadInitialItems();
}

QString AllItemsView::endRowText() const
{
    // The end label's text only once paging has finished with no more pages; empty while more may
    // come or a page is loading.
    return (!m_pages.loadingMore && !m_pages.hasMore) ? m_endLabel->text() : QString();
}

// Every records.clear() is followed by a showList before new records arrive, so a count of shown
// cards above the record count means the list was restarted. Example: 20 cards shown and 40
// records after a next page inserts cards 20 to 39 only.
void AllItemsView::showList()
{
    // Cards: a list that was emptied starts over, a next page adds its cards above the end row.
    if (m_shownCards > m_records.size()) {
        m_listArea->clearCards();
        m_shownCards = 0;
    }
    ItemCard::Options options = ItemCard::Options::stockList();
    options.emptyName = QStringLiteral("No Name");
    // The clock's date is given to each card at creation, so cards reflect the day they were
    // built.
    const QDate today = m_clock.now().date();
    for (int i = m_shownCards; i < m_records.size(); ++i) {
        auto* card = new ItemCard(m_records.at(i), today, options);
        card->setObjectName(QStringLiteral("itemListCard"));
        card->setProperty("recordIndex", i);
        card->setCursor(Qt::PointingHandCursor);
        // The card's index, not a copy of its record, is kept, so openEditPanel reads the current
        // record and refuses an index past the list's end.
        connect(card, &ItemCard::clicked, this, [this, card] { openEditPanel(card->property("recordIndex").toInt()); });
        m_listArea->insertCard(i, card);
    }
    // Computed before m_shownCards is updated, so it tells whether this call added cards.
    const bool grew = m_records.size() > m_shownCards;
    m_shownCards = int(m_records.size());
    // End row pages: 0 is the busy ring, 1 a blank gap while more pages remain, 2 the "No more
    // items" label, in the order buildListArea adds them.
    if (m_pages.loadingMore)
        m_endRow->setCurrentIndex(0);
    else if (m_pages.hasMore)
        m_endRow->setCurrentIndex(1);
    else
        m_endRow->setCurrentIndex(2);

    if (m_loading) {
        m_listArea->showBusy();
    } else if (m_records.isEmpty()) {
        m_listArea->showMessage(m_listMessage);
    } else {
        m_listArea->showCards();
        // A page that leaves the list shorter than its view cannot be scrolled on: ask as a scroll would. Only
        // after new cards, so a failed next page waits for the next scroll instead of asking again at once.
        if (grew)
            QTimer::singleShot(0, m_listArea->paging(), [paging = QPointer<ScrollPaging>(m_listArea->paging())] {
                if (paging)
                    paging->check();
            });
    }
}

// --- edit panel ------------------------------------------------------------------------------------

void AllItemsView::openEditPanel(int recordIndex)
{
    if (recordIndex < 0 || recordIndex >= m_records.size())
        return;
    // A copy: later changes to m_records, such as a refreshed page, do not alter what the panel
    // edits.
    const StockItem record = m_records.at(recordIndex);
    m_selected = record;
    fillEditFields(record);
    m_barcodeText = record.barcode.trimmed();
    m_barcodeError.reset();
    // The busy ring shows only when there is no barcode yet; showPanel runs first so the ring is
    // visible while the background request starts.
    m_barcodeBusy = m_barcodeText.isEmpty();
    m_panelOpen = true;
    showPanel();
    if (m_barcodeText.isEmpty())
        ensureBarcodeInBackground(record);
}

// A barcode request still running keeps going; its answer still updates m_records, but panelHolds
// then keeps it off the panel.
void AllItemsView::closeEditPanel()
{
    m_panelOpen = false;
    m_selected.reset();
    showPanel();
}

// Needs the fields buildEditPanel created, since each is fetched by object name and used without a
// null check.
void AllItemsView::fillEditFields(const StockItem& record)
{
    for (const EditField& f : editFields()) {
        QLineEdit* field = m_fields.value(QLatin1String(f.objectName));
        field->setText(f.fill ? f.fill(record) : QString());
    }
    // Filling is not typing: the stored expiry stays as it is, and the field starts without the error look.
    QLineEdit* expiry = m_fields.value(QStringLiteral("editExpireDate"));
    // Taken after the texts are set, so a refused first edit restores the filled expiry rather
    // than an older one.
    rememberExpiry();
    m_expiryValid = true;
    AppTheme::setFieldError(expiry, false);
    m_expiryError->setVisible(false);
}

// Raw texts keyed by object name; trimming is left to validateEditInputs and updateParameters.
QHash<QString, QString> AllItemsView::fieldTexts() const
{
    QHash<QString, QString> out;
    for (auto it = m_fields.cbegin(); it != m_fields.cend(); ++it)
        out.insert(it.key(), it.value()->text());
    return out;
}

// Runs only for typed edits. The formatter gets the text and caret from before the edit plus the
// new text and caret, and its result is kept to 10 characters, the length of yyyy-MM-dd.
void AllItemsView::onExpiryEdited(const QString& text)
{
    QLineEdit* expiry = m_fields.value(QStringLiteral("editExpireDate"));
    const auto value = EditExpireDateFormatter::formatEditUpdate(m_expiryBefore, m_expiryCaretBefore, text,
                                                                 expiry->cursorPosition());
    const QString kept = value.text.left(10);
    if (kept == m_expiryBefore) {
        // A refused edit leaves the field as it was, its selection included.
        const QSignalBlocker block(expiry);
        expiry->setText(kept);
        if (m_expirySelectionLength > 0)
            expiry->setSelection(m_expirySelectionStart, m_expirySelectionLength);
        else
            expiry->setCursorPosition(m_expiryCaretBefore);
        return;
    }
    {
        const QSignalBlocker block(expiry);
        expiry->setText(kept);
        // Clamped to the kept text: a caret of 12 after a cut to 10 characters lands at 10.
        expiry->setCursorPosition(qMin(value.caret, int(kept.size())));
    }
    // Only accepted edits reach the validity check and the new snapshot.
    handleEditExpireDateChanged(kept);
}

// Snapshot used to put back a refused edit; with nothing selected the selection is recorded as
// start 0, length 0.
void AllItemsView::rememberExpiry()
{
    const QLineEdit* expiry = m_fields.value(QStringLiteral("editExpireDate"));
    m_expiryBefore = expiry->text();
    m_expiryCaretBefore = expiry->cursorPosition();
    m_expirySelectionStart = expiry->hasSelectedText() ? expiry->selectionStart() : 0;
    m_expirySelectionLength = expiry->hasSelectedText() ? int(expiry->selectedText().size()) : 0;
}

// Either selects the day part, leaving the field valid, or checks a non-empty trimmed text as a
// date; an empty field counts as valid. The snapshot is retaken afterwards, so the next edit
// compares against this result.
void AllItemsView::handleEditExpireDateChanged(const QString& text)
{
    QLineEdit* expiry = m_fields.value(QStringLiteral("editExpireDate"));
    const ExpireDateChange change = ExpireDateEntry::handleChanged(text);
    const QString t = text.trimmed();
    bool valid = true;
    if (change.selectDay) {
        const QSignalBlocker block(expiry);
        expiry->setText(change.text);
        // Selects the last two characters: for a ten-character date, positions 8 and 9, the day.
        expiry->setSelection(int(change.text.size()) - 2, 2);
    } else if (!t.isEmpty()) {
        valid = EditExpireDateFormatter::isValidDate(t);
    }
    m_expiryValid = valid;
    rememberExpiry();
    AppTheme::setFieldError(expiry, !valid);
    m_expiryError->setVisible(!valid);
}

void AllItemsView::showEditError(const QString& message)
{
    MessageDialog::inform(this, QStringLiteral("Input Error"), message);
}

// Does nothing while a save runs or when no item is open. Otherwise it emits updateSettled once at
// its end, unless the view was destroyed during an await.
QCoro::Task<> AllItemsView::updateItem()
{
    if (m_saving || !m_selected)
        co_return;
    // Checked before the busy state, so a refused form never disables the button.
    if (const auto failure = validateEditInputs(fieldTexts())) {
        showEditError(*failure);
        emit updateSettled();
        co_return;
    }
    m_saving = true;
    showSaving();
    // Copied before any await, because closing the panel meanwhile resets m_selected.
    const QString id = m_selected->id;
    if (id.isEmpty()) {
        SnackBar::show(this, QStringLiteral("Invalid item id"), SnackBar::Kind::Error, 4000);
        m_saving = false;
        showSaving();
        emit updateSettled();
        co_return;
    }
    const QJsonObject params = updateParameters(id, fieldTexts());
    QPointer<AllItemsView> self(this);
    bool updated = false;
    try {
        const QJsonValue answer = co_await client().rpc(QStringLiteral("update_item_and_apply_pmrp"), params);
        if (!self)
            co_return;
        updated = true;
        // The RPC's answer is shown as the PMRP, with "0" when it carries no value.
        SnackBar::show(this,
                       QStringLiteral("Item Updated Successfully\nPMRP: ") + ValueText::of(answer, QStringLiteral("0")),
                       SnackBar::Kind::Success);
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        SnackBar::show(this, QStringLiteral("Error: ") + FailureText::of(e), SnackBar::Kind::Error);
    }
    // Only after success: the list is reloaded and awaited before the panel closes; after a
    // failure the panel stays open with the typed texts.
    if (updated) {
        co_await refreshList();
        if (!self)
            co_return;
        closeEditPanel();
    }
    m_saving = false;
    showSaving();
    emit updateSettled();
}

// Takes the record by value, so its id stays valid across the await even if m_records is reloaded.
QCoro::Task<> AllItemsView::ensureBarcodeInBackground(StockItem record)
{
    const QString id = record.id;
    // An empty id is reported at once, without a request.
    if (id.isEmpty()) {
        m_barcodeBusy = false;
        m_barcodeError = QStringLiteral("Invalid item id");
        showBarcode();
        emit barcodeSettled();
        co_return;
    }
    // One request per item at a time: reopening the card while it runs waits for the same answer.
    if (m_barcodeRequests.contains(id))
        co_return;
    // Cleared only after the answer; a second call for the same item returns at once, and the
    // first call's answer then updates the panel.
    m_barcodeRequests.insert(id);
    QPointer<AllItemsView> self(this);
    QString barcode;
    QString error;
    try {
        QJsonObject params;
        params.insert(QStringLiteral("p_item_id"), id);
        const QJsonValue answer = co_await client().rpc(QStringLiteral("ensure_item_barcode"), params);
        // The barcode is read from the answer object's "barcode" key and trimmed; an empty result
        // counts as a failure.
        barcode = ValueText::of(backend::SupabaseClient::asObject(answer).value(QStringLiteral("barcode"))).trimmed();
        if (barcode.isEmpty())
            error = QStringLiteral("Barcode was not generated");
    } catch (const std::exception& e) {
        error = FailureText::of(e);
    }
    // Members are untouched once the view is gone, which leaves the id in the set; only the view
    // owns that set.
    if (!self)
        co_return;
    m_barcodeRequests.remove(id);
    if (!error.isEmpty()) {
        // The detail goes to the log, while the panel shows only a general message, and only while
        // it still holds this item.
        qCDebug(lcItems).noquote() << QStringLiteral("Barcode generation error: ") + error;
        if (panelHolds(id)) {
            m_barcodeBusy = false;
            m_barcodeError = QStringLiteral("Failed to create barcode");
            showBarcode();
        }
        emit barcodeSettled();
        co_return;
    }
    // Written into every matching record, so reopening the item shows the barcode without another
    // request.
    for (StockItem& r : m_records) {
        if (r.id == id)
            r.barcode = barcode;
    }
    if (panelHolds(id)) {
        m_selected->barcode = barcode;
        m_barcodeText = barcode;
        m_barcodeBusy = false;
        m_barcodeError.reset();
        showBarcode();
    }
    emit barcodeSettled();
}

// An answer from the background is applied only while the panel is open on the item it was asked
// for.
bool AllItemsView::panelHolds(const QString& itemId) const
{
    return m_panelOpen && m_selected && m_selected->id == itemId;
}

// Brings every panel widget in line with the current state; call it after changing m_panelOpen,
// m_selected, the barcode state or m_saving.
void AllItemsView::showPanel()
{
    m_panel->setVisible(isPanelOpen());
    placePanes();
    showBarcode();
    showSaving();
}

// The threshold adds the 12 px spacing between panes and the two 12 px outer margins to the two
// panes' widths.
void AllItemsView::placePanes()
{
    // Too narrow for both panes: the open panel takes the page until it is closed.
    const bool narrow = width() < kLeftWidth + 12 + kPanelMinWidth + 24;
    m_leftPane->setVisible(!(narrow && isPanelOpen()));
    // The left pane shrinks with the page but never grows past kLeftWidth: a 300 px page gives it
    // 276 px when kLeftWidth is larger.
    m_leftPane->setFixedWidth(qBound(0, width() - 24, kLeftWidth));
}

void AllItemsView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The layout has no size constraint, so pane sizes are redone here on each resize.
    placePanes();
}

// Priority: busy, then error, then the symbol, then "not available"; the page indices follow the
// order buildBarcodeView adds them.
void AllItemsView::showBarcode()
{
    if (m_barcodeBusy) {
        m_barcodeStack->setCurrentIndex(0);
    } else if (m_barcodeError) {
        m_barcodeErrorLabel->setText(*m_barcodeError);
        m_barcodeStack->setCurrentIndex(1);
    } else if (!m_barcodeText.isEmpty()) {
        m_barcodeSymbol->setCode(m_barcodeText);
        m_barcodeStack->setCurrentIndex(2);
    } else {
        m_barcodeStack->setCurrentIndex(3);
    }
}

void AllItemsView::showSaving()
{
    m_updateButton->setEnabled(!m_saving);
    m_updateButton->setBusy(m_saving);
}

void AllItemsView::showHelp()
{
    auto* dialog = MessageDialog::inform(this, QStringLiteral("Help"), QStringLiteral("Single click to update item"));
    dialog->setObjectName(QStringLiteral("itemListHelpDialog"));
}

// --- keyboard ----------------------------------------------------------------------------------------

void AllItemsView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_focusedOnce)
        return;
    m_focusedOnce = true;
    QTimer::singleShot(0, m_search, [search = QPointer<QLineEdit>(m_search)] {
        if (search)
            search->setFocus();
    });
}

// Handles Return and Enter in the edit fields only: Generic submits, Min Sell moves to Form, and
// other fields follow m_enterChain. A field outside the chain or at its end loses focus, and every
// such key press is consumed.
bool AllItemsView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        return QWidget::eventFilter(watched, event);
    auto* field = qobject_cast<QLineEdit*>(watched);
    if (!field || !m_fields.values().contains(field))
        return QWidget::eventFilter(watched, event);
    const QString name = field->objectName();
    if (name == QLatin1String("editGeneric")) {
        field->clearFocus();
        // Starts the save without waiting; updateItem's own guard stops repeats while it runs.
        updateItem();
        return true;
    }
    if (name == QLatin1String("editMinSell")) {
        m_fields.value(QStringLiteral("editForm"))->setFocus();
        return true;
    }
    const qsizetype at = m_enterChain.indexOf(field);
    // Location and Unit Type are not in the chain, so Enter there just leaves the field.
    if (at < 0 || at + 1 >= m_enterChain.size()) {
        field->clearFocus();
        return true;
    }
    m_enterChain.at(at + 1)->setFocus();
    return true;
}

// --- layout ----------------------------------------------------------------------------------------

void AllItemsView::buildLayout()
{
    auto* outer = new QHBoxLayout(this);
    // The page fits any width down to the window's narrowest: placePanes shares the width out itself.
    outer->setSizeConstraint(QLayout::SetNoConstraint);
    outer->setContentsMargins(12, 12, 12, 12);
    outer->setSpacing(12);
    auto* left = new QWidget(this);
    m_leftPane = left;
    left->setObjectName(QStringLiteral("itemListPane"));
    // A starting width only; placePanes narrows it to fit the page.
    left->setFixedWidth(kLeftWidth);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(buildHeader());
    leftLayout->addWidget(buildSearchRow());
    leftLayout->addWidget(buildListArea(), 1);
    outer->addWidget(left);
    m_panel = buildEditPanel();
    outer->addWidget(m_panel, 1);
    outer->addStretch(0);
}

QWidget* AllItemsView::buildHeader()
{
    auto* header = new QWidget;
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(
        textLabel(QStringLiteral("\u270E"), QStringLiteral("itemListHeaderIcon"), AppTheme::Role::pageHeading));
    row->addWidget(
        textLabel(QStringLiteral("Update Products"), QStringLiteral("pageTitle"), AppTheme::Role::pageHeading));
    row->addStretch(1);
    return header;
}

QWidget* AllItemsView::buildSearchRow()
{
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    auto* frame = new QFrame;
    frame->setObjectName(QStringLiteral("itemSearchFrame"));
    AppTheme::setRole(frame, AppTheme::Role::outlined);
    auto* inner = new QHBoxLayout(frame);
    inner->setContentsMargins(6, 0, 4, 0);
    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("itemSearchInput"));
    m_search->setPlaceholderText(QStringLiteral("Search item..."));
    m_search->setFrame(false);
    m_search->setMinimumHeight(36);
    inner->addWidget(m_search, 1);
    m_searchIcon = textLabel(QStringLiteral("\U0001F50D"), QStringLiteral("itemSearchIcon"));
    inner->addWidget(m_searchIcon);
    m_clearButton = new QToolButton;
    m_clearButton->setObjectName(QStringLiteral("itemSearchClear"));
    m_clearButton->setText(QStringLiteral("\u00D7"));
    m_clearButton->setAutoRaise(true);
    m_clearButton->setVisible(false);
    inner->addWidget(m_clearButton);
    row->addWidget(frame, 1);
    auto* help = new QToolButton;
    help->setObjectName(QStringLiteral("itemListHelp"));
    help->setText(QStringLiteral("?"));
    help->setToolTip(QStringLiteral("Help"));
    row->addWidget(help);

    // Every text change, typed or pasted, starts a search right away; the m_list tokens discard
    // answers from earlier keystrokes.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_clearButton->setVisible(!text.isEmpty());
        m_searchIcon->setVisible(text.isEmpty());
        searchItems(text);
    });
    connect(m_clearButton, &QToolButton::clicked, this, [this] { clearSearch(); });
    connect(help, &QToolButton::clicked, this, [this] { showHelp(); });
    return box;
}

QWidget* AllItemsView::buildListArea()
{
    m_listArea = new CardListArea({ QStringLiteral("itemListStack"), QStringLiteral("itemListBusy"),
                                    QStringLiteral("itemListScroll"), QStringLiteral("itemListMessageScroll"),
                                    QStringLiteral("itemListMessage") },
                                  { kNearEnd, 120 });
    // Page order matters: showList selects 0 for the busy ring, 1 for the gap and 2 for the end
    // label.
    m_endRow = new QStackedWidget;
    m_endRow->setObjectName(QStringLiteral("itemListEndRow"));
    auto* moreBusy = new QWidget;
    auto* moreBusyLayout = new QHBoxLayout(moreBusy);
    auto* moreRing = new BusyIndicator(moreBusy);
    moreRing->setObjectName(QStringLiteral("itemListMoreBusy"));
    moreBusyLayout->addWidget(moreRing, 0, Qt::AlignCenter);
    m_endRow->addWidget(moreBusy);
    auto* gap = new QWidget;
    gap->setFixedHeight(20);
    m_endRow->addWidget(gap);
    m_endLabel = textLabel(QStringLiteral("No more items"), QStringLiteral("itemListEnd"), AppTheme::Role::mutedText);
    m_endLabel->setAlignment(Qt::AlignCenter);
    m_endRow->addWidget(m_endLabel);
    m_endRow->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    m_listArea->addFooter(m_endRow);

    // Scrolling near the end asks for a next page; loadMoreItems ignores the request while a read
    // runs or no pages remain.
    connect(m_listArea, &CardListArea::nearEnd, this, [this] { loadMoreItems(); });
    connect(m_listArea, &CardListArea::refreshRequested, this, [this] { refreshList(); });
    return m_listArea;
}

// Fields are built from editFields by index, two to a row where a pair fits. Each field is
// registered in m_fields under its object name and watched by this view's event filter for Enter.
QWidget* AllItemsView::buildEditPanel()
{
    auto* panel = new QFrame;
    panel->setObjectName(QStringLiteral("itemEditPanel"));
    panel->setMinimumWidth(kPanelMinWidth);
    AppTheme::setRole(panel, AppTheme::Role::card);
    auto* outer = new QVBoxLayout(panel);
    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(textLabel(QStringLiteral("\u270E"), QStringLiteral("itemEditIcon")));
    titleRow->addWidget(
        textLabel(QStringLiteral("Update Item"), QStringLiteral("itemEditTitle"), AppTheme::Role::sectionTitle));
    titleRow->addStretch(1);
    auto* close = new QToolButton;
    close->setObjectName(QStringLiteral("itemEditClose"));
    close->setText(QStringLiteral("\u00D7"));
    close->setAutoRaise(true);
    connect(close, &QToolButton::clicked, this, [this] { closeEditPanel(); });
    titleRow->addWidget(close);
    outer->addLayout(titleRow);

    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("itemEditScroll"));
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget;
    auto* form = new QVBoxLayout(body);
    form->setContentsMargins(0, 0, 6, 0);

    const auto buildEditField = [this](const EditField& f) {
        auto* box = new QWidget;
        auto* v = new QVBoxLayout(box);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(2);
        v->addWidget(textLabel(QString::fromLatin1(f.label), QStringLiteral("%1Label").arg(QLatin1String(f.objectName)),
                               AppTheme::Role::semiStrong));
        auto* edit = new QLineEdit;
        edit->setObjectName(QLatin1String(f.objectName));
        edit->setPlaceholderText(QString::fromLatin1(f.hint));
        // The item's figures: prices, stock, the use percent and the alert and sell levels.
        static const QSet<QString> figures { "editMrp",        "editByp",     "editStock",
                                             "editUsePercent", "editMinSell", "editAlertQty" };
        if (figures.contains(QLatin1String(f.objectName)))
            AmountFieldValidator::install(edit, AmountFieldValidator::Filter::None);
        edit->installEventFilter(this);
        v->addWidget(edit);
        m_fields.insert(QLatin1String(f.objectName), edit);
        return box;
    };
    // Rows of one or two fields sharing the width with an 8 px gap.
    const QList<QList<int>> rows { { 0, 1 }, { 2 }, { 3, 4 }, { 5, 6 }, { 7, 8 }, { 9, 10 }, { 11, 12 }, { 13, 14 } };
    for (const QList<int>& r : rows) {
        auto* line = new QHBoxLayout;
        line->setSpacing(8);
        for (int i : r)
            line->addWidget(buildEditField(editFields().at(i)), 1);
        form->addLayout(line);
        // The expiry error row sits directly under the row holding index 12, the Expire Date
        // field.
        if (r.contains(12)) {
            m_expiryError = textLabel(QStringLiteral("Invalid format"), QStringLiteral("editExpireDateError"),
                                      AppTheme::Role::alertText);
            m_expiryError->setVisible(false);
            auto* errRow = new QHBoxLayout;
            errRow->addStretch(1);
            errRow->addWidget(m_expiryError);
            form->addLayout(errRow);
        }
    }
    // Stock is shown but cannot be edited here; it has no RPC parameter either.
    m_fields.value(QStringLiteral("editStock"))->setReadOnly(true);
    for (const char* name :
         { "editBrandName", "editStrength", "editMrp", "editByp", "editForm", "editSize", "editStock", "editUsePercent",
           "editAlertQty", "editExpireDate", "editCompany", "editGeneric" })
        m_enterChain.append(m_fields.value(QLatin1String(name)));
    QLineEdit* expiry = m_fields.value(QStringLiteral("editExpireDate"));
    connect(expiry, &QLineEdit::textEdited, this, [this](const QString& text) { onExpiryEdited(text); });
    // The caret and selection before an edit: a refused edit puts them back.
    connect(expiry, &QLineEdit::cursorPositionChanged, this, [this, expiry] {
        if (expiry->text() == m_expiryBefore)
            rememberExpiry();
    });
    connect(expiry, &QLineEdit::selectionChanged, this, [this, expiry] {
        if (expiry->text() == m_expiryBefore)
            rememberExpiry();
    });

    form->addWidget(buildBarcodeView());
    form->addStretch(1);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);

    // Its busy state and enabled state follow m_saving through showSaving.
    auto* update = new BusyButton(QStringLiteral("Update Item"), QString());
    update->setObjectName(QStringLiteral("itemUpdateButton"));
    update->setMinimumHeight(40);
    AppTheme::setRole(update, AppTheme::Role::actionButton);
    connect(update, &QPushButton::clicked, this, [this] { updateItem(); });
    m_updateButton = update;
    outer->addWidget(update);
    return panel;
}

// Page order is the one showBarcode relies on: busy, error, symbol, then "not available". The
// fixed 115 px height covers the symbol's minimum of kBarsHeight plus 16.
QWidget* AllItemsView::buildBarcodeView()
{
    auto* box = new QWidget;
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 8, 0, 0);
    v->addWidget(textLabel(QStringLiteral("Barcode"), QStringLiteral("itemBarcodeTitle"), AppTheme::Role::semiStrong));
    m_barcodeStack = new QStackedWidget;
    m_barcodeStack->setObjectName(QStringLiteral("itemBarcodeBox"));
    m_barcodeStack->setFixedHeight(115);
    AppTheme::setRole(m_barcodeStack, AppTheme::Role::surface);
    auto* busyPage = new QWidget;
    auto* busyLayout = new QVBoxLayout(busyPage);
    auto* ring = new BusyIndicator(busyPage);
    ring->setObjectName(QStringLiteral("itemBarcodeBusy"));
    busyLayout->addWidget(ring, 0, Qt::AlignCenter);
    m_barcodeStack->addWidget(busyPage);
    m_barcodeErrorLabel = textLabel(QString(), QStringLiteral("itemBarcodeError"), AppTheme::Role::alertText);
    m_barcodeErrorLabel->setAlignment(Qt::AlignCenter);
    m_barcodeStack->addWidget(m_barcodeErrorLabel);
    m_barcodeSymbol = new BarcodeSymbol;
    m_barcodeStack->addWidget(m_barcodeSymbol);
    auto* none = textLabel(QStringLiteral("Barcode not available"), QStringLiteral("itemBarcodeNone"),
                           AppTheme::Role::mutedText);
    none->setAlignment(Qt::AlignCenter);
    m_barcodeStack->addWidget(none);
    v->addWidget(m_barcodeStack);
    return box;
}
