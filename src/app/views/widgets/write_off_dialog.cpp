/*
 * Builds the write-off entry dialog and runs its save. The constructor lays out the title, the
 * item name, a hidden note, the quantity field and, when asked for, a month button; both the
 * action button and Enter lead to save(). save() checks the quantity with WriteOffRules, then the
 * page's check, then awaits the page's save while the dialog is busy. Success accepts the dialog;
 * a failure shows a snack bar and leaves the dialog open. A NoAnswer failure turns the dialog
 * unfinished, which locks the quantity and the month for the next send.
 */
#include "views/widgets/write_off_dialog.h"

#include "backend/failure_text.h"
#include "items/write_off_rules.h"
#include "items/write_off_save.h"
#include "shared/amounts.h"
#include "ui/app_theme.h"
#include "ui/busy_button.h"
#include "ui/common/amount_field_validator.h"
#include "ui/common/dialog_frame.h"
#include "ui/common/dialog_keys.h"
#include "ui/common/snack_bar.h"
#include "ui/common/wrap_label.h"
#include "ui/nav_icons.h"
#include "views/widgets/month_picker_dialog.h"
#include "views/widgets/printing/outside_click_closer.h"

#include <QDoubleValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>

// m_chosen starts as `opened` itself, not moved to the first of its month; only chooseMonth() does
// that.
WriteOffDialog::WriteOffDialog(const QString& title, const QString& itemName, bool monthField, const QDateTime& opened,
                               QWidget* parent)
    : QDialog(parent)
    , m_chosen(opened)
{
    setObjectName(QStringLiteral("writeOffDialog"));
    setWindowTitle(title);
    DialogFrame::fitWidth(this, 340);
    // A tap outside it, or Escape, closes it; a save already sent goes on.
    new OutsideClickCloser(this);
    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(title);
    heading->setObjectName(QStringLiteral("writeOffDialogTitle"));
    AppTheme::setRole(heading, AppTheme::Role::screenTitle);
    layout->addWidget(heading);
    // Up to two lines, then an ellipsis; the whole name is the tooltip.
    auto* name = new WrapLabel(itemName.isEmpty() ? QStringLiteral("Item") : itemName, 2);
    name->setObjectName(QStringLiteral("writeOffItemName"));
    AppTheme::setRole(name, AppTheme::Role::strong);
    layout->addWidget(name);
    m_unfinishedNote = new QLabel;
    m_unfinishedNote->setObjectName(QStringLiteral("writeOffUnfinishedNote"));
    m_unfinishedNote->setWordWrap(true);
    AppTheme::setRole(m_unfinishedNote, AppTheme::Role::pendingText);
    m_unfinishedNote->hide();
    layout->addWidget(m_unfinishedNote);
    layout->addWidget(new QLabel(QStringLiteral("Qty")));
    m_qty = new QLineEdit;
    m_qty->setObjectName(QStringLiteral("writeOffQty"));
    m_qty->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    AmountFieldValidator::install(m_qty, AmountFieldValidator::Filter::None);
    layout->addWidget(m_qty);
    if (monthField) {
        layout->addWidget(new QLabel(QStringLiteral("Select New Expire Month")));
        m_month = new QPushButton;
        m_month->setObjectName(QStringLiteral("writeOffMonth"));
        AppTheme::setRole(m_month, AppTheme::Role::listButton);
        m_month->setIcon(NavIcons::icon(QStringLiteral("calendar"), QColor(0x1e, 0x63, 0xd6)));
        layout->addWidget(m_month);
        connect(m_month, &QPushButton::clicked, this, &WriteOffDialog::openMonthPicker);
        // Called right after the button exists, so it shows the month of `opened` before any pick.
        showMonth();
    }
    m_action = new BusyButton(title, QString());
    m_action->setObjectName(QStringLiteral("writeOffSave"));
    layout->addWidget(m_action);
    // Enter in the quantity sends the entry; the month button opens its picker only when it has the focus.
    DialogKeys::install(this, m_action);
    connect(m_action, &QPushButton::clicked, this, [this] { save(); });
    // Deferred to the event loop, so the focus lands once the dialog is actually shown.
    QTimer::singleShot(0, m_qty, qOverload<>(&QWidget::setFocus));
}

