/*
 * Add New Item page: a form of line edits beside a list of search hits, or above it when the page
 * is narrow. In search mode, typing the product name starts a search after a 180 ms pause. The
 * search merges global backend rows with local SQLite catalogue rows, and a hit picked by click,
 * arrow key or Ctrl+number fills the form. Field edits keep a composite item id current and derive
 * the buy price and the alert level. "Add Item" validates, checks the id against the backend,
 * saves, upserts the supplier and clears the form, while LatestRequest counters make late async
 * answers drop out.
 */
#include "views/items/add_items_view.h"

#include "backend/failure_text.h"
#include "core/log_categories.h"
#include "counter/counter_search.h"
#include "items/add_item_rules.h"
#include "items/add_item_search.h"
#include "items/add_item_suggestions.h"
#include "items/expire_date_input.h"
#include "items/item_id.h"
#include "items/items_backend.h"
#include "platform/clock.h"
#include "platform/preferences.h"
#include "shared/amounts.h"
#include "ui/app_theme.h"
#include "ui/common/amount_field_validator.h"
#include "ui/common/busy_indicator.h"
#include "ui/common/message_dialog.h"
#include "ui/common/snack_bar.h"
#include "ui/nav_icons.h"
#include "utils/sqlite_database_helper.h"
#include "views/widgets/item_details_editor.h"

#include <QApplication>
#include <QDebug>
#include <QDialog>
#include <QEasingCurve>
#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <qcorosignal.h>
#include <qcorotask.h>
#include <qcorotimer.h>

namespace {

// Filter for the price, stock, alert, min-sell and calculator fields: only ASCII digits and the
// dot pass.
bool numberChar(QChar c)
{
    return (c >= u'0' && c <= u'9') || c == u'.';
}

// Filter for Strength: ASCII letters and digits, plus '.', '/', '%', '-' and space, so a value
// such as "20mg" or "0.5%" passes and anything else is dropped.
bool strengthChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'.' || u == u'/'
        || u == u'%' || u == u'-' || u == u' ';
}

// Builds the guide dialog's plain text from heading/lines pairs, kept as UTF-8 byte strings and
// converted with fromUtf8.
QString guideText()
{
    const QList<QPair<const char*, QList<const char*>>> blocks {
        { "Product Name:", { "→ Product এর পূর্ণ নাম।" } },
        { "Strength:", { "→ যেমন: 20mg, 500mg।", "→ শুধুমাত্র Medicine Product এর ক্ষেত্রে প্রযোজ্য।" } },
        { "Form:", { "→ যেমন: Tablet, Capsule, Syrup।", "→ শুধুমাত্র Medicine Product এর ক্ষেত্রে প্রযোজ্য।" } },
        { "Unit Price (MRP):", { "→ প্রতি Unit (১ পিস, ১ বোতল, ১ কেজি, ১ গজ ইত্যাদি) এর বিক্রয় মূল্য।" } },
        { "Unit Price (BYP):", { "→ প্রতি Unit (১ পিস, ১ বোতল, ১ কেজি, ১ গজ ইত্যাদি) এর ক্রয় মূল্য।" } },
        { "Use (%):",
          { "→ কোম্পানির প্রদত্ত Discount/Margin এর পরিমাণ।", "→ অর্থাৎ আপনি কত শতাংশ লাভে বা ছাড়ে পণ্যটি ক্রয় করেছেন।",
            "→ এটি জানা না থাকলে Use (%) এর পাশের (?) চিহ্নে ক্লিক করে হিসাব করে নিতে পারেন।" } },
        { "Total Stock:", { "→ Product Add করার সময় বর্তমান Stock এর পরিমাণ।" } },
        { "Unit Type:",
          { "→ Product যে এককে বিক্রয় করবেন।",
            "→ যেমন: pcs, box, pack, carton, kg, gram, liter, ml, meter, yard ইত্যাদি।" } },
        { "Alert Level:",
          { "→ Stock কত পরিমাণে নেমে আসলে Short Alert পেতে চান।",
            "→ এই পরিমাণ বা এর কম Stock থাকলে Product টি Short List-এ দেখা যাবে।" } },
        { "Size:",
          { "→ একটি Product এর পরিমাণ বা প্যাক সাইজ।", "→ যেমন:", "   • 100ml, 250ml, 1 Liter", "   • 500gm, 1kg",
            "   • Diaper XL Pack এ 50 pcs থাকলে 50pcs" } },
        { "Expire Date:", { "→ Format: YYYY-MM", "→ উদাহরণ: 2026-08", "→ Non-Expiry Product হলে খালি রাখা যায়।" } },
        { "Product Category:",
          { "→ Product এর Main Category এবং Sub Category উল্লেখ করুন।",
            "→ Main Category ও Sub Category এর মাঝে কমা (,) ব্যবহার করুন।" } },
        { "উদাহরণ:",
          { "• Medicine, Gastro", "• Medicine, Diabetes", "• Food, Fruits", "• Food, Meat", "• Food, Fish",
            "• Electronics, Mobile", "• Electronics, Computer" } },
        { "Company Name:", { "→ Manufacturer অথবা Supplier Company এর নাম।" } },
        { "Generic Name:", { "→ শুধুমাত্র Medicine Product এর জন্য প্রযোজ্য।", "→ অন্যান্য Product এর ক্ষেত্রে প্রয়োজন নেই।" } },
        { "Details:",
          { "→ Product সম্পর্কে বিস্তারিত তথ্য, Specification, বৈশিষ্ট্য বা বর্ণনা।",
            "→ প্রয়োজন অনুযায়ী Plain Text অথবা Table আকারে সংরক্ষণ করা যায়।" } },
    };
    // Within a block, the heading and its lines join with single newlines; blocks join with a
    // blank line and the result ends in one newline, so {"A:",{"x"}} and {"B:",{"y","z"}} give
    // "A:\nx\n\nB:\ny\nz\n".
    QStringList out;
    for (const auto& [heading, lines] : blocks) {
        QStringList block { QString::fromUtf8(heading) };
        for (const char* line : lines)
            block << QString::fromUtf8(line);
        out << block.join(u'\n');
    }
    return out.join(QStringLiteral("\n\n")) + u'\n';
}

// A 22×22 auto-raised help icon button with NoFocus, so clicking it never takes keyboard focus
// from the field being typed in.
QToolButton* helpButton(QWidget* parent, const QString& name)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(NavIcons::icon(QStringLiteral("help"), QColor(0x15, 0x65, 0xc0)));
    button->setAutoRaise(true);
    button->setFixedSize(22, 22);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

// Sees events of the objects it is installed on and passes every one on.
class EventListener : public QObject
{
public:
    // Parented to the given object, so the listener and the filter it installs go away with that
    // object.
    EventListener(QObject* parent, std::function<void(QObject*, QEvent*)> onEvent)
        : QObject(parent)
        , m_onEvent(std::move(onEvent))
    {
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        m_onEvent(watched, event);
        // Returning false lets every event continue to its target: the listener only observes.
        return false;
    }

private:
    std::function<void(QObject*, QEvent*)> m_onEvent;
};

} // namespace

// Uses the process-wide SQLiteDatabaseHelper instance as the local catalogue.
AddItemsView::AddItemsView(std::shared_ptr<ItemsBackend> backend, Preferences* preferences, const Clock& clock,
                           QWidget* parent)
    : AddItemsView(std::move(backend), preferences, clock, &SQLiteDatabaseHelper::instance(), parent)
{
}

// Wraps the raw backend in a shared_ptr with a no-op deleter, so the page never deletes it; the
// caller keeps ownership and the backend must outlive the page and any coroutine still holding
// m_backendRef.
AddItemsView::AddItemsView(ItemsBackend* backend, Preferences* preferences, const Clock& clock,
                           SQLiteDatabaseHelper* catalogue, QWidget* parent)
    : AddItemsView(std::shared_ptr<ItemsBackend>(backend, [](ItemsBackend*) {}), preferences, clock, catalogue, parent)
{
}

