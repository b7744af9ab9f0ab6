#pragma once

#include "utils/latest_request.h"

#include <QList>
#include <QVariantMap>
#include <QWidget>

#include <qcorotask.h>

#include <functional>

class QDialog;
class QPushButton;
class CardListArea;

namespace backend {
class SupabaseClient;
}

/// A read-only list of purchase invoices as cards, each opening the invoice's full text in a dialog. The all,
/// today's and supplier lists share it and differ in their read and their texts.
class InvoiceListView : public QWidget
{
    Q_OBJECT
public:
    /// The words and fallbacks of one list.
    struct Texts
    {
        QString errorPrefix;
        QString emptyText;
        /// A card's date and invoice id when the row has none (empty: the empty text as it is).
        QString cardNoDate;
        QString cardNoId;
        /// The supplier on the card: only when it has one, always (an empty line when none), or never.
        enum class CompanyLine { WhenNotEmpty, Always, Never };
        CompanyLine cardCompany = CompanyLine::WhenNotEmpty;
        /// The dialog's title when the row has no invoice id, and its text when the row has no invoice text.
        QString dialogNoId;
        QString dialogNoText;
        bool dialogCompany = true;
        /// The title bar with a back arrow; none when empty.
        QString titleBar;
    };

    /// Reads the rows of the signed-in account, throwing the read's failure.
    using Reader = std::function<QCoro::Task<QList<QVariantMap>>(backend::SupabaseClient& client, QString ownerUid)>;

    /// The invoice text's width in its dialog where the window has room; a narrower window keeps the dialog
    /// kDialogWindowMargin px inside each of its sides.
    static constexpr int kDialogTextWidth = 500;
    static constexpr int kDialogWindowMargin = 8;

    const QList<QVariantMap>& rows() const { return m_rows; }
    bool isLoading() const { return m_loading; }
    QString errorText() const { return m_error; }

    /// Reads the list again (opening, "Refresh", pulling the list down).
    QCoro::Task<> loadInvoices();
    /// Opens the invoice dialog of one row (the card's tap); it deletes itself when closed.
    QDialog* showInvoiceDialog(int row);

signals:
    /// A load has ended and its outcome is shown.
    void listSettled();
    /// The back arrow was pressed on a list that was not opened over the frame's routes.
    void backRequested();

protected:
    /// client: the backend client to use; with none the list says no one is logged in. The first load starts
    /// at once.
    InvoiceListView(const QString& objectName, Texts texts, Reader reader, backend::SupabaseClient* client,
                    QWidget* parent);

private:
    backend::SupabaseClient* client() const;
    void buildLayout();
    QWidget* buildTitleBar();
    QWidget* buildBody();
    QWidget* buildInvoiceCard(int row);
    void showState();
    void goBack();

    Texts m_texts;
    Reader m_reader;
    backend::SupabaseClient* m_client;
    LatestRequest m_load;
    bool m_loading = true;
    QString m_error;
    QList<QVariantMap> m_rows;

    CardListArea* m_body = nullptr;
    QPushButton* m_refresh = nullptr;
};
