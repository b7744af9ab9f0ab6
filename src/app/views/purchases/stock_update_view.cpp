#include "views/purchases/stock_update_view.h"
#include "app_context.h"

#include "core/log_categories.h"
#include "counter/counter_search.h"
#include "db/all_item_db.h"
#include "db/line_list_store.h"
#include "platform/clock.h"
#include "platform/preferences.h"
#include "purchases/purchase_backend.h"
#include "purchases/purchase_lines.h"
#include "purchases/purchase_search.h"
#include "shared/amounts.h"
#include "shared/item_record.h"
#include "ui/common/amount_field_validator.h"
#include "ui/common/busy_indicator.h"
#include "ui/common/message_dialog.h"
#include "ui/common/snack_bar.h"
#include "views/widgets/item_card.h"
#include "views/widgets/payment_method_dialog.h"
#include "views/widgets/stock_update_dialog_panel.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <qcorosignal.h>

#include <cmath>

namespace {

const QString kMinimumMessage = QStringLiteral("Type minimum 3 character");
constexpr int kNarrowWidth = 760;

QLabel* smallFieldLabel(const QString& text)
{
    auto* l = new QLabel(text);
    l->setStyleSheet(QStringLiteral("font-size: 11px; color: #444;"));
    return l;
}

QWidget* labelled(const QString& label, QWidget* field)
{
    auto* w = new QWidget;
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(1);
    col->addWidget(smallFieldLabel(label));
    col->addWidget(field);
    return w;
}

void clearLayout(QVBoxLayout* layout)
{
    while (layout->count() > 0) {
        QLayoutItem* item = layout->takeAt(0);
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
}

} // namespace

StockUpdateView::Variant StockUpdateView::Variant::purchase()
{
    Variant v;
    v.store = []() -> LineListStore& { return StockUpdateDB::store(); };
    v.companyPreference = QStringLiteral("purchase_current_company");
    v.emptyListText = QStringLiteral("Search and add items for this purchase.\nAdded items will appear here.");
    v.addButtonText = QStringLiteral("Add to Purchase List");
    v.noteText = QStringLiteral("Use the latest MRP before adding the item to the purchase list.");
    v.listName = QStringLiteral("purchase list");
    return v;
}

QString StockUpdateView::purchaseHelpText()
{
    return QStringList {
        QStringLiteral("1. Search and select an item from the left."),
        QStringLiteral("2. Enter the purchase quantity."),
        QStringLiteral("2. Always Use latest MRP."),
        QStringLiteral("3. If you know the exact buy price, check the box and enter the buy price."),
        QStringLiteral("4. If you do not know the exact buy price, enter only the quantity. The buy price will be "
                       "calculated automatically."),
        QStringLiteral("5. Add all purchased items from the same supplier or invoice."),
        QStringLiteral("6. Complete one supplier's (or one invoice's) purchase at a time."),
        QStringLiteral("7. Fill in all required fields."),
        QStringLiteral("8. Click \"Save Purchase\"."),
        QStringLiteral("9. Confirm to complete the purchase."),
        QStringLiteral("Field Guide:\n• Total Buy Price:\n   Enter the original total purchase amount shown on the "
                       "supplier's invoice.\n• Paid Amount:\n   Enter the amount you paid to the supplier for this "
                       "invoice.\n• Due:\n   Shows the remaining amount (Total Buy Price - Paid Amount).\n• Adjust "
                       "Amount:\n   Enter any manual adjustment amount if needed. This is for record purposes only "
                       "and does not affect the buy price calculation."),
        QStringLiteral("Notes:\n• Purchased quantities will be added to stock.\n• The average buy price will be "
                       "updated automatically."),
    }
        .join(QStringLiteral("\n\n"));
}

StockUpdateView::StockUpdateView(QWidget* parent)
    : StockUpdateView(nullptr, &Preferences::instance(), Variant::purchase(), parent)
{
}

StockUpdateView::StockUpdateView(PurchaseBackend* backend, Preferences* preferences, Variant variant, QWidget* parent)
    : QWidget(parent)
    , m_backend(backend)
    , m_variant(std::move(variant))
    , m_prefs(preferences)
{
    setObjectName(QStringLiteral("stockUpdateView"));
    if (!m_backend) {
        m_ownBackend = std::make_unique<SupabasePurchaseBackend>(AppContext::client());
        m_backend = m_ownBackend.get();
    }
    m_percentTimer = new QTimer(this);
    m_percentTimer->setSingleShot(true);
    m_percentTimer->setInterval(0);
    connect(m_percentTimer, &QTimer::timeout, this, &StockUpdateView::onPaidChanged);

    buildLayout();
    // 1. The account id; until it is read the page is a progress indicator.
    m_ownerUid = m_backend->ownerUid();
    if (m_variant.splitFollowsPaid) {
        // The split follows Paid Amount only once the methods are known: the page waits for them.
        loadUser();
    } else {
        m_loaded = true;
        m_pages->setCurrentIndex(1);
    }
    // 2.-3. The open list, and "0" in Adjust Amount and Due.
    loadSqliteItems();
    m_adjust->setText(QStringLiteral("0"));
    m_due->setText(QStringLiteral("0"));
    // A page with its own bottom fields has its own save: the purchase's money block stays out of it.
    if (!m_variant.purchaseMoney) {
        updateBottomVisibility();
        QTimer::singleShot(0, this, [this] { m_search->setFocus(); });
        return;
    }
    // A save that applied its stock and did not finish (a failure, a killed program) is finished by Save.
    restorePendingSave();
    // 4. Every change of Total Buy Price re-percents the lines; changes of one event-loop turn are run once, with
    // the latest value, and one run never overlaps another.
    connect(m_totalBuy, &QLineEdit::textChanged, m_percentTimer, qOverload<>(&QTimer::start));
    if (m_variant.percentOnAdjust)
        connect(m_adjust, &QLineEdit::textChanged, m_percentTimer, qOverload<>(&QTimer::start));
    // Every change of Paid Amount, the page's own included, brings the split along.
    if (m_variant.splitFollowsPaid) {
        connect(m_paid, &QLineEdit::textChanged, this, &StockUpdateView::syncPaymentMethodsFromPaidAmount);
        connect(m_paid, &QLineEdit::cursorPositionChanged, this, &StockUpdateView::syncPaymentMethodsFromPaidAmount);
    }
    // 5. The search box takes the focus after the first frame.
    QTimer::singleShot(0, this, [this] { m_search->setFocus(); });
}

QCoro::Task<> StockUpdateView::loadUser()
{
    QPointer<StockUpdateView> self(this);
    if (!m_ownerUid.isEmpty())
        co_await loadPaymentMethods();
    if (!self)
        co_return;
    m_loaded = true;
    m_pages->setCurrentIndex(1);
}

StockUpdateView::~StockUpdateView()
{
    m_searchRequest.cancel();
}

void StockUpdateView::buildLayout()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_pages = new QStackedWidget;
    outer->addWidget(m_pages);
    auto* loading = new QWidget;
    auto* loadingLayout = new QVBoxLayout(loading);
    loadingLayout->addWidget(new BusyIndicator, 0, Qt::AlignCenter);
    m_pages->addWidget(loading);

