#pragma once

#include "views/widgets/memo_list_parts.h"

#include <QHash>
#include <QIcon>
#include <QList>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <memory>

#include <qcorotask.h>

class MemoArchive;
class SalesRecordsBackend;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class QWidget;
class BusyIndicator;
class QBoxLayout;

/// All Saved Memo: the archive of finished memos, those kept on this computer and those the server lists, ten at
/// a time and newest first; a search over the memos in view, the preview of the memo tapped with its reprint,
/// and the deletion of the copy kept on this computer.
class AllSavedMemoView : public QWidget
{
    Q_OBJECT
public:
    /// Prints a saved memo again; the program's is CorvantaPrintService::printSavedMemo.
    using PrintAction = MemoListParts::PrintAction;
    using TextMeasure = std::function<int(const QString&)>;

    /// With the program's backend and printing service.
    explicit AllSavedMemoView(QWidget* parent = nullptr);
    AllSavedMemoView(std::shared_ptr<SalesRecordsBackend> backend, PrintAction print, QWidget* parent = nullptr,
                     TextMeasure measure = {});
    ~AllSavedMemoView() override;

    MemoArchive& archive() const { return *m_archive; }
    /// The Print button's action on the selected memo; a failure is shown and the page stays usable.
    QCoro::Task<> printSelected();
    bool isPrinting() const { return m_printing; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    static constexpr int kSideBySideWidth = 760;

    void build();
    void placePanes();
    QWidget* buildSearchBar();
    void scheduleRefresh();
    void refresh();
    void rebuildList();
    void rebuildPreview();
    QWidget* buildRow(const QVariantMap& memo);
    QCoro::Task<> confirmDeleteMemo(QVariantMap memo);
    void showNotice(const QString& text, bool isError);

    std::shared_ptr<SalesRecordsBackend> m_backend;
    PrintAction m_print;
    TextMeasure m_measure;
    MemoArchive* m_archive = nullptr;
    bool m_refreshQueued = false;
    bool m_printing = false;

    QLineEdit* m_search = nullptr;
    QToolButton* m_clear = nullptr;
    QPushButton* m_refresh = nullptr;
    BusyIndicator* m_refreshBusy = nullptr;
    QScrollArea* m_listScroll = nullptr;
    QWidget* m_listBody = nullptr;
    QVBoxLayout* m_listLayout = nullptr;
    QBoxLayout* m_panes = nullptr;
    QWidget* m_previewPane = nullptr;
    QVBoxLayout* m_previewLayout = nullptr;
    QPointer<QWidget> m_preview;
    /// The rows on the list by memo key, reused while what they show is unchanged.
    QHash<QString, QWidget*> m_rows;
    QHash<QString, QWidget*> m_hiddenRows;
    QIcon m_trashIcon;
};