void WriteOffDialog::setUnfinished(double qty)
{
    m_unfinished = true;
    // The quantity the earlier send used is put back and made read-only, so the next press sends
    // the same amount.
    m_qty->setText(Amounts::reportText(qty));
    m_qty->setReadOnly(true);
    // Locked for the same reason: the date must stay the one the earlier send carried.
    if (m_month)
        m_month->setEnabled(false);
    m_unfinishedNote->setText(QStringLiteral("An earlier write-off of this item, Qty %1, is being finished as it "
                                             "was entered: it is never written off twice.")
                                  .arg(Amounts::reportText(qty)));
    m_unfinishedNote->show();
    adjustSize(); // the note's lines get their room
}

void WriteOffDialog::chooseMonth(int year, int month)
{
    // Day 1 at 00:00 local time, whatever day `opened` had; the button then shows only the year
    // and month.
    m_chosen = QDateTime(QDate(year, month, 1), QTime(0, 0));
    showMonth();
}

void WriteOffDialog::showMonth()
{
    if (m_month)
        m_month->setText(m_chosen.toString(QStringLiteral("yyyy-MM")));
}

void WriteOffDialog::openMonthPicker()
{
    // While a save is in flight, the date it sent must not change under it.
    if (m_busy)
        return;
    auto* picker = new MonthPickerDialog(m_chosen.date().year(), m_chosen.date().month(), this);
    picker->setAttribute(Qt::WA_DeleteOnClose);
    // Only an accepted picker changes the month; cancelling it leaves m_chosen as it was.
    connect(picker, &QDialog::accepted, this, [this, picker] { chooseMonth(picker->year(), picker->month()); });
    picker->open();
}

void WriteOffDialog::setBusy(bool busy)
{
    m_busy = busy;
    m_action->setBusy(busy);
    if (m_month)
        m_month->setEnabled(!busy && !m_unfinished);
}

QCoro::Task<> WriteOffDialog::save()
{
    // A second press during a save is ignored and emits no saveSettled; the save in flight emits
    // it.
    if (m_busy)
        co_return;
    const std::optional<double> qty = WriteOffRules::quantity(m_qty->text());
    if (!qty) {
        SnackBar::show(this, QStringLiteral("Enter valid Qty"), SnackBar::Kind::Error);
        emit saveSettled();
        co_return;
    }
    // With no check set, nothing is refused.
    const QString refused = m_check ? m_check() : QString();
    if (!refused.isEmpty()) {
        SnackBar::show(this, refused, SnackBar::Kind::Error);
        emit saveSettled();
        co_return;
    }
    setBusy(true);
    // The dialog can be closed and deleted while the save is awaited (an outside tap closes it),
    // so `this` is tested through the guard before use.
    QPointer<WriteOffDialog> self(this);
    QString failure;
    bool failed = false;
    bool kept = false;
    try {
        co_await m_save(*qty, m_chosen);
    } catch (const WriteOffSave::NoAnswer& e) {
        // Not "failed": the server may have applied it, and the next press finishes it without a second one.
        failed = kept = true;
        failure = QString::fromStdString(e.what());
    } catch (const WriteOffSave::EarlierWriteOffFinished& e) {
        // Unlike NoAnswer, this does not make the dialog unfinished; the quantity stays editable.
        failed = true;
        failure = QString::fromStdString(e.what());
    } catch (const std::exception& e) {
        failed = true;
        // Any other exception is reported with the prefix "Entry failed: " before the backend's
        // text.
        failure = QStringLiteral("Entry failed: ") + FailureText::of(e);
    }
    // If the dialog is gone, this returns without touching members and without emitting
    // saveSettled.
    if (!self)
        co_return;
    if (!failed) {
        emit saveSettled();
        accept();
        co_return;
    }
    // Must run before setBusy(false): setBusy reads m_unfinished, so this order keeps the month
    // button disabled.
    if (kept)
        setUnfinished(*qty);
    setBusy(false);
    SnackBar::show(this, failure, SnackBar::Kind::Error);
    emit saveSettled();
}
