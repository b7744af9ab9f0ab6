#pragma once

#include "money/payment_method.h"
#include "shared/payment_split_service.h"

#include <QDialog>
#include <QList>
#include <QPointer>

#include <qcorotask.h>

namespace backend {
class SupabaseClient;
}

class BusyButton;
class MethodAmountFields;
class QLabel;
class QPushButton;
class QVBoxLayout;

/// The dialog of a money page's action that books amounts over the payment methods (a supplier payment, a cost,
/// a collection, a cash out or in): its title as a bold heading, the page's own lines, the line shown while an
/// earlier action of the same subject is being finished, the amount fields, and the page's buttons. It deletes
/// itself when closed.
class MoneyActionDialog : public QDialog
{
    Q_OBJECT
public:
    /// Lines of the title shown at most.
    static constexpr int kHeadingLines = 3;

    /// `width`: the dialog's width where its window has room for it (DialogFrame::fitWidth). `headingName` names
    /// the heading label when the page's tests or styles look for it.
    MoneyActionDialog(QWidget* parent, const QString& title, const QString& name, int width,
                      const QString& headingName = {});

    /// Before a page opens its dialog anew: its payment methods loaded into `methods` when it holds none yet (a
    /// failed load leaves them empty), then `previous`, the dialog it opened before, let go. False when `page`,
    /// which holds `methods`, went away meanwhile (`methods` is then left alone).
    static QCoro::Task<bool> readyToOpen(backend::SupabaseClient* client, QPointer<QObject> page,
                                         QList<PaymentMethod>* methods, QPointer<MoneyActionDialog> previous);

    /// After a page's opening finished the actions an earlier run left part-way (UnfinishedActions::finishAtOpening):
    /// the page's `busy` flag cleared, and a dialog the page opened meanwhile on an action just finished closed, its
    /// locked amounts being booked now.
    static void afterFinishing(bool finished, bool* busy, MoneyActionDialog* dialog);

    /// The column the page adds its own lines to, below the heading.
    QVBoxLayout* body() const;

    /// Adds the line saying an earlier action is being finished, shown when `shown`.
    void addUnfinishedNote(bool shown);
    /// Adds one amount field per method, starting with the amounts of `start`, locked when `locked`.
    MethodAmountFields* addAmountFields(const QList<PaymentMethod>& methods, const PaymentSplit& start, bool locked);
    /// Adds the right-aligned row of "Close" (or `closeText`; it rejects the dialog) and the busy action button,
    /// the dialog's main action (Enter in a field presses it).
    BusyButton* addCloseAndAction(const QString& closeName, const QString& actionText, const QString& actionName,
                                  const QString& closeText = QStringLiteral("Close"));

    /// An action that failed without an answer stays the one of its subject until it is finished: its amounts lock
    /// and the note shows. A refused one frees them again.
    void setUnfinished(bool kept);
    bool isUnfinished() const;

    /// While a step runs the action button spins and neither button can be pressed.
    void setBusy(bool busy);

    MethodAmountFields* amountFields() const { return m_amountFields; }
    QPushButton* closeButton() const { return m_close; }
    BusyButton* actionButton() const { return m_action; }

private:
    QVBoxLayout* m_body;
    QLabel* m_note = nullptr;
    MethodAmountFields* m_amountFields = nullptr;
    QPushButton* m_close = nullptr;
    BusyButton* m_action = nullptr;
};