// m_backend is a plain pointer to the object m_backendRef shares, used for calls made while the
// page is alive; coroutines copy m_backendRef when they must reach the backend after awaiting.
AddItemsView::AddItemsView(std::shared_ptr<ItemsBackend> backend, Preferences* preferences, const Clock& clock,
                           SQLiteDatabaseHelper* catalogue, QWidget* parent)
    : QWidget(parent)
    , m_backendRef(std::move(backend))
    , m_backend(m_backendRef.get())
    , m_preferences(preferences)
    , m_clock(clock)
    , m_catalogue(catalogue)
{
    setObjectName(QStringLiteral("addItemsView"));
    // StrongFocus lets the page itself hold focus, e.g. after a hit is picked, so arrow and
    // Ctrl+number keys still reach handleSearchKey through the target == this case.
    setFocusPolicy(Qt::StrongFocus);
    // Starts with one empty details row so the table editor always has a row to type into.
    m_details.rows.append(ItemDetails::Row {});
    // Debounce timer: searchLocalItems restarts it on every qualifying edit, so only the text left
    // after 180 ms without typing is searched, from m_pendingQuery.
    m_searchTimer = new QTimer(this);
    m_searchTimer->setSingleShot(true);
    m_searchTimer->setInterval(180);
    connect(m_searchTimer, &QTimer::timeout, this, [this] { runSearch(m_pendingQuery); });
    // The edits must exist before the search signal below is wired and before the key listener can
    // call into them.
    buildLayout();
    // searchTextEdited is emitted by the name field's hook only in search mode, so editing a
    // picked item's name starts no search.
    connect(this, &AddItemsView::searchTextEdited, this, &AddItemsView::onSearchTextChanged);
    // The page hears every key pressed anywhere inside it, without taking it from the focused input. A key goes
    // first to the focused widget and then up through its parents: it is handled at that first stop only.
    qApp->installEventFilter(new EventListener(this, [this](QObject* watched, QEvent* event) {
        // Only key presses matter; every other event passes through untouched.
        if (event->type() != QEvent::KeyPress)
            return;
        auto* target = qobject_cast<QWidget*>(watched);
        QWidget* focused = window()->focusWidget();
        const bool focusInside = focused && (focused == this || isAncestorOf(focused));
        // Example: Down pressed in Unit Price goes first to that edit (the focused widget), so it
        // is handled there; if the edit ignores it and Qt hands it up to the card, that second
        // stop is skipped. With focus outside the page, only presses delivered to the page itself
        // count.
        if (target && (focusInside ? target == focused : target == this))
            handleSearchKey(static_cast<QKeyEvent*>(event));
    }));
    // After the first frame no entry holds the focus, so the page's keys reach the hit list at once; the
    // catalogue opens then too, so that a failure can show on the page.
    QTimer::singleShot(0, this, [this] {
        setFocus();
        // Not awaited: the catalogue opens in the background and openCatalogue reports its own
        // failure.
        openCatalogue();
    });
    // Restores the Use calculator's last totals before any dialog can show them.
    loadDiscountCalculator();
    // Runs as a coroutine: the business category loads first and the account listener starts only
    // after that.
    initData();
}

// Stops a pending debounced search and cancels the three request counters, so a coroutine still
// awaiting finds its request no longer latest; stopListening ends the account-record callback.
AddItemsView::~AddItemsView()
{
    m_searchTimer->stop();
    m_searchRequests.cancel();
    m_percentRequests.cancel();
    m_categoryRequests.cancel();
    m_backend->stopListening();
}

// Every form edit gets the page as event filter, which is how focus changes open and close
// suggestions and how a press on the name re-enters search mode.
QLineEdit* AddItemsView::makeEdit(const QString& name, const QString& hint)
{
    auto* edit = new QLineEdit(this);
    edit->setObjectName(name);
    edit->setPlaceholderText(hint);
    AppTheme::setRole(edit, AppTheme::Role::formInput);
    edit->installEventFilter(this);
    // Enter moves to the edit mapped by setEnterTarget; an edit with no mapping hands focus to the
    // page. Either way the suggestion popup closes first.
    connect(edit, &QLineEdit::returnPressed, this, [this, edit] {
        if (QLineEdit* next = m_enterTargets.value(edit)) {
            hideSuggestions();
            next->setFocus();
        } else {
            hideSuggestions();
            setFocus(); // leaves the field
        }
    });
    return edit;
}

void AddItemsView::setEnterTarget(QLineEdit* edit, QLineEdit* next)
{
    m_enterTargets.insert(edit, next);
}

// Filters each user edit to the allowed characters and then runs onTyped; either part may be null.
// setText here does not emit textEdited, so the rewrite does not re-enter this handler.
void AddItemsView::setInputRule(QLineEdit* edit, std::function<bool(QChar)> allowed, std::function<void()> onTyped)
{
    connect(edit, &QLineEdit::textEdited, this, [edit, allowed, onTyped](const QString& text) {
        if (allowed) {
            QString kept;
            int cursor = edit->cursorPosition();
            // Each dropped character left of the cursor moves the cursor back one: "12a3" with the
            // cursor after 'a' (3) keeps "123" with the cursor at 2, between '2' and '3'.
            for (int i = 0; i < text.size(); ++i) {
                if (allowed(text.at(i)))
                    kept += text.at(i);
                else if (i < edit->cursorPosition())
                    --cursor;
            }
            if (kept != text) {
                edit->setText(kept);
                // Clamped to the kept text's length so the cursor position stays in range.
                edit->setCursorPosition(qBound(0, cursor, int(kept.size())));
            }
        }
        if (onTyped)
            onTyped();
    });
}

// A label row above the edit; the label is cut to 118 px with an ellipsis, keeps its full text as
// tooltip and is named after the edit plus "Label". An optional extra widget sits beside the
// label.
QWidget* AddItemsView::buildField(const QString& label, const QString& hint, QLineEdit* edit, QWidget* extra)
{
    Q_UNUSED(hint);
    auto* box = new QWidget(this);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(3);
    auto* head = new QHBoxLayout;
    head->setSpacing(2);
    auto* title = new QLabel(box);
    title->setObjectName(edit->objectName() + QStringLiteral("Label"));
    AppTheme::setRole(title, AppTheme::Role::strong);
    title->setText(title->fontMetrics().elidedText(label, Qt::ElideRight, 118));
    title->setToolTip(label);
    head->addWidget(title);
    if (extra)
        head->addWidget(extra);
    head->addStretch();
    layout->addLayout(head);
    layout->addWidget(edit);
    return box;
}

// Each entry gets stretch 1, so two or three fields share a line's width equally.
QWidget* AddItemsView::buildFullWidthLine(const QList<QWidget*>& entries)
{
    auto* line = new QWidget(this);
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    for (QWidget* entry : entries)
        layout->addWidget(entry, 1);
    return line;
}

// The Use field's help button opens the Use calculator dialog rather than plain help text.
QWidget* AddItemsView::buildUseField()
{
    auto* help = helpButton(this, QStringLiteral("addItemUseHelp"));
    connect(help, &QToolButton::clicked, this, [this] { showUseHelpDialog(); });
    return buildField(QStringLiteral("Use (%)"), QStringLiteral("10"), m_use, help);
}

