#pragma once

#include "items/add_item_hit.h"
#include "items/item_details.h"
#include "utils/latest_request.h"

#include <QJsonArray>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class Clock;
class ItemsBackend;
class SQLiteDatabaseHelper;
class QKeyEvent;
class QPropertyAnimation;
class QScrollArea;
class QTimer;
class QBoxLayout;
class QVBoxLayout;
class ItemDetailsEditor;
class Preferences;
class QDialog;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class BusyIndicator;
struct AddItemForm;

/// Add Product: the form of one new item (left) beside the catalogue hits (right). Only typed changes run the
/// form's hooks (item id, buy price, alert level, supplier percent); texts the program sets run none.
class AddItemsView : public QWidget
{
    Q_OBJECT
public:
    /// backend: shared with saves in progress; preferences and clock (when a supplier's row is stamped): not
    /// taken, must outlive the view.
    AddItemsView(std::shared_ptr<ItemsBackend> backend, Preferences* preferences, const Clock& clock,
                 QWidget* parent = nullptr);
    /// The same over a given medicine catalogue; the view takes none of them.
    AddItemsView(ItemsBackend* backend, Preferences* preferences, const Clock& clock, SQLiteDatabaseHelper* catalogue,
                 QWidget* parent = nullptr);
    ~AddItemsView() override;

    /// The item id the save uses (never shown, never typed into).
    QString itemId() const { return m_itemId; }
    QString businessCategory() const { return m_businessCategory; }
    bool isBusy() const { return m_busy; }
    bool expireDateValid() const { return m_expiryValid; }
    const ItemDetails& details() const { return m_details; }

    bool nameInSearchMode() const { return m_searchMode; }
    /// Edit mode: the name field holds the item's name (a catalogue hit filled the form).
    void showItemName(const QString& name);

    /// The form check; shows the first failure in "Input Error" and answers false.
    bool validateInputs();
    /// The save after a passed form check.
    QCoro::Task<> addItem();
    /// Opens the item guide / the Use (%) calculator without waiting for them to close.
    QDialog* showItemGuideDialog();
    QDialog* showUseHelpDialog();

    /// The catalogue hits listed on the right (below the form on a narrow page), and the highlighted one (-1 for
    /// none).
    const QList<AddItemHit>& hits() const { return m_hits; }
    int selectedHit() const { return m_selected; }
    /// The form's fixed width beside the hits, and the least width the hits need there.
    static constexpr int kFormWidth = 408;
    static constexpr int kNarrowestHits = 288;

signals:
    /// The search text as typed in the name field's search mode, for the catalogue search.
    void searchTextEdited(const QString& text);

private:
    AddItemsView(std::shared_ptr<ItemsBackend> backend, Preferences* preferences, const Clock& clock,
                 SQLiteDatabaseHelper* catalogue, QWidget* parent);
    void arrangePanels(bool sideBySide);

    void enterSearchMode(bool focusName);
    void buildLayout();
    QWidget* buildField(const QString& label, const QString& hint, QLineEdit* edit, QWidget* extra = nullptr);
    QWidget* buildFullWidthLine(const QList<QWidget*>& entries);
    QWidget* buildUseField();
    QLineEdit* makeEdit(const QString& name, const QString& hint);
    void setInputRule(QLineEdit* edit, std::function<bool(QChar)> allowed, std::function<void()> onTyped);
    void setEnterTarget(QLineEdit* edit, QLineEdit* next);
    void attachSuggestions(QLineEdit* edit, const QStringList& list, bool categoryMode, QLineEdit* next);
    void showSuggestions(QLineEdit* edit);
    void hideSuggestions();

    void updateItemId();
    void tryFillShortFromStock();
    void tryFillBuyFromMrpUse();
    void handleExpireDateChanged(const QString& text);
    void onCompanyTyped();
    QCoro::Task<> loadUsePercentFromCompanyAndApply();
    QCoro::Task<> loadBusinessCategory();
    QCoro::Task<> initData();
    void listenAccountRecord();
    void loadDiscountCalculator();
    void saveDiscountCalculator();
    bool calculate();

