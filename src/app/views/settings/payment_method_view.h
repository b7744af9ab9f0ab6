#pragma once

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <qcorotask.h>

class Preferences;

namespace backend {
class SupabaseClient;
}

class BusyButton;
class BusyIndicator;
class QDialog;
class QLabel;
class QLineEdit;
class QVBoxLayout;

/// Payment Method: the account's payment methods with their running amount and count, and, for the account's
/// active owner, adding a method by name. The account id and the staff user name come from the local session
/// record.
class PaymentMethodView : public QWidget
{
    Q_OBJECT
public:
    /// client: the page's reads and the add go through it; must outlive the page.
    PaymentMethodView(backend::SupabaseClient* client, Preferences& prefs, QWidget* parent = nullptr);

    bool isLoading() const { return m_loading; }
    bool isRefreshing() const { return m_refreshing; }
    bool isChecking() const { return m_checking; }
    QList<QJsonObject> methods() const { return m_methods; }
    /// The add dialog while it is open.
    QDialog* addDialog() const { return m_dialog; }
    /// The icon name of a method row: "cash", "bank", else "wallet".
    static QString iconName(const QJsonObject& method);
    /// "Amount: a   •   Count: c", each value as the answer gives it, 0 when missing.
    static QString totalsText(const QJsonObject& method);

signals:
    /// A load or refresh has ended (with or without success).
    void methodsLoaded();

private:
    QCoro::Task<> loadPaymentMethods();
    QCoro::Task<> refreshPaymentMethods();
    /// Load steps 1 to 3: the record, the call and its status; throws with the page's own messages.
    QCoro::Task<QList<QJsonObject>> fetchMethods(QString defaultMessage);
    QCoro::Task<> addPaymentMethod();
    void showOwnerOnlyAlert();
    void showAddPaymentMethodDialog();
    QCoro::Task<> savePaymentMethod();
    void setSaving(bool saving);
    void showMethods();
    void showError(QWidget* where, std::exception_ptr error);
    /// Writes `logPrefix` and the failure's text to the log, then shows the text on this view.
    void reportFailure(const QString& logPrefix, std::exception_ptr error);

    QList<QJsonObject> m_methods;
    backend::SupabaseClient* m_client;
    Preferences& m_prefs;
    bool m_loading = true;
    bool m_refreshing = false;
    bool m_checking = false;
    bool m_saving = false;

    BusyButton* m_addButton = nullptr;
    BusyButton* m_refreshButton = nullptr;
    BusyIndicator* m_listBusy = nullptr;
    QLabel* m_empty = nullptr;
    QWidget* m_rows = nullptr;
    QVBoxLayout* m_rowsLayout = nullptr;

    QPointer<QDialog> m_dialog;
    QPointer<QLineEdit> m_nameField;
    QPointer<QWidget> m_cancelButton;
    QPointer<BusyButton> m_saveButton;
};