void AddItemsView::buildLayout()
{
    m_name = makeEdit(QStringLiteral("addItemName"), QStringLiteral("Type product name"));
    m_location = makeEdit(QStringLiteral("addItemLocation"), QStringLiteral("Enter rack/location"));
    m_strength = makeEdit(QStringLiteral("addItemStrength"), QStringLiteral("20mg"));
    m_form = makeEdit(QStringLiteral("addItemForm"), QStringLiteral("Tablet"));
    m_mrp = makeEdit(QStringLiteral("addItemMrp"), QStringLiteral("7"));
    m_byp = makeEdit(QStringLiteral("addItemByp"), QStringLiteral("6"));
    m_use = makeEdit(QStringLiteral("addItemUse"), QStringLiteral("10"));
    m_stock = makeEdit(QStringLiteral("addItemStock"), QStringLiteral("500"));
    m_unit = makeEdit(QStringLiteral("addItemUnit"), QStringLiteral("pcs"));
    m_alert = makeEdit(QStringLiteral("addItemAlert"), QStringLiteral("50"));
    m_minSell = makeEdit(QStringLiteral("addItemMinSell"), QStringLiteral("0.00"));
    m_size = makeEdit(QStringLiteral("addItemSize"), QStringLiteral("100ml, etc"));
    m_expiry = makeEdit(QStringLiteral("addItemExpiry"), QStringLiteral("2026-08-20"));
    m_category = makeEdit(QStringLiteral("addItemCategory"), QStringLiteral("Medicine"));
    m_company = makeEdit(QStringLiteral("addItemCompany"), QStringLiteral("Square"));
    m_generic = makeEdit(QStringLiteral("addItemGeneric"), QStringLiteral("Esomeprazole"));
    // The six figure fields also get the amount validator on top of the per-character filter set
    // below.
    for (QLineEdit* figure : { m_mrp, m_byp, m_use, m_stock, m_alert, m_minSell })
        AmountFieldValidator::install(figure, AmountFieldValidator::Filter::None);
    // Ten characters is the length of the YYYY-MM-DD form shown as placeholder.
    m_expiry->setMaxLength(10);

    // Input rules and typed-change hooks.
    const auto idHook = [this] { updateItemId(); };
    // The name field has no character filter. Its hook keeps m_itemName and the id current and, in
    // search mode only, copies the text to the search text and emits the search signal.
    setInputRule(m_name, nullptr, [this] {
        m_itemName = m_name->text();
        updateItemId();
        if (m_searchMode) {
            m_searchText = m_name->text();
            emit searchTextEdited(m_searchText);
        }
    });
    setInputRule(m_strength, strengthChar, idHook);
    setInputRule(m_form, nullptr, idHook);
    // Typing MRP or Use re-derives BYP. BYP typed by hand has no hook, so it stays until MRP or
    // Use changes again.
    setInputRule(m_mrp, numberChar, [this] { tryFillBuyFromMrpUse(); });
    setInputRule(m_byp, numberChar, nullptr);
    setInputRule(m_use, numberChar, [this] { tryFillBuyFromMrpUse(); });
    // Typing stock may set the alert level through AddItemRules::alertFromStock.
    setInputRule(m_stock, numberChar, [this] { tryFillShortFromStock(); });
    setInputRule(m_unit, nullptr, idHook);
    setInputRule(m_alert, numberChar, nullptr);
    setInputRule(m_minSell, numberChar, nullptr);
    setInputRule(m_size, nullptr, idHook);
    setInputRule(m_company, nullptr, [this] { onCompanyTyped(); });
    // Expiry is handled on its own: the formatter compares the previous text with the new one, its
    // result is cut to 10 characters, and m_lastExpiry keeps it for the next comparison before the
    // date is checked.
    connect(m_expiry, &QLineEdit::textEdited, this, [this](const QString& text) {
        QString kept = ExpireDateFormatter::formatEditUpdate(m_lastExpiry, text).left(10);
        if (kept != text)
            m_expiry->setText(kept);
        m_lastExpiry = kept;
        handleExpireDateChanged(kept);
    });

    // Enter chain through the form. Alert Level goes on to Size, and Min Sell Value returns to
    // Total Stock. Location and Generic Name have no next field, so Enter there gives focus to the
    // page.
    setEnterTarget(m_name, m_strength);
    setEnterTarget(m_strength, m_form);
    setEnterTarget(m_form, m_mrp);
    setEnterTarget(m_mrp, m_byp);
    setEnterTarget(m_byp, m_stock);
    setEnterTarget(m_stock, m_unit);
    setEnterTarget(m_unit, m_alert);
    setEnterTarget(m_alert, m_size);
    setEnterTarget(m_minSell, m_stock);
    setEnterTarget(m_size, m_expiry);
    setEnterTarget(m_expiry, m_category);
    setEnterTarget(m_category, m_company);
    setEnterTarget(m_company, m_generic);

    // One popup list serves every suggestion field. It is a child of the page so it can float over
    // the form, and NoFocus keeps a click on it from taking focus from the edit and closing it
    // through FocusOut.
    m_suggestions = new QListWidget(this);
    m_suggestions->setObjectName(QStringLiteral("addItemSuggestions"));
    m_suggestions->setFocusPolicy(Qt::NoFocus);
    AppTheme::setRole(m_suggestions, AppTheme::Role::outlined);
    m_suggestions->hide();
    connect(m_suggestions, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        // Copied before hideSuggestions clears m_suggestionsFor; the QPointer also turns null if
        // the edit is gone.
        QPointer<QLineEdit> edit = m_suggestionsFor;
        hideSuggestions();
        if (!edit)
            return;
        // Taking a suggestion is not a typed change: only the item id follows it.
        edit->setText(item->text());
        // Keeps the expiry formatter's previous text in step with what the field now shows.
        if (edit == m_expiry)
            m_lastExpiry = item->text();
        updateItemId();
        if (QLineEdit* next = m_enterTargets.value(edit))
            next->setFocus();
    });
    // Category matching runs in category mode (the flag passed to AddItemSuggestions::match); the
    // other four lists match plainly.
    attachSuggestions(m_form, AddItemSuggestions::forms(), false, m_mrp);
    attachSuggestions(m_unit, AddItemSuggestions::units(), false, m_alert);
    attachSuggestions(m_category, AddItemSuggestions::categories(), true, m_company);
    attachSuggestions(m_company, AddItemSuggestions::companies(), false, m_generic);
    attachSuggestions(m_generic, AddItemSuggestions::genericNames(), false, nullptr);

    // The panels' box layout: arrangePanels flips its direction between side by side and stacked.
    auto* row = new QBoxLayout(QBoxLayout::LeftToRight, this);
    m_panels = row;
    row->setContentsMargins(6, 6, 6, 6);
    row->setSpacing(8);

    auto* scroll = new QScrollArea(this);
    m_formScroll = scroll;
    scroll->setObjectName(QStringLiteral("addItemFormScroll"));
    scroll->setFixedWidth(kFormWidth);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* card = new QWidget;
    card->setObjectName(QStringLiteral("addItemCard"));
    AppTheme::setRole(card, AppTheme::Role::raisedCard);
    auto* form = new QVBoxLayout(card);
    form->setContentsMargins(12, 12, 12, 12);
    form->setSpacing(8);

    auto* header = new QHBoxLayout;
    auto* addIcon = new QLabel(card);
    addIcon->setPixmap(NavIcons::icon(QStringLiteral("plus"), QColor(0x00, 0x69, 0x5c)).pixmap(22, 22));
    auto* title = new QLabel(QStringLiteral("Add New Item"), card);
    title->setObjectName(QStringLiteral("addItemTitle"));
    AppTheme::setRole(title, AppTheme::Role::accentHeading);
    auto* guide = helpButton(card, QStringLiteral("addItemGuideButton"));
    connect(guide, &QToolButton::clicked, this, [this] { showItemGuideDialog(); });
    header->addWidget(addIcon);
    header->addWidget(title);
    header->addStretch();
    header->addWidget(guide);
    form->addLayout(header);

    form->addWidget(buildField(QStringLiteral("Product Name"), QString(), m_name));
    form->addWidget(buildFullWidthLine({ buildField(QStringLiteral("Location(Rack)"), QString(), m_location) }));
    form->addWidget(buildFullWidthLine({ buildField(QStringLiteral("Strength"), QString(), m_strength),
                                         buildField(QStringLiteral("Form"), QString(), m_form) }));
    form->addWidget(
        buildFullWidthLine({ buildField(QStringLiteral("Unit Price (MRP)"), QString(), m_mrp),
                             buildField(QStringLiteral("Unit Price (BYP)"), QString(), m_byp), buildUseField() }));
    form->addWidget(buildFullWidthLine({ buildField(QStringLiteral("Total Stock"), QString(), m_stock),
                                         buildField(QStringLiteral("Unit Type"), QString(), m_unit) }));
    form->addWidget(buildFullWidthLine({ buildField(QStringLiteral("Alert Level"), QString(), m_alert),
                                         buildField(QStringLiteral("Min Sell Value"), QString(), m_minSell) }));
    form->addWidget(buildFullWidthLine({ buildField(QStringLiteral("Size"), QString(), m_size),
                                         buildField(QStringLiteral("Expire Date"), QString(), m_expiry),
                                         buildField(QStringLiteral("Product Category"), QString(), m_category) }));
    form->addWidget(buildFullWidthLine({ buildField(QStringLiteral("Company Name"), QString(), m_company),
                                         buildField(QStringLiteral("Generic Name"), QString(), m_generic) }));

    m_detailsEditor = new ItemDetailsEditor(card);
    connect(m_detailsEditor, &ItemDetailsEditor::modeChosen, this, &AddItemsView::setDetailsMode);
    connect(m_detailsEditor, &ItemDetailsEditor::addRowRequested, this, &AddItemsView::addDetailsRow);
    connect(m_detailsEditor, &ItemDetailsEditor::deleteRowRequested, this, &AddItemsView::deleteDetailsRow);
    connect(m_detailsEditor, &ItemDetailsEditor::plainTextEdited, this,
            [this](const QString& text) { m_details.plainText = text; });
    connect(m_detailsEditor, &ItemDetailsEditor::rowEdited, this,
            [this](int index, const QString& property, const QString& value) {
                if (index >= 0 && index < m_details.rows.size())
                    m_details.rows[index] = { property, value };
            });
    m_detailsEditor->show(m_details);
    form->addWidget(m_detailsEditor);

    m_addButton = new QPushButton(QStringLiteral("Add Item"), card);
    m_addButton->setObjectName(QStringLiteral("addItemButton"));
    m_addButton->setFixedHeight(46);
    AppTheme::setRole(m_addButton, AppTheme::Role::formButton);
    // The busy ring is a child of the button; setBusy centers it and shows it while a save runs.
    m_ring = new BusyIndicator(m_addButton);
    m_ring->setObjectName(QStringLiteral("addItemBusyRing"));
    m_ring->setFixedSize(18, 18);
    m_ring->hide();
    // Validation runs before addItem; the coroutine's task is not awaited, and addItem's own busy
    // flag refuses a second save while one runs.
    connect(m_addButton, &QPushButton::clicked, this, [this] {
        if (!validateInputs())
            return;
        addItem();
    });
    form->addWidget(m_addButton);

    auto* note = new QLabel(card);
    m_note = note;
    note->setObjectName(QStringLiteral("addItemNote"));
    AppTheme::setRole(note, AppTheme::Role::mutedText);
    form->addWidget(note);
    form->addStretch();
    scroll->setWidget(card);
    row->addWidget(scroll);

    // The hit panel takes the remaining width (stretch 1); arrangePanels then sets up the
    // side-by-side case.
    m_hitPanel = rightPanel();
    row->addWidget(m_hitPanel, 1);
    arrangePanels(true);
}