    auto* page = new QWidget;
    auto* halves = new QBoxLayout(QBoxLayout::LeftToRight, page);
    m_halves = halves;
    halves->setContentsMargins(8, 8, 8, 8);
    halves->setSpacing(8);

    auto* left = new QWidget;
    auto* leftCol = new QVBoxLayout(left);
    leftCol->setContentsMargins(0, 0, 0, 0);
    leftCol->addWidget(buildSearchBar());
    m_resultsArea = new QStackedWidget;
    m_resultsArea->setObjectName(QStringLiteral("purchaseResultsArea"));
    auto* busyPage = new QWidget;
    auto* busyLayout = new QVBoxLayout(busyPage);
    auto* busy = new BusyIndicator;
    busy->setObjectName(QStringLiteral("purchaseSearchBusy"));
    busyLayout->addWidget(busy, 0, Qt::AlignCenter);
    m_resultsArea->addWidget(busyPage);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("purchaseResultsScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* listHost = new QWidget;
    m_resultsList = new QVBoxLayout(listHost);
    m_resultsList->setContentsMargins(0, 0, 4, 0);
    m_resultsList->setSpacing(6);
    auto* listOuter = new QWidget;
    auto* listOuterLayout = new QVBoxLayout(listOuter);
    listOuterLayout->setContentsMargins(0, 0, 0, 0);
    listOuterLayout->addWidget(listHost);
    listOuterLayout->addStretch(1);
    scroll->setWidget(listOuter);
    m_resultsArea->addWidget(scroll);
    m_message = new QLabel(kMinimumMessage);
    m_message->setObjectName(QStringLiteral("purchaseSearchMessage"));
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_resultsArea->addWidget(m_message);
    m_resultsArea->setCurrentWidget(m_message);
    leftCol->addWidget(m_resultsArea, 1);

    m_leftBottom = new QWidget;
    auto* bottomRow = new QHBoxLayout(m_leftBottom);
    bottomRow->setContentsMargins(0, 0, 0, 0);
    m_totalMrp = new QLineEdit;
    m_totalMrp->setObjectName(QStringLiteral("purchaseTotalMrp"));
    m_totalMrp->setPlaceholderText(QStringLiteral("Total MRP"));
    m_totalMrp->setReadOnly(true);
    m_company = new QLineEdit;
    m_company->setObjectName(QStringLiteral("purchaseCompany"));
    m_company->setPlaceholderText(QStringLiteral("Company"));
    m_company->setReadOnly(true);
    bottomRow->addWidget(m_totalMrp);
    bottomRow->addWidget(m_company);
    leftCol->addWidget(m_leftBottom);
    halves->addWidget(left, 1);

    auto* rule = new QFrame;
    m_rule = rule;
    rule->setFrameShape(QFrame::VLine);
    rule->setStyleSheet(QStringLiteral("color: #ddd;"));
    halves->addWidget(rule);

    auto* right = new QWidget;
    auto* rightCol = new QVBoxLayout(right);
    rightCol->setContentsMargins(0, 0, 0, 0);
    rightCol->addWidget(buildRightPanel(), 1);
    m_moneyBlock = buildRightBottomOnly();
    rightCol->addWidget(m_moneyBlock);
    halves->addWidget(right, 1);
    m_pages->addWidget(page);
}

QWidget* StockUpdateView::buildSearchBar()
{
    auto* bar = new QWidget;
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("purchaseSearchInput"));
    m_search->setPlaceholderText(QStringLiteral("Search item..."));
    m_search->setMinimumHeight(34);
    auto* searchIcon
        = m_search->addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView), QLineEdit::TrailingPosition);
    auto* clearAction
        = m_search->addAction(style()->standardIcon(QStyle::SP_LineEditClearButton), QLineEdit::TrailingPosition);
    clearAction->setObjectName(QStringLiteral("purchaseSearchClear"));
    clearAction->setVisible(false);
    connect(m_search, &QLineEdit::textChanged, this, [this, searchIcon, clearAction](const QString& text) {
        searchIcon->setVisible(text.isEmpty());
        clearAction->setVisible(!text.isEmpty());
        searchItems(text);
    });
    connect(clearAction, &QAction::triggered, this, &StockUpdateView::clearSearch);
    row->addWidget(m_search, 1);
    auto* help = new QToolButton;
    help->setObjectName(QStringLiteral("purchaseHelpButton"));
    help->setIcon(style()->standardIcon(QStyle::SP_MessageBoxQuestion));
    help->setToolTip(m_variant.helpTooltip);
    connect(help, &QToolButton::clicked, this, &StockUpdateView::showPurchaseHelp);
    row->addWidget(help);
    return bar;
}

