#pragma once

#include "views/widgets/memo_list_parts.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <memory>

#include <qcorotask.h>

class SalesRecordsBackend;
class SalesReturnSearch;
class BusyIndicator;
class QBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

/// Sales Return: find a saved memo by its id (the memos of this computer at once, the server's in the background),
/// type the quantities that come back, settle the refund and its payment methods, and confirm the return.
class SellReturnView : public QWidget
{
    Q_OBJECT
public:
    /// Prints a saved memo again; the program's is CorvantaPrintService::printSavedMemo.
    using PrintAction = MemoListParts::PrintAction;
    using TextMeasure = std::function<int(const QString&)>;

    /// With the program's backend and printing service.
    explicit SellReturnView(QWidget* parent = nullptr);
    SellReturnView(std::shared_ptr<SalesRecordsBackend> backend, PrintAction print, QWidget* parent = nullptr,
                   TextMeasure measure = {});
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
    static constexpr int kSideBySideWidth = 760;

    void build();
    QWidget* buildSearchBar();
    void placePanes();
    void refresh();
    void rebuildList();
    void updatePreview();
    QWidget* buildRow(const QVariantMap& memo, bool selected);
    QCoro::Task<> printSelected();
    void showNextMessage();

    std::shared_ptr<SalesRecordsBackend> m_backend;
    PrintAction m_print;
    TextMeasure m_measure;
    SalesReturnSearch* m_search = nullptr;
    bool m_printing = false;

    QLineEdit* m_searchInput = nullptr;
    QToolButton* m_clear = nullptr;
    QPushButton* m_refresh = nullptr;
    BusyIndicator* m_refreshBusy = nullptr;
    QScrollArea* m_listScroll = nullptr;
    QVBoxLayout* m_listLayout = nullptr;
    QBoxLayout* m_panes = nullptr;
    QWidget* m_previewPane = nullptr;
    QVBoxLayout* m_previewLayout = nullptr;
    QLabel* m_placeholder = nullptr;
    SavedMemoPreviewWidget* m_preview = nullptr;

    QStringList m_messages;
    QList<QPair<QString, bool>> m_queue;
    bool m_snackShowing = false;
};