// Does nothing when the arrangement is unchanged, so resizes that stay on one side of the
// threshold cost nothing.
void AddItemsView::arrangePanels(bool sideBySide)
{
    if (m_sideBySide == sideBySide)
        return;
    m_sideBySide = sideBySide;
    // Narrower, the hits go below the form: still in sight, so Ctrl+number never picks a hit nobody sees.
    m_panels->setDirection(sideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    // Side by side, the form keeps its fixed width; stacked, the fixed width is lifted so the form
    // fills the page's width.
    if (sideBySide) {
        m_formScroll->setFixedWidth(kFormWidth);
    } else {
        m_formScroll->setMinimumWidth(0);
        m_formScroll->setMaximumWidth(QWIDGETSIZE_MAX);
    }
    // Stacked, the height splits 3:2 between form and hits; side by side, all extra width goes to
    // the hits.
    m_panels->setStretch(0, sideBySide ? 0 : 3);
    m_panels->setStretch(1, sideBySide ? 1 : 2);
    // The note names where the hits currently are: "right side" or "the list below".
    m_note->setText(QStringLiteral("Type Name then\n")
                    + QStringLiteral("Select Item from %1 if available\n")
                          .arg(sideBySide ? QStringLiteral("right side") : QStringLiteral("the list below"))
                    + QStringLiteral("by up/down/mouse\nor Ctrl+number for fast select"));
}

// Stores the word list and match mode per edit; every user edit of that field shows the popup
// again.
void AddItemsView::attachSuggestions(QLineEdit* edit, const QStringList& list, bool categoryMode, QLineEdit* next)
{
    Q_UNUSED(next);
    m_suggestionLists.insert(edit, { list, categoryMode });
    connect(edit, &QLineEdit::textEdited, this, [this, edit] { showSuggestions(edit); });
}

void AddItemsView::showSuggestions(QLineEdit* edit)
{
    // The popup's owner is set even when nothing matches, so a later FocusOut of that edit still
    // hides it.
    const auto entry = m_suggestionLists.value(edit);
    const QStringList matches = AddItemSuggestions::match(entry.first, edit->text(), entry.second);
    m_suggestions->clear();
    m_suggestions->addItems(matches);
    m_suggestionsFor = edit;
    if (matches.isEmpty()) {
        m_suggestions->hide();
        return;
    }
    // Placed at the edit's bottom-left, mapped into page coordinates, 220 px wide.
    const QPoint below = edit->mapTo(this, QPoint(0, edit->height()));
    const int rowHeight = m_suggestions->sizeHintForRow(0) > 0 ? m_suggestions->sizeHintForRow(0) : 24;
    // Height is rows × row height + 4, capped at 220: five 24 px rows give 124 px, ten give 244
    // and are cut to 220 with the list scrolling.
    m_suggestions->setGeometry(below.x(), below.y(), 220, qMin(220, rowHeight * int(matches.size()) + 4));
    m_suggestions->raise();
    m_suggestions->show();
}

void AddItemsView::hideSuggestions()
{
    m_suggestions->hide();
    m_suggestionsFor = nullptr;
}

void AddItemsView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Side by side only when both panels fit: 6 px margins on each side, the fixed form width, 8
    // px spacing and the narrowest the hit list may be.
    arrangePanels(width() >= 6 + kFormWidth + 8 + kNarrowestHits + 6);
}

// Leaves search mode with the given name; setText does not emit textEdited, so no search starts.
void AddItemsView::showItemName(const QString& name)
{
    m_searchMode = false;
    m_itemName = name;
    m_name->setPlaceholderText(QStringLiteral("Nexum"));
    m_name->setText(name);
    updateItemId();
}

// Puts the last search text back into the name field; since setText emits no textEdited, this
// alone starts no search.
void AddItemsView::enterSearchMode(bool focusName)
{
    m_searchMode = true;
    m_name->setPlaceholderText(QStringLiteral("Type product name"));
    m_name->setText(m_searchText);
    if (focusName) {
        m_name->setFocus();
        m_name->setCursorPosition(int(m_searchText.size()));
    }
}

bool AddItemsView::eventFilter(QObject* watched, QEvent* event)
{
    // Hit tiles carry a "hitIndex" property. A left-button release on one picks that hit, checked
    // against m_hits because the list may have changed since the tile was built.
    if (event->type() == QEvent::MouseButtonRelease && watched->property("hitIndex").isValid()) {
        const int index = watched->property("hitIndex").toInt();
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && index >= 0 && index < m_hits.size())
            fillFieldsFromItem(m_hits.at(index));
        // Not consumed: the tile still gets the release.
        return false;
    }
    if (watched == m_name && event->type() == QEvent::MouseButtonPress && !m_searchMode) {
        // A tap on the name in edit mode searches for that name again, without starting a search yet.
        m_searchText = m_itemName;
        enterSearchMode(true);
        return true; // the press would move the cursor away from the end
    }
    auto* edit = qobject_cast<QLineEdit*>(watched);
    // Focus entering an edit that has a word list opens the popup at once; focus leaving the edit
    // that owns the popup closes it.
    if (edit && event->type() == QEvent::FocusIn && m_suggestionLists.contains(edit))
        showSuggestions(edit);
    else if (edit && event->type() == QEvent::FocusOut && m_suggestionsFor == edit)
        hideSuggestions();
    return QWidget::eventFilter(watched, event);
}

void AddItemsView::updateItemId()
{
    // The id uses name, strength, form, size and unit only, so entries that differ only in price
    // or company share an id and the duplicate check treats them as one item.
    const QString id = ItemId::build(m_itemName, m_strength->text(), m_form->text(), m_size->text(), m_unit->text());
    if (id != m_itemId)
        m_itemId = id;
}

void AddItemsView::tryFillShortFromStock()
{
    const auto level = AddItemRules::alertFromStock(m_stock->text());
    // Nothing changes when the rule gives no level or the alert already shows it, so the user's
    // cursor in the alert field is not reset needlessly.
    if (!level || m_alert->text() == *level)
        return;
    m_alert->setText(*level);
    m_alert->setCursorPosition(int(level->size()));
}

void AddItemsView::tryFillBuyFromMrpUse()
{
    // BYP is overwritten whenever MRP and Use give a value; otherwise it is left as typed.
    if (const auto byp = AddItemRules::buyFromMrpUse(m_mrp->text(), m_use->text()))
        m_byp->setText(*byp);
}

void AddItemsView::handleExpireDateChanged(const QString& text)
{
    const ExpireDateChange change = ExpireDateEntry::handleChanged(text);
    // The entry rules may rewrite the text; m_lastExpiry follows so the formatter's next
    // comparison uses what is shown.
    if (change.text != m_expiry->text()) {
        m_expiry->setText(change.text);
        m_lastExpiry = change.text;
    }
    // Selects the last two characters, e.g. "20" in "2026-08-20", so the next keys overtype them.
    if (change.selectDay)
        m_expiry->setSelection(int(change.text.size()) - 2, 2);
    m_expiryValid = change.valid;
    // The field shows its error state while the date is not valid.
    AppTheme::setFieldError(m_expiry, !m_expiryValid);
}