QWidget* StockUpdateView::buildRightPanel()
{
    m_rightBox = new QFrame;
    m_rightBox->setObjectName(QStringLiteral("purchaseLinesBox"));
    m_rightBox->setStyleSheet(QStringLiteral("#purchaseLinesBox { border: 1px solid #ccc; border-radius: 6px; }"));
    auto* grid = new QGridLayout(m_rightBox);
    grid->setContentsMargins(4, 4, 4, 4);
    m_linesArea = new QStackedWidget;
    auto* empty = new QLabel(m_variant.emptyListText);
    empty->setObjectName(QStringLiteral("purchaseEmptyList"));
    empty->setAlignment(Qt::AlignCenter);
    empty->setWordWrap(true);
    m_linesArea->addWidget(empty);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("purchaseLinesScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* host = new QWidget;
    auto* hostLayout = new QVBoxLayout(host);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    auto* lines = new QWidget;
    m_linesList = new QVBoxLayout(lines);
    m_linesList->setContentsMargins(0, 0, 0, 0);
    m_linesList->setSpacing(4);
    hostLayout->addWidget(lines);
    hostLayout->addStretch(1);
    scroll->setWidget(host);
    m_linesArea->addWidget(scroll);
    auto* previewScroll = new QScrollArea;
    previewScroll->setObjectName(QStringLiteral("purchasePreviewScroll"));
    previewScroll->setWidgetResizable(true);
    previewScroll->setFrameShape(QFrame::NoFrame);
    m_previewCard = new QFrame;
    m_previewCard->setObjectName(QStringLiteral("purchaseInvoicePreview"));
    new QVBoxLayout(m_previewCard);
    previewScroll->setWidget(m_previewCard);
    m_linesArea->addWidget(previewScroll);
    grid->addWidget(m_linesArea, 0, 0);

    m_overlay = new QWidget;
    m_overlay->setObjectName(QStringLiteral("purchasePanelOverlay"));
    m_overlay->setAttribute(Qt::WA_StyledBackground);
    m_overlay->setStyleSheet(QStringLiteral("#purchasePanelOverlay { background: rgba(0, 0, 0, 60); }"));
    auto* overlayLayout = new QVBoxLayout(m_overlay);
    overlayLayout->setContentsMargins(4, 8, 4, 4);
    overlayLayout->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    m_overlay->hide();
    grid->addWidget(m_overlay, 0, 0);
    return m_rightBox;
}

QLineEdit* StockUpdateView::buildBottomField(const QString& name, const QString& hint, bool numeric)
{
    auto* edit = new QLineEdit;
    edit->setObjectName(name);
    edit->setPlaceholderText(hint);
    if (numeric) {
        edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        // A validator, not a change handler: the edit hooks (Due, Paid Amount) then read the cut text, never
        // the digits the field drops.
        edit->setValidator(new AmountFieldValidator(AmountFieldValidator::Filter::LeadingNumber, edit));
    }
    return edit;
}

QWidget* StockUpdateView::buildRightBottomOnly()
{
    auto* block = new QWidget;
    block->setObjectName(QStringLiteral("purchaseMoneyBlock"));
    auto* col = new QVBoxLayout(block);
    col->setContentsMargins(0, 4, 0, 0);
    col->setSpacing(4);
    m_totalBuy = buildBottomField(QStringLiteral("purchaseTotalBuyPrice"), QStringLiteral("0"), true);
    m_paid = buildBottomField(QStringLiteral("purchasePaidAmount"), QStringLiteral("0"), true);
    m_due = buildBottomField(QStringLiteral("purchaseDue"), QStringLiteral("0"), false);
    m_due->setReadOnly(true);
    m_adjust = buildBottomField(QStringLiteral("purchaseAdjustAmount"), QStringLiteral("0"), true);
    m_adjust->installEventFilter(this);
    m_invoiceId = buildBottomField(QStringLiteral("purchaseInvoiceId"), QStringLiteral("Invoice ID"), false);

    auto* row1 = new QHBoxLayout;
    row1->addWidget(labelled(QStringLiteral("Total Buy Price"), m_totalBuy));
    row1->addWidget(labelled(QStringLiteral("Paid Amount"), m_paid));
    row1->addWidget(labelled(QStringLiteral("Due"), m_due));
    col->addLayout(row1);
    auto* row2 = new QHBoxLayout;
    row2->addWidget(labelled(QStringLiteral("Adjust Amount"), m_adjust), 9);
    row2->addWidget(labelled(QStringLiteral("Invoice ID"), m_invoiceId), 9);
    m_save = new QPushButton(m_variant.saveButtonText);
    m_save->setObjectName(QStringLiteral("purchaseSaveButton"));
    m_save->setMinimumHeight(32);
    m_save->setStyleSheet(QStringLiteral("QPushButton { background: #2e7d32; color: white; font-weight: bold; "
                                         "border-radius: 6px; } QPushButton:disabled { background: #a5d6a7; }"));
    row2->addWidget(m_save, 14, Qt::AlignBottom);
    col->addLayout(row2);
    m_method = new QPushButton;
    m_method->setObjectName(QStringLiteral("purchaseMethodButton"));
    m_method->setMinimumHeight(30);
    if (m_variant.methodArrow) {
        m_method->setIcon(QIcon(QStringLiteral(":/assets/icons/chevron-down.svg")));
        m_method->setLayoutDirection(Qt::RightToLeft); // the arrow after the text
    }
    updateMethodButton();
    connect(m_paid, &QLineEdit::textChanged, this, &StockUpdateView::updateMethodButton);
    connect(m_method, &QPushButton::clicked, this, [this] { showPurchasePaymentMethodDialog(); });
    col->addWidget(m_method);
    m_pendingNote = new QLabel(QStringLiteral("The stock of this purchase is saved. Press \"Save Purchase\" to "
                                              "finish the rest."));
    m_pendingNote->setObjectName(QStringLiteral("purchasePendingNote"));
    m_pendingNote->setWordWrap(true);
    m_pendingNote->setStyleSheet(QStringLiteral("color: #c62828;"));
    m_pendingNote->hide();
    col->addWidget(m_pendingNote);

    // Only the user's own edits run these; texts the page writes itself leave Due as it is.
    connect(m_totalBuy, &QLineEdit::textEdited, this, [this] { onMoneyEdited(Field::TotalBuy); });
    connect(m_adjust, &QLineEdit::textEdited, this, [this] { onMoneyEdited(Field::Adjust); });
    connect(m_paid, &QLineEdit::textEdited, this, [this] { onMoneyEdited(Field::Paid); });
    connect(m_invoiceId, &QLineEdit::textEdited, this, [this] { onMoneyEdited(Field::InvoiceId); });
    connect(m_save, &QPushButton::clicked, this, [this] { confirmAndCallStockAction(); });
    return block;
}

bool StockUpdateView::eventFilter(QObject* watched, QEvent* event)
{
    // Adjust Amount: a "0" makes way for typing, an empty field gets its "0" back.
    if (watched == m_adjust) {
        if (event->type() == QEvent::FocusIn && m_adjust->text().trimmed() == QStringLiteral("0"))
            m_adjust->clear();
        else if (event->type() == QEvent::FocusOut && m_adjust->text().trimmed().isEmpty())
            m_adjust->setText(QStringLiteral("0"));
    }
    return QWidget::eventFilter(watched, event);
}

void StockUpdateView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A narrow window puts the list under the search instead of beside it, so the panel and the money block keep
    // their width.
    const bool narrow = width() < kNarrowWidth;
    m_halves->setDirection(narrow ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    m_rule->setFrameShape(narrow ? QFrame::HLine : QFrame::VLine);
}

QString StockUpdateView::searchMessage() const
{
    return m_message->text();
}

void StockUpdateView::setSearchBusy(bool busy)
{
    m_searchBusy = busy;
    m_save->setEnabled(!m_searchBusy && !m_saveBusy);
    showResults();
}

void StockUpdateView::clearSearch()
{
    clearSearchAfterAdd();
    m_search->setFocus();
}

void StockUpdateView::clearSearchAfterAdd()
{
    m_showRightOverlay = false;
    m_searchRequest.cancel();
    m_search->blockSignals(true);
    m_search->clear();
    m_search->blockSignals(false);
    for (QAction* a : m_search->actions())
        a->setVisible(a->objectName() != QStringLiteral("purchaseSearchClear"));
    m_results.clear();
    m_message->setText(kMinimumMessage);
    setSearchBusy(false);
    updatePanel();
}

QCoro::Task<> StockUpdateView::searchItems(QString text)
{
    const QString query = m_variant.prefixSearch ? text.trimmed().toLower() : CounterSearch::cleanQuery(text);
    if (m_ownerUid.isEmpty() || query.size() < PurchaseSearch::kMinQueryLength) {
        m_searchRequest.cancel();
        m_results.clear();
        m_message->setText(m_ownerUid.isEmpty() ? QStringLiteral("User not found") : kMinimumMessage);
        setSearchBusy(false);
        co_return;
    }
    const quint64 request = m_searchRequest.start();
    m_results.clear();
    m_message->setText(QString());
    setSearchBusy(true);
    QPointer<StockUpdateView> self(this);
    const QString owner = m_ownerUid;
    QList<QVariantMap> found;
    QString failure;
    try {
        if (m_variant.prefixSearch) {
            const QJsonArray rows = co_await m_backend->searchItemsByPrefix(owner, query, m_variant.searchLimit);
            if (!self || !self->m_searchRequest.isLatest(request))
                co_return; // a newer search owns the results and the busy state
            for (const QJsonValue& v : rows)
                found << ItemRecord::fromBackendRow(v.toObject());
        } else {
            // The cache is read while the backend answers.
            auto backendRows = m_backend->searchItems(owner, query);
            const QList<AllItemRow> cached = AllItemDB::searchItems(owner, query);
            const QJsonArray rows = co_await std::move(backendRows);
            if (!self || !self->m_searchRequest.isLatest(request))
                co_return; // a newer search owns the results and the busy state
            found = PurchaseSearch::mergeAndCache(owner, rows, cached);
        }
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!self || !self->m_searchRequest.isLatest(request))
        co_return;
    if (!failure.isEmpty()) {
        qCDebug(lcPurchases).noquote() << QStringLiteral("Purchase item search error: ") + failure;
        m_results.clear();
        m_message->setText(QStringLiteral("Error loading items"));
    } else {
        m_results = found;
        m_message->setText(found.isEmpty() ? QStringLiteral("No item found") : QString());
    }
    setSearchBusy(false);
}

void StockUpdateView::showResults()
{
    clearLayout(m_resultsList);
    const QDate today = Clock::currentDateTime().date();
    for (const QVariantMap& record : std::as_const(m_results)) {
        auto* card = new ItemCard(record, today, m_variant.cardOptions);
        const QString iid = ItemRecord::text(record, QStringLiteral("iid"));
        card->setState(m_selectedItem && ItemRecord::text(*m_selectedItem, QStringLiteral("iid")) == iid, false);
        connect(card, &ItemCard::clicked, this, [this, record] { onCardTapped(record); });
        m_resultsList->addWidget(card);
    }
    if (m_searchBusy)
        m_resultsArea->setCurrentIndex(0);
    else if (!m_results.isEmpty())
        m_resultsArea->setCurrentIndex(1);
    else
        m_resultsArea->setCurrentWidget(m_message);
    updateBottomVisibility();
}

void StockUpdateView::updateBottomVisibility()
{
    m_leftBottom->setVisible(m_variant.purchaseMoney && m_results.isEmpty());
    m_moneyBlock->setVisible(m_variant.purchaseMoney && m_results.isEmpty());
}

void StockUpdateView::setBottomBlock(QWidget* block)
{
    m_moneyBlock->hide();
    m_moneyBlock->parentWidget()->layout()->addWidget(block);
}

QCoro::Task<> StockUpdateView::onCardTapped(QVariantMap record)
{
    if (QWidget* focused = QApplication::focusWidget())
        focused->clearFocus();
    QPointer<StockUpdateView> self(this);
    const QString itemId = ItemRecord::text(record, QStringLiteral("iid")).trimmed();
    try {
        if (itemId.isEmpty()) {
            auto* dialog = new MessageDialog(window(), QStringLiteral("Item Click Problem"),
                                             QStringLiteral("Item ID is empty. Dialog cannot open."));
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            dialog->open();
            co_return;
        }
        if (m_variant.store().isItemExists(itemId)) {
            MessageDialog::inform(window(), QStringLiteral("Item Already Added"),
                                  QStringLiteral("This item is already in the %1.\n\nDelete it first to add it again.")
                                      .arg(m_variant.listName));
            co_return;
        }
        if (!canAddCompany(ItemRecord::text(record, QStringLiteral("bbg")).trimmed()))
            co_return;
        // A page that opens the panel at once has opened it before its re-read is awaited; by the time the re-read
        // answers the user may have added the line or closed the panel, which is no failure to open.
        QCoro::Task<> selecting = selectItem(record);
        const bool openedAtOnce = m_showRightOverlay && m_selectedItem;
        co_await std::move(selecting);
        if (!self)
            co_return;
        const bool opened = m_variant.selectAtOnce ? openedAtOnce : m_showRightOverlay && m_selectedItem.has_value();
        if (!opened)
            MessageDialog::inform(window(), QStringLiteral("Dialog Open Problem"),
                                  QStringLiteral("Item selected, but dialog overlay did not open.\n\nPossible reason:\n"
                                                 "- _showRightOverlay is false\n- _selectedItem is null\n- UI overlay "
                                                 "is blocked\n\nItem ID: ")
                                      + itemId);
    } catch (const std::exception& e) {
        qCWarning(lcPurchases).noquote() << QStringLiteral("Item click error: ") + QString::fromUtf8(e.what());
        if (self)
            MessageDialog::inform(window(), QStringLiteral("Item Click Error"),
                                  QStringLiteral("Dialog could not open because an error happened.\n\nError:\n")
                                      + QString::fromUtf8(e.what()) + QStringLiteral("\n\nStack:\n")
                                      + QStringLiteral("(not available)"));
    }
}

bool StockUpdateView::canAddCompany(const QString& company)
{
    if (m_variant.companyPreference.isEmpty())
        return true;
    if (m_rows.isEmpty()) {
        m_company->setText(company);
        m_prefs->setString(m_variant.companyPreference, company);
        return true;
    }
    const QString stored = m_prefs->stringOr(m_variant.companyPreference);
    if (PurchaseLines::normalizeCompany(stored) == PurchaseLines::normalizeCompany(company)) {
        m_company->setText(company);
        return true;
    }
    MessageDialog::inform(window(), QStringLiteral("Different Company"),
                          QStringLiteral("Only products from the same supplier/company can be added to one "
                                         "purchase.\n\nPlease complete the current purchase before starting another."));
    return false;
}

QCoro::Task<> StockUpdateView::selectItem(QVariantMap record)
{
    if (m_variant.selectAtOnce) {
        co_await selectItemAtOnce(record);
        co_return;
    }
    const QString itemId = ItemRecord::text(record, QStringLiteral("iid")).trimmed();
    if (m_ownerUid.isEmpty() || itemId.isEmpty())
        co_return;
    QPointer<StockUpdateView> self(this);
    try {
        const QJsonArray rows = co_await m_backend->readItem(m_ownerUid, itemId);
        if (!self)
            co_return;
        if (rows.isEmpty()) {
            SnackBar::show(this, QStringLiteral("Database-এ item পাওয়া যায়নি। Select করা হয়নি।"),
                           SnackBar::Kind::Error);
        } else {
            const QJsonObject row = rows.first().toObject();
            const QVariantMap data = ItemRecord::decodeData(row.value(QStringLiteral("data")));
            const QString dpr = ItemRecord::text(data, QStringLiteral("dpr")).trimmed();
            const QString sfx = ItemRecord::text(data, QStringLiteral("sfx")).trimmed();
            if (CounterSearch::pricesValid(dpr, sfx)) {
                QVariantMap merged = record;
                for (auto it = data.constBegin(); it != data.constEnd(); ++it)
                    merged.insert(it.key(), it.value());
                const QString htl = ItemRecord::textOr(row.toVariantMap(), QStringLiteral("htl"), QStringLiteral("0"));
                merged.insert(QStringLiteral("iid"), itemId);
                merged.insert(QStringLiteral("htl"), htl);
                merged.insert(QStringLiteral("dpr"), dpr);
                merged.insert(QStringLiteral("sfx"), sfx);
                m_selectedItem = merged;
                m_showRightOverlay = true;
                m_selectedHtl = htl;
                m_selectedDpr = dpr;
                m_selectedSfx = sfx;
            } else {
                SnackBar::show(this, QStringLiteral("Database-এ DPR/SFX missing বা invalid।"), SnackBar::Kind::Error);
            }
        }
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        qCDebug(lcPurchases).noquote() << QStringLiteral("Purchase item selection validation error: ")
                + QString::fromUtf8(e.what());
        SnackBar::show(this, QStringLiteral("Database থেকে price যাচাই করা যায়নি। আবার চেষ্টা করুন।"),
                       SnackBar::Kind::Error);
    }
    if (self) {
        showResults();
        updatePanel();
    }
}

QCoro::Task<> StockUpdateView::selectItemAtOnce(QVariantMap record)
{
    // The panel opens with the search row's values; the backend's current row, when it answers, replaces them.
    m_selectedItem = record;
    m_showRightOverlay = true;
    m_selectedHtl = ItemRecord::text(record, QStringLiteral("htl"));
    m_selectedDpr = ItemRecord::text(record, QStringLiteral("dpr"));
    m_selectedSfx = ItemRecord::text(record, QStringLiteral("sfx"));
    showResults();
    updatePanel();
    if (m_ownerUid.isEmpty())
        co_return;
    const QString itemId = ItemRecord::text(record, QStringLiteral("iid"));
    QPointer<StockUpdateView> self(this);
    try {
        const QJsonArray rows = co_await m_backend->readItem(m_ownerUid, itemId);
        if (!self || rows.isEmpty())
            co_return;
        // A late answer for an item no longer in the open panel (added, closed or another picked meanwhile) must
        // not become the current stock and prices of whatever is selected now.
        if (!m_showRightOverlay || !m_selectedItem
            || ItemRecord::text(*m_selectedItem, QStringLiteral("iid")) != itemId)
            co_return;
        const QJsonObject row = rows.first().toObject();
        const QVariantMap data = ItemRecord::decodeData(row.value(QStringLiteral("data")));
        m_selectedHtl = ItemRecord::text(row.toVariantMap(), QStringLiteral("htl"));
        m_selectedDpr = ItemRecord::text(data, QStringLiteral("dpr"));
        m_selectedSfx = ItemRecord::text(data, QStringLiteral("sfx"));
    } catch (const std::exception& e) {
        if (self)
            qCDebug(lcPurchases).noquote() << QStringLiteral("Item re-read failed: ") + QString::fromUtf8(e.what());
        co_return;
    }
    updatePanel();
}

void StockUpdateView::updatePanel()
{
    if (!m_showRightOverlay || !m_selectedItem) {
        m_overlay->hide();
        return;
    }
    StockUpdatePanelParams p;
    p.itemId = ItemRecord::text(*m_selectedItem, QStringLiteral("iid"));
    p.fullName = PurchaseLines::displayName(*m_selectedItem);
    p.currentHtl = m_selectedHtl;
    p.currentDpr = m_selectedDpr;
    p.currentSfx = m_selectedSfx;
    QPointer<StockUpdateView> self(this);
    p.onPerform = [self](QString qty, QString mrp, QString totalBuy, bool mode) -> QCoro::Task<> {
        if (self)
            co_await self->handlePerform(qty, mrp, totalBuy, mode);
    };
    p.onClose = [self] {
        if (!self)
            return;
        self->m_showRightOverlay = false;
        self->updatePanel();
    };
    p.hasItems = !m_rows.isEmpty();
    // A list without the total-buy choice never fixes the panel's mode.
    p.fixedHasTotalBuyMode = m_variant.hideTotalBuyOption ? std::nullopt : fixedHasTotalBuyMode();
    p.buttonText = m_variant.addButtonText;
    p.noteText = m_variant.noteText;
    p.mrpEditable = m_variant.mrpEditable;
    p.hideTotalBuyOption = m_variant.hideTotalBuyOption;
    if (!m_panel) {
        m_panel = new StockUpdateDialogPanel(std::move(p));
        m_overlay->layout()->addWidget(m_panel);
    } else {
        m_panel->setParams(std::move(p));
    }
    m_overlay->show();
    m_overlay->raise();
}

QCoro::Task<> StockUpdateView::handlePerform(QString qty, QString mrp, QString totalBuy, bool totalBuyMode)
{
    if (!m_selectedItem || m_pendingStock)
        co_return;
    try {
        LineListEntry e;
        e.itemId = ItemRecord::text(*m_selectedItem, QStringLiteral("iid"));
        e.fullName = PurchaseLines::displayName(*m_selectedItem);
        e.qty = qty;
        e.dialogMrp = mrp;
        e.tbuy = totalBuyMode ? totalBuy.trimmed() : QStringLiteral("0");
        e.pmrp = PurchaseLines::pmrpText(mrp, m_selectedDpr);
        e.currentHtl = m_selectedHtl;
        e.currentDpr = m_selectedDpr;
        e.currentSfx = m_selectedSfx;
        m_variant.store().insertItem(e);
    } catch (const std::exception& e) {
        // The line did not go in: the list keeps what the last reload read, and the panel stays open.
        qCWarning(lcPurchases).noquote() << QStringLiteral("Purchase line add failed: ") + QString::fromUtf8(e.what());
        co_return;
    }
    loadSqliteItems();
    clearSearchAfterAdd();
    SnackBar::show(this,
                   totalBuyMode ? QStringLiteral("Item added with total buy")
                                : QStringLiteral("Item added in estimated mode"),
                   SnackBar::Kind::Success);
}

void StockUpdateView::loadSqliteItems()
{
    try {
        m_rows = m_variant.store().getItems();
    } catch (const std::exception& e) {
        qCWarning(lcPurchases).noquote() << QStringLiteral("Purchase list read failed: ") + QString::fromUtf8(e.what());
        return;
    }
    // The preview of the last saved purchase goes when the next list gets its first line.
    if (!m_rows.isEmpty() && m_preview) {
        m_preview.reset();
        m_shownLines.clear();
    }
    showLines();
    updateNetPayCtrl();
    loadSavedCompanyOnOpen();
    updatePaidAmountForTbuyMode();
    if (m_rows.isEmpty()) {
        m_totalBuy->clear();
        m_paid->clear();
        m_invoiceId->clear();
        m_adjust->setText(QStringLiteral("0"));
        m_due->setText(QStringLiteral("0"));
    }
    const std::optional<bool> fixed = fixedHasTotalBuyMode();
    m_totalBuy->setReadOnly(fixed.value_or(false));
}

void StockUpdateView::showLines()
{
    m_totalMrp->setText(QString::number(totalMrp(), 'f', 2));
    m_linesArea->setCurrentIndex(m_rows.isEmpty() ? (m_preview ? 2 : 0) : 1);
    // A card shows the id's name and quantity only: a reload that changed neither (a new percent) keeps the cards.
    QStringList shown;
    for (const QVariantMap& row : std::as_const(m_rows))
        shown << row.value(QStringLiteral("id")).toString() + u'\x1f'
                + ItemRecord::text(row, QStringLiteral("full_name")) + u'\x1f'
                + ItemRecord::text(row, QStringLiteral("qty"));
    if (shown == m_shownLines)
        return;
    m_shownLines = shown;
    clearLayout(m_linesList);
    for (const QVariantMap& row : std::as_const(m_rows)) {
        auto* card = new QFrame;
        card->setObjectName(QStringLiteral("purchaseLineCard"));
        card->setStyleSheet(QStringLiteral("#purchaseLineCard { border: 1px solid #e0e0e0; border-radius: 4px; }"));
        auto* row_ = new QHBoxLayout(card);
        row_->setContentsMargins(8, 4, 4, 4);
        const QString qty = ItemRecord::textOr(row, QStringLiteral("qty"), QStringLiteral("0"));
        auto* label = new QLabel(ItemRecord::text(row, QStringLiteral("full_name")) + QStringLiteral(" | Qty: ") + qty);
        label->setObjectName(QStringLiteral("purchaseLineText"));
        label->setStyleSheet(QStringLiteral("font-weight: 600;"));
        label->setWordWrap(true);
        row_->addWidget(label, 1);
        auto* remove = new QToolButton;
        remove->setObjectName(QStringLiteral("purchaseLineDelete"));
        remove->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
        remove->setToolTip(QStringLiteral("Delete"));
        const qint64 id = row.value(QStringLiteral("id")).toLongLong();
        remove->setEnabled(!m_pendingStock);
        connect(remove, &QToolButton::clicked, this, [this, id] { deleteLine(id); });
        row_->addWidget(remove);
        m_linesList->addWidget(card);
    }
}

void StockUpdateView::deleteLine(qint64 id)
{
    if (m_pendingStock)
        return;
    try {
        m_variant.store().deleteItem(id);
    } catch (const std::exception& e) {
        qCWarning(lcPurchases).noquote() << QStringLiteral("Purchase line delete failed: ")
                + QString::fromUtf8(e.what());
        return;
    }
    loadSqliteItems();
    updateNetPayCtrl();
}

double StockUpdateView::totalMrp() const
{
    return PurchaseLines::totalMrp(m_rows);
}

double StockUpdateView::totalTbuy() const
{
    return PurchaseLines::totalTbuy(m_rows);
}

std::optional<bool> StockUpdateView::fixedHasTotalBuyMode() const
{
    return PurchaseLines::fixedHasTotalBuyMode(m_rows);
}

void StockUpdateView::updatePaidAmountForTbuyMode()
{
    if (fixedHasTotalBuyMode().value_or(false)) {
        const QString text = QString::number(totalTbuy(), 'f', 3);
        if (m_totalBuy->text() != text)
            m_totalBuy->setText(text);
    }
}

void StockUpdateView::loadSavedCompanyOnOpen()
{
    if (m_variant.companyPreference.isEmpty())
        return;
    if (m_rows.isEmpty())
        m_company->clear();
    else
        m_company->setText(m_prefs->stringOr(m_variant.companyPreference));
}

void StockUpdateView::onPaidChanged()
{
    m_percentTimer->stop();
    const std::optional<QString> percent = PurchaseLines::percentText(totalMrp(), m_totalBuy->text().trimmed());
    if (!percent)
        return;
    QList<qint64> ids;
    for (const QVariantMap& row : std::as_const(m_rows))
        ids << row.value(QStringLiteral("id")).toLongLong();
    try {
        m_variant.store().updatePercentTexts(ids, *percent);
    } catch (const std::exception& e) {
        qCWarning(lcPurchases).noquote() << QStringLiteral("Purchase percent update failed: ")
                + QString::fromUtf8(e.what());
        return;
    }
    loadSqliteItems();
    updateNetPayCtrl();
}

void StockUpdateView::updateNetPayCtrl()
{
    m_netPay = PurchaseLines::netPayText(m_rows);
}

void StockUpdateView::showPurchaseHelp()
{
    auto* dialog = new QDialog(window());
    dialog->setObjectName(QStringLiteral("purchaseHelpDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(m_variant.helpTitle);
    dialog->setMinimumSize(360, 420);
    auto* col = new QVBoxLayout(dialog);
    auto* titleRow = new QHBoxLayout;
    auto* icon = new QLabel;
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(22, 22));
    titleRow->addWidget(icon);
    auto* title = new QLabel(m_variant.helpTitle);
    title->setObjectName(QStringLiteral("purchaseHelpTitle"));
    title->setStyleSheet(QStringLiteral("font-size: 14pt; font-weight: bold;"));
    titleRow->addWidget(title, 1);
    col->addLayout(titleRow);
    auto* text = new QTextEdit;
    text->setObjectName(QStringLiteral("purchaseHelpText"));
    text->setReadOnly(true);
    text->setPlainText(m_variant.helpText.isEmpty() ? purchaseHelpText() : m_variant.helpText);
    col->addWidget(text, 1);
    auto* close = new QPushButton(QStringLiteral("Close"));
    close->setObjectName(QStringLiteral("purchaseHelpClose"));
    connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    col->addWidget(close, 0, Qt::AlignRight);
    dialog->open();
}

// ---------------------------------------------------------------- money fields

namespace {

/// "0" for 0, else exactly two decimals.
QString fmt2(double x)
{
    return x == 0 ? QStringLiteral("0") : QString::number(x, 'f', 2);
}

/// Replaces a field's text only when it differs, with the caret at its end.
void putText(QLineEdit* edit, const QString& text)
{
    if (edit->text() == text)
        return;
    edit->setText(text);
    edit->setCursorPosition(int(text.size()));
}

} // namespace

double StockUpdateView::cleanPaymentAmount(double value)
{
    return Amounts::cleanSale(value);
}

double StockUpdateView::maxPaidAmount() const
{
    const double r = PurchaseLines::textNumber(m_totalBuy->text()) - PurchaseLines::textNumber(m_adjust->text());
    return r < 0 ? 0 : r;
}

void StockUpdateView::updateDueAmount(bool refillPaid)
{
    const double t = PurchaseLines::textNumber(m_totalBuy->text());
    double a = PurchaseLines::textNumber(m_adjust->text());
    if (a > t) {
        a = t < 0 ? 0 : t;
        putText(m_adjust, fmt2(a));
    }
    const double r = std::max(t - a, 0.0);
    if (refillPaid)
        putText(m_paid, fmt2(r));
    double p = PurchaseLines::textNumber(m_paid->text());
    if (p > r) {
        putText(m_paid, fmt2(r));
        p = r;
    }
    putText(m_due, fmt2(std::max(r - p, 0.0)));
    if (m_variant.splitFollowsPaid && !m_syncGuard && !m_methods.isEmpty())
        syncPaymentMethodsFromPaidAmount();
}

void StockUpdateView::onMoneyEdited(Field field)
{
    setFieldError(field, false);
    if (field == Field::TotalBuy || field == Field::Adjust)
        updateDueAmount(true);
    else if (field == Field::Paid)
        updateDueAmount(false);
}

void StockUpdateView::setFieldError(Field field, bool error)
{
    m_fieldErrors.insert(int(field), error);
    QLineEdit* edit = nullptr;
    switch (field) {
    case Field::Adjust:
        edit = m_adjust;
        break;
    case Field::TotalBuy:
        edit = m_totalBuy;
        break;
    case Field::Paid:
        edit = m_paid;
        break;
    case Field::InvoiceId:
        edit = m_invoiceId;
        break;
    case Field::Company:
        return; // Company shows no border of its own
    }
    edit->setProperty("fieldError", error);
    edit->setStyleSheet(error ? QStringLiteral("QLineEdit { border: 1px solid #d32f2f; border-radius: 3px; }")
                              : QString());
}

void StockUpdateView::updateMethodButton()
{
    const QString paid = m_paid->text().trimmed();
    m_method->setText(QStringLiteral("Method: Paid by: ") + m_methodLabel + u' '
                      + (paid.isEmpty() ? QStringLiteral("0") : paid));
}

// ---------------------------------------------------------------- payment split

QCoro::Task<> StockUpdateView::loadPaymentMethods()
{
    QPointer<StockUpdateView> self(this);
    auto methods = co_await PaymentSplitService::loadMethods(AppContext::client(), m_variant.methodsLoadError);
    if (!self || !methods)
        co_return;
    m_methods = *methods;
    if (!m_variant.methodsLoadedLog.isEmpty()) {
        QStringList names;
        for (const QVariantMap& m : std::as_const(m_methods))
            names << ItemRecord::text(m, QStringLiteral("method_key"));
        qCDebug(lcPurchases).noquote() << m_variant.methodsLoadedLog + names.join(QStringLiteral(", "));
    }
    updateSelectedPaymentMethodLabel();
}

double StockUpdateView::paymentMethodTotal() const
{
    double total = 0;
    for (const auto& [key, amount] : m_split)
        if (amount > 0)
            total += amount;
    return cleanPaymentAmount(total);
}

void StockUpdateView::syncPaymentMethodsFromPaidAmount()
{
    if (m_syncGuard)
        return;
    const double max = maxPaidAmount();
    const double paid = std::clamp(PurchaseLines::textNumber(m_paid->text().trimmed()), 0.0, max);
    if (m_methods.isEmpty() || std::abs(paymentMethodTotal() - paid) < 0.0005)
        return;
    m_syncGuard = true;
    PaymentSplit split;
    for (const QVariantMap& m : std::as_const(m_methods)) {
        const QString key = ItemRecord::text(m, QStringLiteral("method_key"));
        if (!key.isEmpty() && !PaymentSplitService::amountOf(split, key))
            split.append({ key, 0.0 });
    }
    if (paid > 0) {
        const auto cash = std::find_if(split.begin(), split.end(), [](const auto& e) { return e.first == u"cash"; });
        if (cash != split.end())
            cash->second = cleanPaymentAmount(paid);
        else
            split.append({ QStringLiteral("cash"), cleanPaymentAmount(paid) });
    }
    m_split = split;
    updateSelectedPaymentMethodLabel();
    m_syncGuard = false;
}

void StockUpdateView::updateSelectedPaymentMethodLabel()
{
    m_methodLabel = PaymentSplitService::label(m_split, m_methods);
    updateMethodButton();
}

QCoro::Task<> StockUpdateView::showPurchasePaymentMethodDialog()
{
    QPointer<StockUpdateView> self(this);
    if (QWidget* focused = QApplication::focusWidget())
        focused->clearFocus();
    if (m_methods.isEmpty())
        co_await loadPaymentMethods();
    if (!self)
        co_return;
    const double m = maxPaidAmount();
    const double p = PurchaseLines::textNumber(m_paid->text());
    // The return's dialog starts "cash" at no more than the maximum.
    const double prefill = m_variant.splitFollowsPaid ? std::min(p, m) : p;
    auto* dialog = new PaymentMethodDialog(m_methods, m_split, prefill, m,
                                           m_variant.splitFollowsPaid ? PaymentMethodDialog::Policy::moneyReceived()
                                                                      : PaymentMethodDialog::Policy::maxPaid(),
                                           this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (m_variant.splitFollowsPaid)
        dialog->setFixedWidth(420);
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        m_split = dialog->split();
        const double total = cleanPaymentAmount(dialog->total());
        const QString totalText
            = m_variant.splitFollowsPaid ? QString::number(total, 'f', 2) : Amounts::numberText(total);
        m_paid->setText(total == 0 ? QString() : totalText);
        updateDueAmount(false);
        updateSelectedPaymentMethodLabel();
    });
    dialog->open();
}

// ---------------------------------------------------------------- save

PurchaseMoneyTexts StockUpdateView::moneyTexts() const
{
    return {
        m_company->text(), m_totalBuy->text(), m_paid->text(), m_due->text(), m_adjust->text(), m_invoiceId->text()
    };
}

bool StockUpdateView::validateStockActionInputs()
{
    const QList<QPair<Field, QLineEdit*>> fields { { Field::Company, m_company },
                                                   { Field::Adjust, m_adjust },
                                                   { Field::TotalBuy, m_totalBuy },
                                                   { Field::Paid, m_paid },
                                                   { Field::InvoiceId, m_invoiceId } };
    bool ok = true;
    for (const auto& [field, edit] : fields) {
        const bool empty = edit->text().trimmed().isEmpty();
        setFieldError(field, empty);
        ok = ok && !empty;
    }
    return ok;
}

void StockUpdateView::setSaveBusy(bool busy)
{
    m_saveBusy = busy;
    m_save->setEnabled(!m_searchBusy && !m_saveBusy);
}

QCoro::Task<> StockUpdateView::confirmAndCallStockAction()
{
    if (m_saveBusy || !validateStockActionInputs())
        co_return;
    // Busy before the first await: a second press, or a search ending meanwhile, cannot start another save.
    setSaveBusy(true);
    QPointer<StockUpdateView> self(this);
    const bool yes = co_await MessageDialog::confirm(this, m_variant.confirmTitle, m_variant.confirmText,
                                                     QStringLiteral("No"), QStringLiteral("Yes"));
    if (!self)
        co_return;
    if (yes)
        co_await callStockActionRpc();
    if (self)
        setSaveBusy(false);
}

QCoro::Task<> StockUpdateView::callStockActionRpc()
{
    QPointer<StockUpdateView> self(this);
    const bool wasBusy = m_saveBusy;
    if (m_ownerUid.isEmpty()) {
        SnackBar::show(this, QStringLiteral("User not found"), SnackBar::Kind::Error, 4000);
        co_return;
    }
    if (m_rows.isEmpty() && !m_pendingStock) {
        SnackBar::show(this, QStringLiteral("No SQL item found"), SnackBar::Kind::Error, 4000);
        co_return;
    }
    if (m_company->text().trimmed().isEmpty() && !m_pendingStock) {
        SnackBar::show(this, QStringLiteral("Please enter company name"), SnackBar::Kind::Error, 4000);
        co_return;
    }
    // A split above the maximum would book more than was received: the save is refused, the split kept.
    if (m_variant.splitFollowsPaid && !m_pendingStock && paymentMethodTotal() > maxPaidAmount() + 1e-9) {
        SnackBar::show(this, QStringLiteral("Payment total exceeds Max Paid Amount."), SnackBar::Kind::Error, 4000);
        co_return;
    }
    setSaveBusy(true);
    try {
        ResumableOperation::Entry entry = PurchaseSave::entryOf(m_ownerUid, m_rows, moneyTexts(), m_netPay, m_split,
                                                                Clock::currentDateTime().date(), m_variant.flow);
        PurchaseSave::Hooks hooks;
        hooks.booked = [self](const PurchaseInvoice& invoice) {
            if (!self)
                return;
            self->m_split.clear();
            self->m_methodLabel = QStringLiteral("Cash");
            self->updateMethodButton();
            self->buildSuccessInvoice(invoice);
        };
        hooks.clearList = [store = m_variant.store] { store().clearAll(); };
        co_await PurchaseSave::run(*m_backend, m_variant.flow, m_ownerUid, std::move(entry), hooks);
        if (!self)
            co_return;
        m_pendingStock = false;
        applyReadOnly();
        loadSqliteItems();
        if (!m_variant.companyPreference.isEmpty())
            m_prefs->remove(m_variant.companyPreference);
        co_await showInvoiceSavedDialog();
        if (!self)
            co_return;
        SnackBar::show(this, m_variant.savedText, SnackBar::Kind::Success);
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        m_pendingStock = PurchaseSave::mustFinish(m_variant.flow, m_ownerUid).has_value();
        applyReadOnly();
        qCWarning(lcPurchases).noquote() << QStringLiteral("Purchase save failed: ") + QString::fromUtf8(e.what());
        SnackBar::show(this, m_variant.failedText + QString::fromUtf8(e.what()), SnackBar::Kind::Error);
    }
    if (self)
        setSaveBusy(wasBusy);
}

void StockUpdateView::buildSuccessInvoice(const PurchaseInvoice& invoice)
{
    m_preview = invoice;
    buildInvoicePreviewCard();
    m_shownLines.clear();
    showLines();
}

void StockUpdateView::buildInvoicePreviewCard()
{
    auto* layout = qobject_cast<QVBoxLayout*>(m_previewCard->layout());
    clearLayout(layout);
    if (!m_preview)
        return;
    const auto add = [layout](const QString& text, const QString& name, const QString& style = {}) {
        auto* l = new QLabel(text);
        l->setObjectName(name);
        l->setWordWrap(true);
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        if (!style.isEmpty())
            l->setStyleSheet(style);
        layout->addWidget(l);
    };
    const PurchaseInvoice& inv = *m_preview;
    add(QStringLiteral("Invoice Preview"), QStringLiteral("previewTitle"),
        QStringLiteral("font-size: 15px; font-weight: bold;"));
    add(QStringLiteral("Date: ") + inv.date, QStringLiteral("previewDate"));
    add(QStringLiteral("Company: ") + inv.company, QStringLiteral("previewCompany"));
    add(QStringLiteral("Invoice ID: ") + inv.invoiceId, QStringLiteral("previewInvoiceId"));
    for (const PurchaseInvoice::Line& l : inv.lines)
        add(l.name + QStringLiteral(" | Qty: ") + l.qty + (l.hasBuy ? QStringLiteral(" | Buy: ") + l.buy : QString()),
            QStringLiteral("previewLine"));
    auto* rule = new QFrame;
    rule->setFrameShape(QFrame::HLine);
    layout->addWidget(rule);
    add(QStringLiteral("Invoice Cost : ") + inv.totalBuy, QStringLiteral("previewTotal"));
    add(QStringLiteral("Paid Amount : ") + inv.paid, QStringLiteral("previewPaid"));
    add(QStringLiteral("Due Amount : ") + inv.due, QStringLiteral("previewDue"));
    add(QStringLiteral("Adjustment : ") + inv.adjust, QStringLiteral("previewAdjust"));
    layout->addStretch(1);
}

QString StockUpdateView::makeInvoicePreviewText() const
{
    return m_preview ? m_preview->text() : QString();
}

QCoro::Task<> StockUpdateView::showInvoiceSavedDialog()
{
    QPointer<MessageDialog> dialog = MessageDialog::inform(
        this, QStringLiteral("Invoice Saved"),
        QStringLiteral("This preview invoice is saved to database, you can see from Invoice tab later."));
    dialog->setObjectName(QStringLiteral("purchaseInvoiceSavedDialog"));
    // Deleted here, not on close: a dialog that deletes itself can be gone before its closing answer arrives.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    co_await qCoro(dialog.data(), &QDialog::finished);
    if (dialog)
        dialog->deleteLater();
}

void StockUpdateView::restorePendingSave()
{
    std::optional<ResumableOperation::Record> pending;
    try {
        pending = PurchaseSave::mustFinish(m_variant.flow, m_ownerUid);
    } catch (const std::exception& e) {
        qCWarning(lcPurchases).noquote() << QStringLiteral("Purchase save log read failed: ")
                + QString::fromUtf8(e.what());
        return;
    }
    if (!pending)
        return;
    // The rest of that save goes out with the values it captured: show them.
    const PurchaseMoneyTexts t = PurchaseSave::textsOf(pending->entry);
    m_company->setText(t.company);
    m_totalBuy->setText(t.totalBuy);
    m_paid->setText(t.paid);
    m_due->setText(t.due);
    m_adjust->setText(t.adjust);
    m_invoiceId->setText(t.invoiceId);
    m_split = pending->entry.amounts;
    m_methodLabel = PaymentSplitService::label(m_split, m_methods);
    updateMethodButton();
    m_pendingStock = true;
    applyReadOnly();
}

void StockUpdateView::applyReadOnly()
{
    const bool ro = m_pendingStock;
    for (QLineEdit* e : { m_company, m_paid, m_adjust, m_invoiceId })
        e->setReadOnly(ro);
    m_totalBuy->setReadOnly(ro || fixedHasTotalBuyMode().value_or(false));
    m_method->setEnabled(!ro);
    for (auto* b : m_rightBox->findChildren<QToolButton*>(QStringLiteral("purchaseLineDelete")))
        b->setEnabled(!ro);
    m_pendingNote->setVisible(ro);
}
