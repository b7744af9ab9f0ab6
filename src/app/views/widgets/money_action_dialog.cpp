/*
 * Builds the shared dialog of a money action. The constructor lays down the heading, and the page
 * then calls the add methods in order: note, amount fields, button row. Each add method keeps a
 * pointer that later calls use. setUnfinished ties the note's visibility to the fields' lock, and
 * isUnfinished reads that lock back, so the lock is the only record that the dialog carries an
 * earlier action. The static helpers run around opening: readyToOpen before a new dialog is built,
 * afterFinishing when the page's start-up finishing ends.
 */
#include "views/widgets/money_action_dialog.h"

#include "ui/app_theme.h"
#include "ui/common/dialog_frame.h"
#include "ui/common/wrap_label.h"
#include "views/widgets/method_amount_fields.h"
#include "views/widgets/money_page_parts.h"

#include <QLabel>
#include <QVBoxLayout>

MoneyActionDialog::MoneyActionDialog(QWidget* parent, const QString& title, const QString& name, int width,
                                     const QString& headingName)
    : QDialog(parent)
{
    setObjectName(name);
    setWindowTitle(title);
    setAttribute(Qt::WA_DeleteOnClose);
    DialogFrame::fitWidth(this, width);
    // The layout is installed on the dialog. body() hands it to pages, so their lines go below the
    // heading.
    m_body = new QVBoxLayout(this);
    // The title may be a person's name of any length: a few lines of it, the whole of it as the tooltip.
    auto* heading = new WrapLabel(title, kHeadingLines, this);
    heading->setObjectName(headingName);
    AppTheme::setRole(heading, AppTheme::Role::sectionTitle);
    m_body->addWidget(heading);
}

QCoro::Task<bool> MoneyActionDialog::readyToOpen(backend::SupabaseClient* client, QPointer<QObject> page,
                                                 QList<PaymentMethod>* methods, QPointer<MoneyActionDialog> previous)
{
    if (methods->isEmpty()) {
        // `methods` lives in the page, and the page may be destroyed during the await, so it is
        // checked before anything is written.
        const auto loaded = co_await PaymentMethod::load(client);
        if (!page)
            co_return false;
        // Only a successful load is copied in; otherwise `methods` stays empty.
        if (loaded)
            *methods = *loaded;
    }
    // A QPointer is null once its dialog has deleted itself on close, so only a dialog that is
    // still alive is released, and deleteLater defers that.
    if (previous)
        previous->deleteLater();
    co_return true;
}

void MoneyActionDialog::afterFinishing(bool finished, bool* busy, MoneyActionDialog* dialog)
{
    *busy = false;
    if (!dialog)
        return;
    dialog->setBusy(false);
    // Only a dialog still locked on the action that just finished closes; one whose lock was freed
    // stays open for new input.
    if (finished && dialog->isUnfinished())
        dialog->reject();
}

QVBoxLayout* MoneyActionDialog::body() const
{
    return m_body;
}

void MoneyActionDialog::addUnfinishedNote(bool shown)
{
    m_note = MoneyPageParts::unfinishedNote(this);
    // Kept in m_note so setUnfinished can show or hide it later.
    m_note->setVisible(shown);
    m_body->addWidget(m_note);
}

MethodAmountFields* MoneyActionDialog::addAmountFields(const QList<PaymentMethod>& methods, const PaymentSplit& start,
                                                       bool locked)
{
    m_amountFields = new MethodAmountFields(this);
    m_amountFields->setMethods(methods, start);
    m_amountFields->setLocked(locked);
    m_body->addWidget(m_amountFields);
    return m_amountFields;
}

BusyButton* MoneyActionDialog::addCloseAndAction(const QString& closeName, const QString& actionText,
                                                 const QString& actionName, const QString& closeText)
{
    const auto row = MoneyPageParts::addCloseAndAction(this, closeName, actionText, actionName, closeText);
    m_close = row.close;
    m_action = row.action;
    return m_action;
}

void MoneyActionDialog::setUnfinished(bool kept)
{
    // Both stay null until their add method runs, so a dialog without fields or without a note
    // skips that part.
    if (m_amountFields)
        m_amountFields->setLocked(kept);
    if (m_note)
        m_note->setVisible(kept);
}

bool MoneyActionDialog::isUnfinished() const
{
    // False when no amount fields were added.
    return m_amountFields && m_amountFields->isLocked();
}

void MoneyActionDialog::setBusy(bool busy)
{
    // Buttons that are still null, before addCloseAndAction has run, are skipped by
    // setCloseAndActionBusy.
    MoneyPageParts::setCloseAndActionBusy(m_action, m_close, busy);
}