void AddItemsView::onCompanyTyped()
{
    // A new text makes any lookup still running for an earlier one stale.
    m_percentRequests.cancel();
    // A lookup needs at least two non-space characters of company name.
    if (m_company->text().trimmed().size() >= 2)
        loadUsePercentFromCompanyAndApply();
}

QCoro::Task<> AddItemsView::loadUsePercentFromCompanyAndApply()
{
    // Guards the page across the await; every member access after it checks self first.
    QPointer<AddItemsView> self(this);
    const QString owner = m_backend->ownerUid();
    const QString company = m_company->text().trimmed();
    if (owner.isEmpty() || company.isEmpty())
        co_return;
    // A positive Use already entered is never replaced by the supplier's stored percent.
    if (Amounts::parseOr(m_use->text(), 0) > 0)
        co_return;
    // Taken before the await, so a later lookup or cancel makes this answer stale.
    const quint64 request = m_percentRequests.start();
    std::optional<QJsonValue> percents;
    try {
        percents = co_await m_backend->supplierPercent(owner, ItemId::supplierKey(company));
    } catch (...) {
        co_return;
    }
    // A late answer for an earlier text never fills another supplier's percent.
    if (!self || !m_percentRequests.isLatest(request) || m_company->text().trimmed() != company || !percents)
        co_return;
    const double percent = Amounts::toDouble(percents->toVariant());
    // A missing, zero or negative stored percent leaves Use empty.
    if (percent <= 0)
        co_return;
    m_use->setText(Amounts::shortEcho(percent));
    m_use->setCursorPosition(int(m_use->text().size()));
    // setText emits no textEdited, so BYP is derived explicitly from the new Use.
    tryFillBuyFromMrpUse();
}

QCoro::Task<> AddItemsView::initData()
{
    QPointer<AddItemsView> self(this);
    // The category is read once before the listener starts; the listener then reloads it on each
    // change of the account record.
    co_await loadBusinessCategory();
    if (self)
        listenAccountRecord();
}

QCoro::Task<> AddItemsView::loadBusinessCategory()
{
    QPointer<AddItemsView> self(this);
    const QString owner = m_backend->ownerUid();
    if (owner.isEmpty())
        co_return;
    const quint64 request = m_categoryRequests.start();
    std::optional<QJsonValue> plan;
    try {
        plan = co_await m_backend->accountPlan(owner);
    } catch (...) {
        // A failed read is only logged; the previous category stays.
        qCDebug(lcItems).noquote() << "LOAD ERROR: " + FailureText::of(std::current_exception());
        co_return;
    }
    // Only the newest read counts: an older answer arriving late never overwrites it.
    if (!self || !m_categoryRequests.isLatest(request) || !plan || !plan->isObject())
        co_return;
    // The "extra6" entry of the account plan is taken as the business category; a missing or
    // non-string entry yields an empty string.
    const QJsonValue category = plan->toObject().value(QStringLiteral("extra6"));
    m_businessCategory = category.isString() ? category.toString() : QString();
}

void AddItemsView::listenAccountRecord()
{
    const QString owner = m_backend->ownerUid();
    if (owner.isEmpty())
        return;
    QPointer<AddItemsView> self(this);
    // Listens on the record keyed "control_client_" plus the owner id; the callback holds only a
    // QPointer, so an update after the page is gone does nothing.
    m_backend->listenAccountRecord(QStringLiteral("control_client_") + owner, owner, [self](const QJsonObject& record) {
        qCDebug(lcItems).noquote() << "control_client updated: "
                + QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact));
        if (self)
            self->loadBusinessCategory();
    });
}

// The calculator totals persist in preferences, so the Use dialog reopens with the last totals
// entered.
void AddItemsView::loadDiscountCalculator()
{
    m_calcTotalMrp = m_preferences->stringOr(QStringLiteral("discount_mrp"));
    m_calcTotalByp = m_preferences->stringOr(QStringLiteral("discount_byp"));
}

void AddItemsView::saveDiscountCalculator()
{
    m_preferences->setString(QStringLiteral("discount_mrp"), m_calcTotalMrp);
    m_preferences->setString(QStringLiteral("discount_byp"), m_calcTotalByp);
}

bool AddItemsView::calculate()
{
    // On success, Use gets the derived percent and the totals are saved; when no percent can be
    // derived, nothing changes and nothing is saved.
    const auto use = AddItemRules::usePercent(m_calcTotalMrp, m_calcTotalByp);
    if (!use)
        return false;
    m_use->setText(*use);
    saveDiscountCalculator();
    return true;
}

