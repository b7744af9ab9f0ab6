/*
 * A company picker: a button shows the selected supplier's name and count chip, and clicking it
 * opens a popup with a search box and a list fetched through the caller's asynchronous Fetch.
 * Typing restarts a single-shot delay timer, so a fetch runs only after a pause; each fetch takes
 * a request number from m_requests and drops its result unless it is still the latest. With an
 * empty search the list is led by an "All Company" row summing all counts. Choosing a row closes
 * the popup and emits chosen; setRows only changes what the closed button shows.
 */
#include "views/widgets/supplier_selector.h"

#include "ui/app_theme.h"
#include "ui/common/wrap_label.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

const QString SupplierSelector::kAllCompany = QStringLiteral("All Company");

namespace {

QLabel* chip(qint64 count, QWidget* parent = nullptr)
{
    auto* l = new QLabel(QString::number(count), parent);
    l->setObjectName(QStringLiteral("supplierChip"));
    AppTheme::setRole(l, AppTheme::Role::countBadge);
    return l;
}

} // namespace

SupplierSelector::SupplierSelector(Fetch fetch, QWidget* parent)
    : QWidget(parent)
    , m_fetch(std::move(fetch))
{
    setObjectName(QStringLiteral("supplierSelector"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_button = new QToolButton(this);
    m_button->setObjectName(QStringLiteral("supplierSelectorButton"));
    m_button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_button->setMinimumHeight(36);
    AppTheme::setRole(m_button, AppTheme::Role::pickerButton);
    auto* inner = new QHBoxLayout(m_button);
    inner->setContentsMargins(10, 2, 10, 2);
    m_name = new WrapLabel(QString(), 1, m_button);
    m_name->setObjectName(QStringLiteral("supplierSelectorName"));
    m_name->setMinimumWidth(40);
    m_name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Name, chip and arrow let mouse events through, so a click anywhere on the button opens the
    // popup.
    m_name->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_chip = chip(0, m_button);
    m_chip->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* arrow = new QLabel(QStringLiteral("\u25BE"), m_button);
    arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
    inner->addWidget(m_name, 1);
    inner->addWidget(m_chip);
    inner->addWidget(arrow);
    layout->addWidget(m_button);
    connect(m_button, &QToolButton::clicked, this, &SupplierSelector::openPopup);

    // A Qt::Popup frame closes itself on a click outside it; parenting it to the selector ties its
    // lifetime to the selector.
    m_popup = new QFrame(this, Qt::Popup);
    m_popup->setObjectName(QStringLiteral("supplierPopup"));
    m_popup->setFrameShape(QFrame::StyledPanel);
    m_popup->setMaximumHeight(kMaxPopupHeight);
    auto* popupLayout = new QVBoxLayout(m_popup);
    popupLayout->setContentsMargins(6, 6, 6, 6);
    m_search = new QLineEdit(m_popup);
    m_search->setObjectName(QStringLiteral("supplierSearch"));
    m_search->setPlaceholderText(QStringLiteral("Type company..."));
    m_search->setClearButtonEnabled(true);
    popupLayout->addWidget(m_search);
    m_list = new QListWidget(m_popup);
    m_list->setObjectName(QStringLiteral("supplierList"));
    popupLayout->addWidget(m_list, 1);
    connect(m_list, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { choosePopupRow(m_list->row(item)); });

    m_delay = new QTimer(this);
    m_delay->setSingleShot(true);
    m_delay->setInterval(kSearchDelayMs);
    // Each keystroke restarts the timer, so only the text left after a pause of kSearchDelayMs is
    // fetched.
    connect(m_search, &QLineEdit::textChanged, m_delay, qOverload<>(&QTimer::start));
    connect(m_delay, &QTimer::timeout, this, [this] { fetchRows(); });
    showClosed();
}

QList<SupplierRow> SupplierSelector::withAllCompany(const QList<SupplierRow>& rows)
{
    // The summary row's count is the total of all rows: {A: 3, B: 5} becomes {All Company: 8, A:
    // 3, B: 5}.
    qint64 sum = 0;
    for (const SupplierRow& r : rows)
        sum += r.lowCount;
    QList<SupplierRow> out { { kAllCompany, sum } };
    out.append(rows);
    return out;
}

void SupplierSelector::setRows(const QList<SupplierRow>& rows, const QString& selection)
{
    m_rows = rows;
    m_selection = selection;
    showClosed();
}

std::optional<SupplierRow> SupplierSelector::shownRow() const
{
    // No rows means no chip and the "All Company" name; a selection not among the rows falls back
    // to the first row.
    if (m_rows.isEmpty())
        return std::nullopt;
    for (const SupplierRow& r : m_rows)
        if (r.cname == m_selection)
            return r;
    return m_rows.first();
}

void SupplierSelector::showClosed()
{
    const std::optional<SupplierRow> row = shownRow();
    const QString name = row ? row->cname : kAllCompany;
    // Ends in an ellipsis at whatever width the button has; the whole name is the tooltip.
    m_name->setText(name);
    m_name->setToolTip(name);
    m_chip->setText(row ? QString::number(row->lowCount) : QString());
    m_chip->setVisible(row.has_value());
}

void SupplierSelector::openPopup()
{
    // The popup opens just below the selector, as wide as it but at least 260 pixels.
    const QPoint below = mapToGlobal(QPoint(0, height()));
    m_popup->setFixedWidth(qMax(width(), 260));
    m_popup->resize(m_popup->width(), kMaxPopupHeight);
    m_popup->move(below);
    m_popup->show();
    m_search->setFocus();
    // A pending delayed fetch is cancelled, since the fetch below already uses the current search
    // text.
    m_delay->stop();
    fetchRows();
}

void SupplierSelector::closePopup()
{
    m_popup->hide();
}

bool SupplierSelector::isPopupOpen() const
{
    return m_popup->isVisible();
}

void SupplierSelector::choosePopupRow(int index)
{
    // An index outside the rows now shown is ignored, which also covers a click on an empty list.
    if (index < 0 || index >= m_popupRows.size())
        return;
    const SupplierRow row = m_popupRows.at(index);
    closePopup();
    emit chosen(row);
}

QCoro::Task<> SupplierSelector::fetchRows()
{
    const quint64 request = m_requests.start();
    const QString search = m_search->text().trimmed();
    QPointer<SupplierSelector> self(this);
    QList<SupplierRow> rows;
    bool ok = true;
    try {
        rows = co_await m_fetch(search);
    } catch (const std::exception&) {
        ok = false; // the menu simply shows nothing; the page reports nothing for it
    }
    // A selector destroyed during the wait, or a newer request, discards this result: if "a"
    // answers after "ab", the "a" rows are never shown.
    if (!self || !m_requests.isLatest(request))
        co_return;
    // A failed fetch empties the list; a non-empty search shows exactly the fetched rows, with no
    // summary row.
    m_popupRows = !ok ? QList<SupplierRow>() : search.isEmpty() ? withAllCompany(rows) : rows;
    fillPopup();
    emit popupRowsChanged();
}

void SupplierSelector::fillPopup()
{
    m_list->clear();
    for (const SupplierRow& r : m_popupRows) {
        auto* item = new QListWidgetItem(m_list);
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("supplierRow"));
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(6, 2, 6, 2);
        auto* name = new WrapLabel(r.cname, 1);
        name->setObjectName(QStringLiteral("supplierRowName"));
        name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        h->addWidget(name, 1);
        h->addWidget(chip(r.lowCount));
        // Width 0 with a fixed height of 34 lets the list stretch each row to its own width.
        item->setSizeHint(QSize(0, 34));
        m_list->setItemWidget(item, row);
    }
}