    AddItemForm form() const;
    void showError(const QString& message);
    void snackBar(const QString& message, bool isError = false);
    QCoro::Task<bool> itemAlreadyExists(QString itemId);
    QCoro::Task<> showDuplicateItemDialog();
    void clearFields();
    void setBusy(bool busy);
    void addDetailsRow();
    void deleteDetailsRow(int index);
    void setDetailsMode(ItemDetails::Mode mode);

    // Catalogue search: typed text to hits on the right, and a picked hit into the form.
    void onSearchTextChanged(const QString& text);
    void searchLocalItems(const QString& query);
    QCoro::Task<> runSearch(QString query);
    QCoro::Task<QJsonArray> searchGlobalItems(QString query);
    QWidget* rightPanel();
    QWidget* buildSearchTile(const AddItemHit& hit, int index);
    void showHits();
    void fillFieldsFromItem(const AddItemHit& hit);
    bool handleSearchKey(QKeyEvent* event);
    void moveSelectionUp();
    void moveSelectionDown();
    void scrollPcSearchToSelected();
    QCoro::Task<> openCatalogue();

    // Shared with a running save, which still makes its call when the page closes meanwhile.
    std::shared_ptr<ItemsBackend> m_backendRef;
    ItemsBackend* m_backend;
    Preferences* m_preferences;
    const Clock& m_clock;

    QLineEdit* m_name = nullptr;
    QLineEdit* m_location = nullptr;
    QLineEdit* m_strength = nullptr;
    QLineEdit* m_form = nullptr;
    QLineEdit* m_mrp = nullptr;
    QLineEdit* m_byp = nullptr;
    QLineEdit* m_use = nullptr;
    QLineEdit* m_stock = nullptr;
    QLineEdit* m_unit = nullptr;
    QLineEdit* m_alert = nullptr;
    QLineEdit* m_minSell = nullptr;
    QLineEdit* m_size = nullptr;
    QLineEdit* m_expiry = nullptr;
    QLineEdit* m_category = nullptr;
    QLineEdit* m_company = nullptr;
    QLineEdit* m_generic = nullptr;
    QPushButton* m_addButton = nullptr;
    BusyIndicator* m_ring = nullptr;
    ItemDetailsEditor* m_detailsEditor = nullptr;
    QListWidget* m_suggestions = nullptr;
    QWidget* m_hitPanel = nullptr;
    // Side by side where both panels fit, else the hits below the form.
    QBoxLayout* m_panels = nullptr;
    QScrollArea* m_formScroll = nullptr;
    QLabel* m_note = nullptr;
    std::optional<bool> m_sideBySide;
    QPointer<QLineEdit> m_suggestionsFor;
    QHash<QLineEdit*, std::pair<QStringList, bool>> m_suggestionLists;
    QHash<QLineEdit*, QLineEdit*> m_enterTargets;

    QString m_itemId;
    QString m_itemName; // the item's name: the name field's text in search mode
    QString m_searchText;
    bool m_searchMode = true;
    QString m_lastExpiry;
    bool m_expiryValid = true;
    bool m_busy = false;
    QString m_businessCategory = QStringLiteral("Medicine");
    ItemDetails m_details;
    QString m_calcTotalMrp;
    QString m_calcTotalByp;
    LatestRequest m_percentRequests;
    LatestRequest m_categoryRequests;
    QPointer<QDialog> m_useDialog;

    SQLiteDatabaseHelper* m_catalogue;
    QList<AddItemHit> m_hits;
    int m_selected = -1;
    QTimer* m_searchTimer = nullptr;
    QString m_pendingQuery;
    LatestRequest m_searchRequests;
    QScrollArea* m_hitScroll = nullptr;
    QWidget* m_hitList = nullptr;
    QVBoxLayout* m_hitLayout = nullptr;
    QWidget* m_hitEmpty = nullptr;
    QPropertyAnimation* m_hitScrollAnimation = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};