// Builds the Use calculator: two totals whose every edit recomputes Use on the page. The dialog
// deletes itself on close, opens window-modal through open(), and is also kept in m_useDialog.
QDialog* AddItemsView::showUseHelpDialog()
{
    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("useHelpDialog"));
    dialog->setWindowTitle(QStringLiteral("Use (%) Information"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFixedWidth(450);
    auto* outer = new QVBoxLayout(dialog);
    auto* title = new QLabel(QStringLiteral("Use (%) Information"), dialog);
    AppTheme::setRole(title, AppTheme::Role::sectionTitle);
    outer->addWidget(title);
    auto* scroll = new QScrollArea(dialog);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    auto* text
        = new QLabel(QString::fromUtf8("এটি ঐ কোম্পানির প্রদত্ত ডিসকাউন্টের পরিমাণ।\n\n"
                                       "এই ডিসকাউন্টের পরিমাণ উল্লেখ করলে Unit Price (BYP) স্বয়ংক্রিয়ভাবে সেট হয়ে যাবে।\n\n"
                                       "প্রতি কোম্পানির ডিসকাউন্ট একবার উল্লেখ করলেই পরবর্তীতে আর উল্লেখ করতে হবে না।\n\n"
                                       "যদি ডিসকাউন্ট না জেনে থাকেন, তাহলে নিচের নিয়ম অনুসরণ করুন।"),
                     body);
    text->setWordWrap(true);
    layout->addWidget(text);
    auto* steps = new QLabel(QString::fromUtf8("১. ঐ কোম্পানির একটি Invoice নিন যেখানে কোনো Offer নেই।\n"
                                               "২. Invoice-এর সকল Item-এর মোট MRP যোগফল MRP Field-এ বসান।\n"
                                               "৩. Invoice-এর মোট ক্রয়মূল্য BYP Field-এ বসান।"),
                             body);
    steps->setWordWrap(true);
    layout->addWidget(steps);
    auto* totalMrp = new QLineEdit(m_calcTotalMrp, body);
    totalMrp->setObjectName(QStringLiteral("useCalcTotalMrp"));
    totalMrp->setPlaceholderText(QStringLiteral("Total MRP"));
    auto* totalByp = new QLineEdit(m_calcTotalByp, body);
    totalByp->setObjectName(QStringLiteral("useCalcTotalByp"));
    totalByp->setPlaceholderText(QStringLiteral("Total BYP"));
    AmountFieldValidator::install(totalMrp, AmountFieldValidator::Filter::None);
    AmountFieldValidator::install(totalByp, AmountFieldValidator::Filter::None);
    for (const auto& [edit, label] : { std::pair { totalMrp, "Total MRP" }, std::pair { totalByp, "Total BYP" } }) {
        layout->addWidget(new QLabel(QString::fromLatin1(label), body));
        AppTheme::setRole(edit, AppTheme::Role::formInput);
        layout->addWidget(edit);
    }
    auto* result = new QLabel(body);
    result->setObjectName(QStringLiteral("useCalcResult"));
    AppTheme::setRole(result, AppTheme::Role::strong);
    // Reads the page's Use field, so after totals that give no percent the label keeps showing the
    // last derived value.
    const auto redraw = [this, result] {
        result->setText(QStringLiteral("Calculated Use: ") + m_use->text() + QStringLiteral(" %"));
    };
    redraw();
    layout->addWidget(result);
    scroll->setWidget(body);
    outer->addWidget(scroll);
    auto* enter = new QPushButton(QStringLiteral("Enter"), dialog);
    enter->setObjectName(QStringLiteral("useCalcEnter"));
    outer->addWidget(enter, 0, Qt::AlignRight);
    connect(enter, &QPushButton::clicked, dialog, &QDialog::accept);

    // Ignores its argument and reads both edits, so either field's change recomputes from both
    // totals.
    const auto typed = [this, totalMrp, totalByp, redraw](const QString& numbersOnly) {
        Q_UNUSED(numbersOnly);
        m_calcTotalMrp = totalMrp->text();
        m_calcTotalByp = totalByp->text();
        if (calculate())
            redraw();
    };
    for (QLineEdit* edit : { totalMrp, totalByp }) {
        connect(edit, &QLineEdit::textEdited, dialog, [edit, typed](const QString& text) {
            // Keeps only digits and dots before the totals are stored and Use is recomputed.
            QString kept;
            for (const QChar c : text)
                if (numberChar(c))
                    kept += c;
            if (kept != text)
                edit->setText(kept);
            typed(kept);
        });
    }
    connect(totalMrp, &QLineEdit::returnPressed, totalByp, qOverload<>(&QWidget::setFocus));
    // Enter in the BYP total recomputes once more, closes the dialog and moves on to Total Stock.
    connect(totalByp, &QLineEdit::returnPressed, dialog, [this, dialog, typed] {
        typed(QString());
        dialog->accept();
        m_stock->setFocus();
    });
    m_useDialog = dialog;
    dialog->open();
    return dialog;
}

// A read-only guide dialog that deletes itself on close; the text is selected whole so the 150 %
// line height applies to every block.
QDialog* AddItemsView::showItemGuideDialog()
{
    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("itemGuideDialog"));
    dialog->setWindowTitle(QStringLiteral("Item Entry Guide"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFixedWidth(600);
    dialog->resize(600, 560);
    auto* layout = new QVBoxLayout(dialog);
    auto* title = new QLabel(QStringLiteral("Item Entry Guide"), dialog);
    AppTheme::setRole(title, AppTheme::Role::sectionTitle);
    layout->addWidget(title);
    auto* text = new QTextEdit(dialog);
    text->setObjectName(QStringLiteral("itemGuideText"));
    text->setReadOnly(true);
    text->setPlainText(guideText());
    QTextCursor cursor(text->document());
    cursor.select(QTextCursor::Document);
    QTextBlockFormat spacing;
    spacing.setLineHeight(150, QTextBlockFormat::ProportionalHeight);
    cursor.mergeBlockFormat(spacing);
    layout->addWidget(text, 1);
    auto* close = new QPushButton(QStringLiteral("Close"), dialog);
    close->setObjectName(QStringLiteral("itemGuideClose"));
    connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    layout->addWidget(close, 0, Qt::AlignRight);
    dialog->open();
    return dialog;
}

AddItemForm AddItemsView::form() const
{
    AddItemForm f;
    // The name comes from m_itemName, which follows both typing in the name field and picked hits.
    f.name = m_itemName;
    f.strength = m_strength->text();
    f.form = m_form->text();
    f.mrp = m_mrp->text();
    f.byp = m_byp->text();
    f.use = m_use->text();
    f.stock = m_stock->text();
    f.unit = m_unit->text();
    f.alert = m_alert->text();
    f.minSell = m_minSell->text();
    f.size = m_size->text();
    f.expiry = m_expiry->text();
    f.category = m_category->text();
    f.company = m_company->text();
    f.generic = m_generic->text();
    f.location = m_location->text();
    return f;
}

void AddItemsView::showError(const QString& message)
{
    MessageDialog::inform(this, QStringLiteral("Input Error"), message);
}

void AddItemsView::snackBar(const QString& message, bool isError)
{
    SnackBar::show(this, message, isError ? SnackBar::Kind::Error : SnackBar::Kind::Success);
}

bool AddItemsView::validateInputs()
{
    // An empty message from AddItemRules::validate means the form is acceptable.
    const QString message = AddItemRules::validate(form());
    if (message.isEmpty())
        return true;
    showError(message);
    return false;
}

// No owner id gives false; a backend failure is thrown to the caller, where addItem catches it.
QCoro::Task<bool> AddItemsView::itemAlreadyExists(QString itemId)
{
    const QString owner = m_backend->ownerUid();
    if (owner.isEmpty())
        co_return false;
    co_return co_await m_backend->itemExists(owner, itemId);
}

QCoro::Task<> AddItemsView::showDuplicateItemDialog()
{
    QPointer<MessageDialog> dialog = MessageDialog::inform(this, QStringLiteral("Item Already Added"),
                                                           QStringLiteral("This item is already added."));
    // Nothing to wait for when no dialog was made.
    if (!dialog)
        co_return;
    // Deleted here, not on close: a dialog that deletes itself can be gone before its closing answer arrives.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    co_await qCoro(dialog.data(), &QDialog::finished);
    if (dialog)
        dialog->deleteLater();
}

void AddItemsView::setBusy(bool busy)
{
    // While busy, the button is disabled and its text cleared; the ring is centered by the
    // button's current size.
    m_busy = busy;
    m_addButton->setEnabled(!busy);
    m_addButton->setText(busy ? QString() : QStringLiteral("Add Item"));
    if (busy) {
        m_ring->move((m_addButton->width() - m_ring->width()) / 2, (m_addButton->height() - m_ring->height()) / 2);
        m_ring->show();
    } else {
        m_ring->hide();
    }
}

QCoro::Task<> AddItemsView::addItem()
{
    // A save already running refuses a second one, e.g. from a double click.
    if (m_busy)
        co_return;
    QPointer<AddItemsView> self(this);
    const QString owner = m_backend->ownerUid();
    if (owner.isEmpty()) {
        snackBar(QStringLiteral("User not authenticated"), true);
        co_return;
    }
    setBusy(true);
    // The busy flag goes off however the save ends, as long as the page is there.
    struct BusyOff
    {
        QPointer<AddItemsView> view;
        ~BusyOff()
        {
            if (view)
                view->setBusy(false);
        }
    } busyOff { self };

    const AddItemForm f = form();
    // Amount checks run on a snapshot of the form taken before any await, so later typing cannot
    // change what gets saved.
    if (const QString refused = AddItemRules::checkAmounts(f); !refused.isEmpty()) {
        showError(refused);
        co_return;
    }
    const QString itemId = m_itemId.trimmed();
    if (itemId.isEmpty()) {
        snackBar(QStringLiteral("Invalid item id"), true);
        co_return;
    }

    // A shared copy keeps an owned backend alive across the awaits even if the page closes
    // meanwhile.
    const std::shared_ptr<ItemsBackend> backend = m_backendRef;
    QString businessCategory = m_businessCategory;
    ItemDetails details = m_details;
    QString failure;
    try {
        // Duplicate check by item id before saving; the dialog only shows while the page still
        // exists.
        if (co_await itemAlreadyExists(itemId)) {
            if (self)
                co_await showDuplicateItemDialog();
            co_return;
        }
        // The parameters carry what the page holds now; a closed page's last values still make the call.
        if (self) {
            businessCategory = m_businessCategory;
            details = m_details;
        }
        const QJsonObject params = AddItemRules::parameters(f, itemId, businessCategory, details);
        const QJsonValue answer = co_await backend->addItem(params);
        if (!self)
            co_return;
        // From here on m_backend and page members are used, each time after self has been checked.
        snackBar(AddItemRules::successMessage(answer));
        if (!f.company.trimmed().isEmpty()) {
            try {
                // Records the supplier with the typed Use and the current time, so a later item
                // from the same company can fill Use from it.
                co_await m_backend->upsertSupplier(AddItemRules::supplierRow(owner, f.company, f.use, m_clock.now()));
            } catch (...) {
                // The supplier's percent is a convenience; the item is saved either way.
            }
            if (!self)
                co_return;
        }
        // Only after a successful save; a failure keeps everything typed.
        clearFields();
        if (!isVisible())
            co_return;
        // A short pause before the page takes focus; a hidden page skips it.
        co_await QCoro::sleepFor(std::chrono::milliseconds(100));
        if (self)
            setFocus();
        co_return;
    } catch (...) {
        failure = FailureText::of(std::current_exception());
    }
    if (!self)
        co_return;
    // A save refused as a duplicate by the backend gets the same dialog as the duplicate check
    // above; any other failure shows its text.
    if (AddItemRules::isDuplicateFailure(failure))
        co_await showDuplicateItemDialog();
    else
        snackBar(QStringLiteral("Error: ") + failure, true);
}

void AddItemsView::clearFields()
{
    // Location and Min Sell Value are not in this list, so they carry over to the next item.
    for (QLineEdit* edit : { m_company, m_form, m_generic, m_mrp, m_byp, m_stock, m_alert, m_size, m_strength, m_expiry,
                             m_unit, m_category })
        edit->clear();
    m_lastExpiry.clear();
    m_itemName.clear();
    m_itemId.clear();
    // Back in search mode, the name field shows the last search text again, without taking focus.
    enterSearchMode(false);
    m_details.plainText.clear();
    m_details.rows = { ItemDetails::Row {} };
    m_details.mode = ItemDetails::Mode::Plain;
    m_detailsEditor->show(m_details);
    // The hits stay listed for the next item; none is highlighted.
    m_selected = -1;
    showHits();
}

void AddItemsView::addDetailsRow()
{
    // Adds an empty property/value row and redraws the editor from m_details.
    m_details.rows.append(ItemDetails::Row {});
    m_detailsEditor->show(m_details);
}

void AddItemsView::deleteDetailsRow(int index)
{
    // At least one row always stays, and an out-of-range index is ignored.
    if (m_details.rows.size() <= 1 || index < 0 || index >= m_details.rows.size())
        return;
    m_details.rows.removeAt(index);
    m_detailsEditor->show(m_details);
}

void AddItemsView::setDetailsMode(ItemDetails::Mode mode)
{
    // Only a real mode change redraws the editor; the plain text and the rows are both kept.
    if (m_details.mode == mode)
        return;
    m_details.mode = mode;
    m_detailsEditor->show(m_details);
}

QCoro::Task<> AddItemsView::openCatalogue()
{
    QPointer<AddItemsView> self(this);
    try {
        // Awaited only to learn of a failure; the database itself is used later through
        // searchByIsr.
        co_await m_catalogue->database();
    } catch (...) {
        const QString error = FailureText::of(std::current_exception());
        // The failure shows for 6 s, and only while the page exists and is visible.
        if (self && isVisible())
            SnackBar::show(this, QStringLiteral("SQLite DB load failed: ") + error, SnackBar::Kind::Error, 6000);
    }
}

void AddItemsView::onSearchTextChanged(const QString& text)
{
    // The name already follows the search text and the id is recomputed by the name field's own hook.
    searchLocalItems(CounterSearch::cleanQuery(text));
}

void AddItemsView::searchLocalItems(const QString& query)
{
    // Every change stops the pending debounce first.
    m_searchTimer->stop();
    const QString trimmed = query.trimmed();
    // Two or more characters after trimming wait for the debounce: "a" clears the list, while "ab"
    // is searched 180 ms after typing stops.
    if (trimmed.size() >= 2) {
        m_pendingQuery = trimmed;
        m_searchTimer->start();
        return;
    }
    // A search already under way for an earlier text must not fill the list again.
    m_searchRequests.cancel();
    // A hidden page keeps its list as it is.
    if (!isVisible())
        return;
    m_hits.clear();
    m_selected = -1;
    showHits();
}

// A backend failure is logged and gives an empty array, so local catalogue hits can still show.
QCoro::Task<QJsonArray> AddItemsView::searchGlobalItems(QString query)
{
    qCDebug(lcItems).noquote() << "SEARCHING => " + query;
    const std::shared_ptr<ItemsBackend> backend = m_backendRef;
    try {
        const QJsonArray rows = co_await backend->searchGlobalItems(query);
        qCDebug(lcItems).noquote() << "FOUND => " + QString::number(rows.size());
        co_return rows;
    } catch (...) {
        qCDebug(lcItems).noquote() << "GLOBAL ERROR => " + FailureText::of(std::current_exception());
    }
    co_return QJsonArray {};
}

QCoro::Task<> AddItemsView::runSearch(QString query)
{
    QPointer<AddItemsView> self(this);
    // A hidden page starts no search.
    if (!isVisible())
        co_return;
    // Hits of a search overtaken by a later one never replace that one's hits.
    const quint64 request = m_searchRequests.start();
    SQLiteDatabaseHelper* catalogue = m_catalogue;
    QString failure;
    try {
        // Global rows come first, then the local catalogue's rows, and both are merged only if
        // this is still the latest search.
        const QJsonArray globalRows = co_await searchGlobalItems(query);
        if (!self)
            co_return;
        const QList<SQLiteItemModel> localRows = co_await catalogue->searchByIsr(query);
        if (!self || !m_searchRequests.isLatest(request) || !isVisible())
            co_return;
        const AddItemSearch::Merged merged = AddItemSearch::merge(globalRows, localRows);
        m_hits = merged.hits;
        // The first hit is preselected, so Enter-free arrow use starts from the top.
        m_selected = m_hits.isEmpty() ? -1 : 0;
        showHits();
        if (merged.mergedCount > 0)
            QTimer::singleShot(0, this, [this] { scrollPcSearchToSelected(); });
        qCDebug(lcItems).noquote() << "FINAL RESULT COUNT = " + QString::number(merged.mergedCount);
        co_return;
    } catch (...) {
        failure = FailureText::of(std::current_exception());
    }
    // Errors from a stale search or on a closed or hidden page are dropped; otherwise the list
    // empties and the error shows.
    if (!self || !m_searchRequests.isLatest(request) || !isVisible())
        co_return;
    m_hits.clear();
    m_selected = -1;
    showHits();
    snackBar(QStringLiteral("Search error: ") + failure, true);
}

// Builds the hit panel: an empty-state message and a scroll area, of which showHits makes exactly
// one visible.
QWidget* AddItemsView::rightPanel()
{
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("addItemHitPanel"));
    AppTheme::setRole(panel, AppTheme::Role::raisedCard);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_hitEmpty = new QWidget(panel);
    m_hitEmpty->setObjectName(QStringLiteral("addItemHitEmpty"));
    auto* emptyLayout = new QVBoxLayout(m_hitEmpty);
    emptyLayout->addStretch();
    auto* icon = new QLabel(m_hitEmpty);
    icon->setPixmap(NavIcons::icon(QStringLiteral("box"), QColor(0x90, 0xa4, 0xae)).pixmap(64, 64));
    icon->setAlignment(Qt::AlignCenter);
    emptyLayout->addWidget(icon);
    auto* emptyText = new QLabel(QStringLiteral("Type item name in the Name field.\nResult will show here.\n"
                                                "And you can easily add items by selecting"),
                                 m_hitEmpty);
    emptyText->setObjectName(QStringLiteral("addItemHitEmptyText"));
    emptyText->setAlignment(Qt::AlignCenter);
    emptyText->setWordWrap(true);
    AppTheme::setRole(emptyText, AppTheme::Role::mutedText);
    emptyLayout->addWidget(emptyText);
    emptyLayout->addStretch();
    layout->addWidget(m_hitEmpty);

    m_hitScroll = new QScrollArea(panel);
    m_hitScroll->setObjectName(QStringLiteral("addItemHitScroll"));
    m_hitScroll->setWidgetResizable(true);
    m_hitScroll->setFrameShape(QFrame::NoFrame);
    m_hitScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_hitScroll->setFocusPolicy(Qt::NoFocus);
    AppTheme::setRole(m_hitScroll, AppTheme::Role::raisedCard);
    m_hitList = new QWidget;
    m_hitList->setObjectName(QStringLiteral("addItemHitList"));
    AppTheme::setRole(m_hitList, AppTheme::Role::surface);
    m_hitLayout = new QVBoxLayout(m_hitList);
    m_hitLayout->setContentsMargins(0, 0, 0, 0);
    m_hitLayout->setSpacing(0);
    // The trailing stretch keeps tiles at the top; showHits inserts every tile before it and never
    // removes it.
    m_hitLayout->addStretch();
    m_hitScroll->setWidget(m_hitList);
    m_hitScroll->hide();
    layout->addWidget(m_hitScroll);

    // Animates the list's scroll bar value over 180 ms for scrollPcSearchToSelected.
    m_hitScrollAnimation = new QPropertyAnimation(m_hitScroll->verticalScrollBar(), "value", this);
    m_hitScrollAnimation->setDuration(180);
    m_hitScrollAnimation->setEasingCurve(QEasingCurve::OutCubic);
    return panel;
}

// One hit row: a 1-based number badge, matching the Ctrl+number keys, the title and subtitle, and
// an end icon. The selected row gets the highlight roles and a return-key icon instead of a
// chevron.
QWidget* AddItemsView::buildSearchTile(const AddItemHit& hit, int index)
{
    const bool selected = index == m_selected;
    auto* tile = new QFrame(m_hitList);
    tile->setObjectName(QStringLiteral("addItemHit%1").arg(index));
    tile->setProperty("hitIndex", index);
    // 72 px and a 1 px divider: the 73 px a row counts for when the list scrolls to a hit.
    tile->setFixedHeight(72);
    tile->setCursor(Qt::PointingHandCursor);
    AppTheme::setRole(tile, selected ? AppTheme::Role::selectedRow : AppTheme::Role::surface);
    // The page filters the tile's events to turn a left-click release into a pick of hit
    // "hitIndex".
    tile->installEventFilter(this);
    auto* row = new QHBoxLayout(tile);
    row->setContentsMargins(10, 6, 10, 6);
    row->setSpacing(10);

    auto* number = new QLabel(QString::number(index + 1), tile);
    number->setObjectName(QStringLiteral("addItemHitNumber"));
    number->setFixedSize(28, 28);
    number->setAlignment(Qt::AlignCenter);
    AppTheme::setRole(number, selected ? AppTheme::Role::selectedBadge : AppTheme::Role::badge);
    row->addWidget(number);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = new QLabel(tile);
    title->setObjectName(QStringLiteral("addItemHitTitle"));
    AppTheme::setRole(title, AppTheme::Role::strong);
    const QString titleText = AddItemSearch::title(hit);
    title->setToolTip(titleText);
    title->setText(titleText);
    title->setMinimumWidth(10);
    // With an ignored width policy, a long title cannot widen the panel; its full text is kept in
    // "fullText" for eliding once the width is known.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    title->setProperty("fullText", titleText);
    texts->addWidget(title);
    auto* subtitle = new QLabel(AddItemSearch::subtitle(hit), tile);
    subtitle->setObjectName(QStringLiteral("addItemHitSubtitle"));
    subtitle->setWordWrap(true);
    AppTheme::setRole(subtitle, AppTheme::Role::caption);
    subtitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The subtitle wraps but is capped at two lines of its font.
    subtitle->setMaximumHeight(subtitle->fontMetrics().lineSpacing() * 2 + 2);
    texts->addWidget(subtitle);
    row->addLayout(texts, 1);

    auto* end = new QLabel(tile);
    end->setObjectName(selected ? QStringLiteral("addItemHitReturnIcon") : QStringLiteral("addItemHitChevron"));
    end->setPixmap(NavIcons::icon(selected ? QStringLiteral("returnKey") : QStringLiteral("chevronRight"),
                                  selected ? QColor(0x00, 0x69, 0x5c) : QColor(0x90, 0xa4, 0xae))
                       .pixmap(20, 20));
    row->addWidget(end);
    return tile;
}

// Rebuilds every tile from m_hits; updates are paused so the old and new rows never paint
// together.
void AddItemsView::showHits()
{
    if (!m_hitLayout)
        return;
    m_hitList->setUpdatesEnabled(false);
    // Removes everything but the final stretch.
    while (m_hitLayout->count() > 1) {
        QLayoutItem* item = m_hitLayout->takeAt(0);
        // Later, not now: a tile may be the one whose click is being handled.
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    for (int i = 0; i < m_hits.size(); ++i) {
        QWidget* tile = buildSearchTile(m_hits.at(i), i);
        // Tile, then a 1 px divider, each inserted just before the stretch so the order follows
        // m_hits.
        m_hitLayout->insertWidget(m_hitLayout->count() - 1, tile);
        auto* divider = new QFrame(m_hitList);
        divider->setFixedHeight(1);
        AppTheme::setRole(divider, AppTheme::Role::rule);
        m_hitLayout->insertWidget(m_hitLayout->count() - 1, divider);
        // Shown at once rather than on the next pass of the event loop, so the list never shows a mix.
        tile->show();
        divider->show();
    }
    m_hitList->setUpdatesEnabled(true);
    // Exactly one of the empty message and the list shows.
    m_hitEmpty->setVisible(m_hits.isEmpty());
    m_hitScroll->setVisible(!m_hits.isEmpty());
    // Titles keep one line: cut with an ellipsis once their width is known.
    QTimer::singleShot(0, m_hitList, [list = QPointer<QWidget>(m_hitList)] {
        if (!list)
            return;
        for (auto* title : list->findChildren<QLabel*>(QStringLiteral("addItemHitTitle"))) {
            const QString full = title->property("fullText").toString();
            title->setText(title->fontMetrics().elidedText(full, Qt::ElideRight, qMax(10, title->width())));
        }
    });
}

// Fills the form from a hit with setText, which emits no textEdited, so none of the typed-change
// hooks run; the derived values are refreshed explicitly at the end. Search mode ends and the page
// takes focus, so the next arrow or Ctrl+number keys go on through the hits.
void AddItemsView::fillFieldsFromItem(const AddItemHit& hit)
{
    const StockItem& item = hit.item;
    setUpdatesEnabled(false);
    // Found by id in the current hits, so the highlight follows the picked item; the result can be
    // -1 when the id is not listed.
    m_selected = AddItemSearch::indexOfId(m_hits, item.id);
    m_searchMode = false;
    m_itemName = item.name;
    m_name->setPlaceholderText(QStringLiteral("Nexum"));
    m_name->setText(m_itemName);
    m_strength->setText(item.strength);
    m_form->setText(item.form);
    m_size->setText(item.size);
    m_mrp->setText(item.salePriceText);
    m_byp->setText(item.buyPriceText);
    m_generic->setText(item.genericName);
    m_company->setText(item.company);
    m_unit->setText(item.unit);
    m_category->setText(hit.category);
    // Details change only when the hit has any. Plain mode replaces just the plain text; table
    // mode replaces just the rows.
    if (hit.details) {
        m_details.mode = hit.details->mode;
        if (m_details.mode == ItemDetails::Mode::Plain) {
            m_details.plainText = hit.details->plainText;
        } else {
            m_details.rows = hit.details->rows;
            // The table editor always offers a row to type into.
            if (m_details.rows.isEmpty())
                m_details.rows.append(ItemDetails::Row {});
        }
        m_detailsEditor->show(m_details);
    }
    showHits();
    setUpdatesEnabled(true);

    tryFillBuyFromMrpUse();
    // Not awaited; it fills Use only if Use is empty or not positive.
    loadUsePercentFromCompanyAndApply();
    scrollPcSearchToSelected();
    setFocus();
    // Last, so the id uses the strength, form, size and unit just filled in.
    updateItemId();
}

// Up and Down step through the hits, filling the form each time. The listener ignores the return
// value, so the key still reaches the focused widget.
bool AddItemsView::handleSearchKey(QKeyEvent* event)
{
    const int key = event->key();
    if (key == Qt::Key_Down) {
        moveSelectionDown();
        return true;
    }
    if (key == Qt::Key_Up) {
        moveSelectionUp();
        return true;
    }
    if ((event->modifiers() & Qt::ControlModifier) && key >= Qt::Key_1 && key <= Qt::Key_9) {
        // The main row's digits and the numeric pad's give the same key code.
        const int index = key - Qt::Key_1;
        if (index < m_hits.size())
            fillFieldsFromItem(m_hits.at(index));
        return true;
    }
    return false;
}

void AddItemsView::moveSelectionDown()
{
    if (m_hits.isEmpty())
        return;
    // AddItemSearch::selectionDown gives the next index from the current one and the hit count, so
    // a list with no selection yet also has a valid start.
    fillFieldsFromItem(m_hits.at(AddItemSearch::selectionDown(m_selected, int(m_hits.size()))));
}

void AddItemsView::moveSelectionUp()
{
    if (m_hits.isEmpty())
        return;
    fillFieldsFromItem(m_hits.at(AddItemSearch::selectionUp(m_selected, int(m_hits.size()))));
}

void AddItemsView::scrollPcSearchToSelected()
{
    // Nothing to scroll to while the list is hidden or nothing valid is selected.
    if (!m_hitScroll->isVisible() || m_selected < 0 || m_selected >= m_hits.size())
        return;
    QScrollBar* bar = m_hitScroll->verticalScrollBar();
    // Stops a running scroll so the new one starts from where the bar is now;
    // AddItemSearch::scrollOffset takes the selected index and the bar's maximum.
    m_hitScrollAnimation->stop();
    m_hitScrollAnimation->setStartValue(bar->value());
    m_hitScrollAnimation->setEndValue(AddItemSearch::scrollOffset(m_selected, bar->maximum()));
    m_hitScrollAnimation->start();
}
