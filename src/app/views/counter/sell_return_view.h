#pragma once

#include "views/widgets/memo_list_parts.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <memory>

#include <qcorotask.h>

class Preferences;
class SalesRecordsBackend;
class SalesReturnSearch;
class QLabel;

/// Sales Return: find a saved memo by its id (the memos of this computer at once, the server's in the background),
/// type the quantities that come back, settle the refund and its payment methods, and confirm the return.
class SellReturnView : public QWidget
{
    Q_OBJECT
public:
    SellReturnView(std::shared_ptr<SalesRecordsBackend> backend, Preferences& prefs, MemoListParts::PrintAction print,
                   QWidget* parent = nullptr, MemoListParts::TextMeasure measure = {});
    ~SellReturnView() override;

    SalesReturnSearch& search() const { return *m_search; }
    /// Every message shown to the user, in order (the snack bars queue one after another).
    const QStringList& messages() const { return m_messages; }
    QString lastMessage() const { return m_messages.isEmpty() ? QString() : m_messages.last(); }
    /// Whether a return is being sent.
    bool isReturnRunning() const;
    /// The return preview while a memo is selected.
    QWidget* preview() const;

    /// Shows a message in a snack bar after the ones still showing.
    void notify(const QString& text, bool isError);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    /// The return preview: the memo with a return quantity field per line, the return summary and its refund.
    class SavedMemoPreviewWidget;
    void build();
    void refresh();
    void rebuildList();
    void updatePreview();
    /// `memo` is what a tap opens; `shown` is what the row shows.
    QWidget* buildRow(const SavedMemo& memo, const SavedMemoRow& shown);
    QCoro::Task<> printSelected();
    void showNextMessage();

    std::shared_ptr<SalesRecordsBackend> m_backend;
    Preferences& m_prefs;
    MemoListParts::PrintAction m_print;
    MemoListParts::TextMeasure m_measure;
    SalesReturnSearch* m_search = nullptr;
    bool m_printing = false;
    /// The memo of an unfinished return, opened as soon as the search lists it.
    QString m_resumeMemoId;

    MemoListParts::SearchBar m_bar;
    MemoListParts::Panes m_panes;
    QLabel* m_placeholder = nullptr;
    SavedMemoPreviewWidget* m_preview = nullptr;

    QStringList m_messages;
    QList<QPair<QString, bool>> m_queue;
    bool m_snackShowing = false;
};
