/*
 * Tests the item list view against an in-process backend that is started for each test with a demo
 * shop and stopped after it. Each test seeds rows through addItem, builds the view through
 * openView, drives widgets it finds by object name, then checks the view's state, the backend's
 * call log and any snack bar or dialog shown. The test functions cover expiry-date formatting,
 * search, paging, the update panel, barcodes and cards. The call counters all read one shared call
 * log, so a test clears that log right before the step whose calls it counts.
 */
#include "answer_watch.h"
#include "client_backend_fixture.h"
#include "mock_clock.h"

#include "items/edit_expire_date.h"
#include "items/item_pages.h"
#include "ui/common/message_dialog.h"
#include "ui/common/snack_bar.h"
#include "views/items/all_items_view.h"
#include "views/widgets/item_card.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QtTest>

namespace {

// Keeps the records' order, so a comparison against a QStringList checks order as well as
// membership. An empty list gives an empty result.
QStringList idsOf(const QList<StockItem>& records)
{
    QStringList out;
    for (const StockItem& r : records)
        out << r.id;
    return out;
}

} // namespace

class TstAllItemsView : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Runs before every test function and every data row, so each one starts on a freshly
        // started demo shop. Clearing the log means the counts start from calls the test itself
        // causes.
        QVERIFY(ClientBackendFixture::startDemoShop(m_fx, m_server, m_client, m_shop));
        m_server->clearCallLog();
    }
    void cleanup()
    {
        // The view goes first, while the clock it was built with and the backend it talks to still
        // exist. The backend is stopped only after both are gone.
        m_view.reset();
        m_clock.reset();
        ClientBackendFixture::stopDemoShop(m_fx, m_server, m_client);
    }

    // --- expiry field ---

    void formatterRules_data()
    {
        // Each row types one edit: the text before it, the text right after the keystroke, and the
        // caret in that text. It then gives the text and caret the formatter must hand back. A
        // refused edit gives back the previous text with the caret at its end.
        QTest::addColumn<QString>("previous");
        QTest::addColumn<QString>("next");
        QTest::addColumn<int>("caret");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("caretAfter");
        QTest::newRow("four digits as they are") << "202"
                                                 << "2026" << 4 << "2026" << 4;
        // The fifth digit gets a dash put before it. That pushes the caret from 5 to 6.
        QTest::newRow("fifth digit adds the dash") << "2026"
                                                   << "20260" << 5 << "2026-0" << 6;
        QTest::newRow("month 13 refused") << "2026-1"
                                          << "2026-13" << 7 << "2026-1" << 6;
        // No day can start with 4 to 9, so "5" is padded to "05" and the date is complete. The
        // caret then moves to 10.
        QTest::newRow("day 4 to 9 is one digit") << "2026-02"
                                                 << "2026-025" << 8 << "2026-02-05" << 10;
        QTest::newRow("a 3 in February refused") << "2026-02"
                                                 << "2026-023" << 8 << "2026-02" << 7;
        QTest::newRow("ninth digit refused") << "2026-02-05"
                                             << "2026-02-051" << 11 << "2026-02-05" << 10;
        QTest::newRow("letter refused") << "2026"
                                        << "2026a" << 5 << "2026" << 4;
        QTest::newRow("day past the month refused") << "2026-04-3"
                                                    << "2026-04-31" << 10 << "2026-04-3" << 9;
        // Digits 1111111 are laid out again as yyyy-MM-d. The caret was before the first dash, so
        // it stays at 2.
        QTest::newRow("insert in the middle keeps the caret") << "1111-11"
                                                              << "11111-11" << 2 << "1111-11-1" << 2;
        // Eight digits pasted into an empty field get both dashes at once.
        QTest::newRow("pasted digits laid out") << ""
                                                << "20260820" << 8 << "2026-08-20" << 10;
    }

    void formatterRules()
    {
        QFETCH(QString, previous);
        QFETCH(QString, next);
        QFETCH(int, caret);
        QFETCH(QString, text);
        QFETCH(int, caretAfter);
        // The previous text's length is passed as its caret, so every row treats the old text as
        // typed up to its end.
        const auto value = EditExpireDateFormatter::formatEditUpdate(previous, int(previous.size()), next, caret);
        QCOMPARE(value.text, text);
        QCOMPARE(value.caret, caretAfter);
    }

    // 2028 is a leap year, so February 29 passes while February 30 of 2026 does not. An unpadded
    // month or a missing day fails, so only the full yyyy-MM-dd shape counts.
    void dateCheckWantsARealDate()
    {
        QVERIFY(EditExpireDateFormatter::isValidDate("2028-02-29"));
        QVERIFY(!EditExpireDateFormatter::isValidDate("2026-02-30"));
        QVERIFY(!EditExpireDateFormatter::isValidDate("2026-2-03"));
        QVERIFY(!EditExpireDateFormatter::isValidDate("2026-02"));
    }

    void typingAYearAndMonthCompletesTheDay()
    {
        openView();
        // Opens the first record's panel. The field is then cleared so that typing starts from
        // nothing.
        m_view->openEditPanel(0);
        auto* expiry = field("editExpireDate");
        expiry->clear();
        expiry->setFocus();
        // Year and month alone fill in the month's last day, 28 for February 2026. The day is
        // selected so the next digit replaces it.
        QTest::keyClicks(expiry, "202602");
        QCOMPARE(expiry->text(), QString("2026-02-28"));
        QCOMPARE(expiry->selectedText(), QString("28"));
        QVERIFY(m_view->isExpiryValid());
        // "3" cannot begin a February day, so the completed date and its selection stay as they
        // were.
        QTest::keyClicks(expiry, "3");
        QCOMPARE(expiry->text(), QString("2026-02-28"));
        QCOMPARE(expiry->selectedText(), QString("28"));
        QTest::keyClicks(expiry, "5");
        QCOMPARE(expiry->text(), QString("2026-02-05"));
        QVERIFY(m_view->isExpiryValid());
        QVERIFY(!expiry->property("fieldError").toBool());
        // Removing one digit leaves a partial day. The view then counts the date invalid and shows
        // the error label.
        QTest::keyClick(expiry, Qt::Key_Backspace);
        QCOMPARE(expiry->text(), QString("2026-02-0"));
        QVERIFY(!m_view->isExpiryValid());
        QVERIFY(m_view->findChild<QLabel*>("editExpireDateError")->isVisibleTo(m_view.get()));
        // The field wears the refused input's red frame until the date is whole again.
        QVERIFY(expiry->property("fieldError").toBool());
        QTest::keyClicks(expiry, "5");
        QVERIFY(m_view->isExpiryValid());
        QVERIFY(!expiry->property("fieldError").toBool());
    }

    // --- search ---

    void searchStartsAtThreeCharacters()
    {
        // Two characters send no REST call. They clear the list and show the minimum-length
        // message in the view and in the label.
        openView();
        auto* search = m_view->findChild<QLineEdit*>("itemSearchInput");
        m_server->clearCallLog();
        QTest::keyClicks(search, "na");
        QCOMPARE(restCalls(), 0);
        QVERIFY(m_view->records().isEmpty());
        QCOMPARE(m_view->listMessage(), AllItemsView::kMinimumMessage);
        QCOMPARE(m_view->findChild<QLabel*>("itemListMessage")->text(), AllItemsView::kMinimumMessage);

        // The third character, typed in upper case, starts the search. The search text is held in
        // lower case, and the results match searchKey by prefix.
        QTest::keyClicks(search, "P");
        QCOMPARE(m_view->searchText(), QString("nap"));
        QTRY_VERIFY(!m_view->isLoading());
        QCOMPARE(restCalls(), 1);
        QCOMPARE(m_view->records().size(), 3); // Napa, Napa Extra, Napa Syrup
        for (const StockItem& r : m_view->records())
            QVERIFY(r.searchKey.startsWith("nap"));

        // Blanks only count as empty: the first page again.
        search->setText("   ");
        QTRY_VERIFY(!m_view->isLoading());
        QCOMPARE(m_view->searchText(), QString());
        // An empty search shows the first page again, which holds ItemPages::kPageSize records.
        QCOMPARE(m_view->records().size(), ItemPages::kPageSize);
    }

    void searchTakesItsSpecialCharactersLiterally()
    {
        // Three keys share the prefix "q&a=1#,(x)". Ids are built from each key's letters and
        // digits plus its qHash, so no two rows share an id.
        for (const char* isr : { "q&a=1#,(x)%y", "q&a=1#,(x)zz", "q&a=1#,(x)_y", "q&b" })
            addItem(QString::fromLatin1(isr).replace(QRegularExpression("[^a-z0-9]"), "") + QString::number(qHash(isr)),
                    QString::fromLatin1(isr));
        openView();
        // If "%" acted as a wildcard, the "zz" and "_y" keys would match as well. Only one record
        // may come back, and the upper-case input still matches the lower-case key.
        m_view->findChild<QLineEdit*>("itemSearchInput")->setText("Q&A=1#,(X)%");
        QTRY_VERIFY(!m_view->isLoading());
        QCOMPARE(m_view->records().size(), 1);
        QCOMPARE(m_view->records().first().searchKey, QString("q&a=1#,(x)%y"));
    }

    void aLateAnswerOfAnOlderSearchIsDropped()
    {
        addItem("parx1", "parx1");
        addItem("parx2", "parx2");
        addItem("paray", "paray");
        openView();
        auto* search = m_view->findChild<QLineEdit*>("itemSearchInput");
        AnswerWatch answers(m_client);
        m_server->clearCallLog();
        // Only the read for "par" is slowed by 400 ms. After clearInjections, the read for "para"
        // answers at once and overtakes it.
        m_server->injectDelay("all_client_data", 400);
        QTest::keyClicks(search, "par");
        QTRY_COMPARE(restCalls("all_client_data"), 1); // the read for "par" waits in the backend
        m_server->clearInjections();
        QTest::keyClicks(search, "a");
        QTRY_VERIFY(!m_view->isLoading());
        QCOMPARE(idsOf(m_view->records()), QStringList({ "paray" }));
        QTRY_COMPARE(answers.count("all_client_data"), 2); // the answer for "par" has come and gone
        // The older answer has arrived by now, yet the list still shows only "para"'s result. The
        // view keeps only answers for its current search.
        QCOMPARE(idsOf(m_view->records()), QStringList({ "paray" }));
        QCOMPARE(m_view->searchText(), QString("para"));
    }

    // --- paging ---

    void aFullPageThenAnEmptyOneEndsTheList()
    {
        // Ten matching rows make a full first page of ten. So after it, hasMorePages is still
        // true.
        for (int i = 0; i < 10; ++i)
            addItem(QString("zten%1").arg(i), QString("zten%1").arg(i));
        openView();
        m_view->findChild<QLineEdit*>("itemSearchInput")->setText("zten");
        QTRY_VERIFY(!m_view->isLoading());
        QCOMPARE(m_view->records().size(), 10);
        QVERIFY(m_view->hasMorePages());
        m_server->clearCallLog();
        // Scrolling to within 200 px of the end asks for the next page.
        QScrollBar* bar = m_view->findChild<QScrollArea*>("itemListScroll")->verticalScrollBar();
        // Waits for layout, since a scroll bar without a range cannot be moved to its end.
        QTRY_VERIFY(bar->maximum() > 0);
        bar->setValue(bar->maximum());
        QTRY_COMPARE(m_view->endRowText(), QString("No more items"));
        // The one request, at offset 10, comes back empty. That empty page ends the list with the
        // offset left at 10 and the end-row text set.
        QCOMPARE(restCalls(), 1);
        QCOMPARE(m_view->records().size(), 10);
        QCOMPARE(m_view->offset(), 10);
        QVERIFY(!m_view->hasMorePages());
    }

    void aFailedNextPageKeepsTheRecordsAndAsksAgain()
    {
        openView();
        QCOMPARE(m_view->records().size(), 10);
        const QStringList first = idsOf(m_view->records());
        // With the backend offline the next-page request fails. The view shows a snack bar but
        // keeps its ten records and still reports more pages.
        m_server->setOffline(true);
        m_view->loadMoreItems();
        QTRY_VERIFY(!m_view->isLoadingMore());
        QTRY_VERIFY(SnackBar::shown(m_view.get()));
        QVERIFY(SnackBar::shown(m_view.get())->text().startsWith("Failed to load more items: "));
        QCOMPARE(idsOf(m_view->records()), first);
        QVERIFY(m_view->hasMorePages());
        m_server->setOffline(false);
        m_server->clearCallLog();
        m_view->loadMoreItems();
        QTRY_VERIFY(m_view->records().size() > 10);
        QCOMPARE(idsOf(m_view->records()).mid(0, 10), first);
        bool askedTen = false;
        // The offset travels as text in the call's arguments. So the retry must be found asking
        // for "10" again, not skipping ahead.
        for (const auto& call : m_server->callLog())
            askedTen = askedTen || call.args.toObject().value("offset").toString() == "10";
        QVERIFY(askedTen);
    }

    void aShortListFillsItselfButAFailureWaitsForAScroll()
    {
        openView();
        QCOMPARE(m_view->records().size(), 10);
        m_server->setOffline(true);
        QSignalSpy settled(m_view.get(), &AllItemsView::listSettled);
        // Growing the view leaves room that ten cards cannot fill, so the view asks for the next
        // page by itself. While offline that request fails at once.
        m_view->resize(1000, 2400); // ten cards no longer fill the list: the next page is due
        QTRY_COMPARE(settled.size(), 1);
        QTest::qWait(300); // failures come at once while offline: a retry loop would have settled again by now
        QCOMPARE(settled.size(), 1); // asked once, not again and again
        QCOMPARE(m_view->records().size(), 10);
        m_server->setOffline(false);
        // Back online, one manual request starts a chain of pages. It stops once the list is over
        // 200 px taller than its view, matching the paging threshold, or runs out of pages.
        m_view->loadMoreItems();
        // A page that leaves the list short asks for the next one by itself, until the list fills its view.
        QTRY_VERIFY(m_view->records().size() >= 20);
        QScrollBar* bar = m_view->findChild<QScrollArea*>("itemListScroll")->verticalScrollBar();
        QTRY_VERIFY(!m_view->isLoadingMore() && (bar->maximum() > 200 || !m_view->hasMorePages()));
    }

    void itemsOfOneTimeStampPageThroughOnce_data()
    {
        // The test runs twice: once on the default newest-first list, and once through a search
        // for "bulk".
        QTest::addColumn<QString>("search");
        QTest::newRow("newest first") << QString();
        QTest::newRow("search") << QString("bulk");
    }

    void itemsOfOneTimeStampPageThroughOnce()
    {
        QFETCH(QString, search);
        // All 25 rows share one updated_at, so paging must order them by something other than the
        // stamp.
        const QString stamp = QDateTime(QDate(2030, 1, 1), QTime(8, 0), Qt::UTC).toString(Qt::ISODate);
        for (int i = 0; i < 25; ++i) {
            // Multiplying by 7 modulo 25 visits each number 0 to 24 once, since 7 and 25 share no
            // factor. For example i=1 gives 7 and i=4 gives 3, so rows go in scrambled. Ids are
            // zero-padded ("bulk07"), while search keys are not ("bulk7").
            const int n = (i * 7) % 25;
            addItem(QString("bulk%1").arg(n, 2, 10, QChar('0')), QString("bulk%1").arg(n), stamp);
        }
        openView();
        if (!search.isEmpty()) {
            m_view->findChild<QLineEdit*>("itemSearchInput")->setText(search);
            QTRY_VERIFY(!m_view->isLoading());
        }
        // Pages until nothing is left or 30 records are held. The guard stops after ten rounds if
        // paging never ends.
        for (int guard = 0; guard < 10 && m_view->hasMorePages() && m_view->records().size() < 30; ++guard) {
            m_view->loadMoreItems();
            QTRY_VERIFY(!m_view->isLoadingMore());
        }
        QStringList bulk;
        for (const QString& id : idsOf(m_view->records()))
            if (id.startsWith("bulk"))
                bulk << id;
        QCOMPARE(bulk.size(), 25);
        bulk.removeDuplicates();
        // Exactly 25 distinct bulk ids means paging over the shared stamp neither skipped nor
        // repeated a row.
        QCOMPARE(bulk.size(), 25);
        // With no search, the first 25 ids must each contain "bulk" once. That means the rows
        // carrying the 2030 stamp lead the list.
        if (search.isEmpty()) // the newest come first
            QCOMPARE(idsOf(m_view->records()).mid(0, 25).join(",").count("bulk"), 25);
    }

    // --- update ---

    void updateSendsTheFieldsAndReloads()
    {
        // Seeds MRP 10, buy 8, alert quantity "5" and stock 40. PMRP then comes out as the MRP
        // change times the stock.
        addItem("zupd", "zupd", {}, QJsonObject { { "ans", "Zupd" }, { "dpr", 10 }, { "sfx", 8 }, { "hal", "5" } }, 40);
        openView();
        openRecord("zupd");
        field("editMrp")->setText("12.5");
        field("editMinSell")->clear();
        // Alert quantity is typed with blanks around it, to check that it is trimmed before
        // sending.
        field("editAlertQty")->setText(" 7 ");
        field("editLocation")->setText("B2");
        m_server->clearCallLog();
        QTest::mouseClick(m_view->findChild<QPushButton*>("itemUpdateButton"), Qt::LeftButton);
        QTRY_VERIFY(!m_view->isSaving());

        QJsonObject args;
        // Keeps the arguments of the last update call. If no such call was made, args stays empty
        // and the size check fails.
        for (const auto& call : m_server->callLog())
            if (call.name == "update_item_and_apply_pmrp")
                args = call.args.toObject();
        QCOMPARE(args.size(), 14);
        QCOMPARE(args.value("p_old_item_id").toString(), QString("zupd"));
        QVERIFY(args.value("p_dpr").isDouble());
        // The MRP field is sent as p_dpr, as a number rather than text.
        QCOMPARE(args.value("p_dpr").toDouble(), 12.5);
        QCOMPARE(args.value("p_sfx").toDouble(), 8.0);
        QVERIFY(args.value("p_min_sell").isDouble());
        // A cleared minimum price is sent as the number 0, not as an empty value.
        QCOMPARE(args.value("p_min_sell").toDouble(), 0.0);
        QVERIFY(args.value("p_hal").isString());
        // Alert quantity goes as trimmed text, unlike the price fields.
        QCOMPARE(args.value("p_hal").toString(), QString("7"));
        QCOMPARE(args.value("p_locat").toString(), QString("B2"));
        QCOMPARE(args.value("p_ans").toString(), QString("Zupd"));

        QVERIFY(SnackBar::shown(m_view.get()));
        QCOMPARE(SnackBar::shown(m_view.get())->text(), QString("Item Updated Successfully\nPMRP: 100")); // 2.5 x 40
        QVERIFY(!m_view->isPanelOpen());
        QTRY_VERIFY(!m_view->isLoading());
        // After saving, the panel closes and the list reloads, and the updated record comes first.
        QCOMPARE(m_view->records().first().id, QString("zupd")); // newest now
        QCOMPARE(m_view->records().first().salePrice, std::optional<double>(12.5));
    }

    // The panel shows each figure as the record holds it: a price kept as "12.50" is not rewritten as 12.5.
    void thePanelShowsTheStoredTexts_data()
    {
        QTest::addColumn<QJsonValue>("held");
        QTest::addColumn<QString>("shown");
        QTest::newRow("text with two decimals") << QJsonValue("12.50") << "12.50";
        QTest::newRow("whole text with decimals") << QJsonValue("10.00") << "10.00";
        QTest::newRow("number") << QJsonValue(12.5) << "12.5";
        QTest::newRow("whole number") << QJsonValue(10) << "10";
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << "";
    }

    void thePanelShowsTheStoredTexts()
    {
        // Each row puts one value into dpr, sfx, hal and min_sell, or leaves all four out when it
        // is undefined.
        QFETCH(QJsonValue, held);
        QFETCH(QString, shown);
        QJsonObject data { { "ans", "Zfig" } };
        for (const char* key : { "dpr", "sfx", "hal", "min_sell" })
            if (!held.isUndefined())
                data.insert(key, held);
        // The stock is a number column of its own: only the item's data keeps texts.
        addItem("zfig", "zfig", {}, data, held.isString() ? 7 : held.isUndefined() ? QJsonValue() : held);
        openView();
        openRecord("zfig");
        for (const char* name : { "editMrp", "editByp", "editMinSell", "editAlertQty" })
            QVERIFY2(field(name)->text() == shown, name);
        // Text rows seed a numeric stock of 7, so the stock field shows "7" while the other fields
        // show the text. A missing value seeds a null stock, which shows empty.
        QCOMPARE(field("editStock")->text(), held.isString() ? QString("7") : shown);
    }

    void anUnchangedMrpShowsPmrpZeroAndTheSearchStays()
    {
        // MRP stays at 10, so PMRP is zero. The reload afterwards keeps the search "zsa" instead
        // of returning to the first page.
        addItem("zsame", "zsame", {}, QJsonObject { { "ans", "Zsame" }, { "dpr", 10 }, { "sfx", 8 } }, 3);
        openView();
        m_view->findChild<QLineEdit*>("itemSearchInput")->setText("zsa");
        QTRY_VERIFY(!m_view->isLoading());
        openRecord("zsame");
        m_view->updateItem();
        QTRY_VERIFY(!m_view->isSaving());
        QCOMPARE(SnackBar::shown(m_view.get())->text(), QString("Item Updated Successfully\nPMRP: 0"));
        QCOMPARE(m_view->searchText(), QString("zsa"));
        QCOMPARE(idsOf(m_view->records()), QStringList({ "zsame" }));
    }

    void checksStopTheUpdate_data()
    {
        QTest::addColumn<QString>("fieldName");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        // The stock field is read-only, so this row seeds a null stock instead of typing. Its text
        // column goes unused.
        QTest::newRow("no stock") << "editStock"
                                  << ""
                                  << "Name, MRP, Buy and Stock cannot be empty.";
        // A name of one blank counts as empty.
        QTest::newRow("no name") << "editBrandName"
                                 << " "
                                 << "Name, MRP, Buy and Stock cannot be empty.";
        // Text with two dots is not a number.
        QTest::newRow("MRP") << "editMrp"
                             << "1.2.3"
                             << "MRP must be a valid number.";
        QTest::newRow("MRP 0, as the add page") << "editMrp"
                                                << "0.00"
                                                << "MRP must be greater than 0.";
        QTest::newRow("buy") << "editByp"
                             << "x"
                             << "Buy price must be a valid number.";
        // A well-shaped but impossible date is refused with the format message.
        QTest::newRow("expiry") << "editExpireDate"
                                << "2026-02-30"
                                << "Expire Date must be in format yyyy-MM-dd";
    }

    void checksStopTheUpdate()
    {
        QFETCH(QString, fieldName);
        QFETCH(QString, text);
        QFETCH(QString, message);
        // Every other row seeds stock 4, so only the field under test can trip a check.
        addItem("zchk", "zchk", {}, QJsonObject { { "ans", "Zchk" }, { "dpr", 10 }, { "sfx", 8 } },
                fieldName == "editStock" ? QJsonValue() : QJsonValue(4));
        openView();
        openRecord("zchk");
        QVERIFY(field("editStock")->isReadOnly());
        if (fieldName != "editStock")
            field(fieldName)->setText(text);
        m_server->clearCallLog();
        m_view->updateItem();
        auto* dialog = m_view->findChild<MessageDialog*>();
        QVERIFY(dialog);
        QCOMPARE(dialog->title(), QString("Input Error"));
        QCOMPARE(dialog->message(), message);
        // A failed check shows a dialog titled "Input Error", sends no update call and leaves the
        // panel open.
        QCOMPARE(rpcCalls("update_item_and_apply_pmrp"), 0);
        QVERIFY(m_view->isPanelOpen());
    }

    void aFailedUpdateKeepsTheEdits()
    {
        openView();
        m_view->openEditPanel(0);
        field("editBrandName")->setText("Changed");
        // The update call fails with "price lock". The snack bar shows it after "Error: ", and the
        // panel keeps the typed name.
        m_server->injectError("update_item_and_apply_pmrp", "price lock");
        m_view->updateItem();
        QTRY_VERIFY(!m_view->isSaving());
        QVERIFY(SnackBar::shown(m_view.get())->text().startsWith("Error: "));
        QVERIFY(SnackBar::shown(m_view.get())->text().contains("price lock"));
        QVERIFY(m_view->isPanelOpen());
        QCOMPARE(field("editBrandName")->text(), QString("Changed"));
    }

    void aRecordWithoutIdCannotBeUpdated()
    {
        // An id of only blanks counts as no id. The item is still reachable by its search key
        // "zblank".
        addItem("   ", "zblank", {}, QJsonObject { { "ans", "Zblank" }, { "dpr", 10 }, { "sfx", 8 } }, 2);
        openView();
        m_view->findChild<QLineEdit*>("itemSearchInput")->setText("zbl");
        QTRY_VERIFY(!m_view->isLoading());
        QCOMPARE(m_view->records().size(), 1);
        m_view->openEditPanel(0);
        // The missing id shows up in the barcode area as soon as the panel opens.
        QCOMPARE(m_view->barcodeError().value_or(QString()), QString("Invalid item id"));
        QCOMPARE(m_view->findChild<QLabel*>("itemBarcodeError")->text(), QString("Invalid item id"));
        m_view->updateItem();
        QTRY_VERIFY(!m_view->isSaving());
        // Updating such a record reports the same text in a snack bar and makes no update call.
        QCOMPARE(SnackBar::shown(m_view.get())->text(), QString("Invalid item id"));
        QCOMPARE(rpcCalls("update_item_and_apply_pmrp"), 0);
    }

    void enterMovesAlongTheFields()
    {
        openView();
        m_view->activateWindow();
        // Keyboard focus only moves inside an active window. So the test waits for activation
        // before pressing Enter.
        QVERIFY(QTest::qWaitForWindowActive(m_view.get()));
        m_view->openEditPanel(0);
        const QStringList chain { "editBrandName", "editStrength",   "editMrp",     "editByp",
                                  "editForm",      "editSize",       "editStock",   "editUsePercent",
                                  "editAlertQty",  "editExpireDate", "editCompany", "editGeneric" };
        field(chain.first())->setFocus();
        // Enter moves focus from each field to the next one in the chain. Minimum price, which is
        // outside the chain, jumps on to the form field instead.
        for (int i = 0; i + 1 < chain.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QCOMPARE(QApplication::focusWidget(), field(chain.at(i + 1)));
        }
        field("editMinSell")->setFocus();
        QTest::keyClick(field("editMinSell"), Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), field("editForm"));
        field("editLocation")->setFocus();
        QTest::keyClick(field("editLocation"), Qt::Key_Return);
        // Enter in the location field only gives up focus. Where focus lands is not checked.
        QVERIFY(!field("editLocation")->hasFocus());

        // Enter in the last field starts the update.
        QSignalSpy settled(m_view.get(), &AllItemsView::updateSettled);
        field("editGeneric")->setFocus();
        // Enter in the generic-name field sends exactly one update, seen through updateSettled.
        QTest::keyClick(field("editGeneric"), Qt::Key_Return);
        QTRY_COMPARE(settled.size(), 1);
        QCOMPARE(rpcCalls("update_item_and_apply_pmrp"), 1);
    }

    // --- barcode ---

    void aMissingBarcodeIsAskedForOnce()
    {
        openView();
        m_view->findChild<QLineEdit*>("itemSearchInput")->setText("napasyrup");
        QTRY_VERIFY(!m_view->isLoading());
        QCOMPARE(m_view->records().size(), 1);
        // The demo "napasyrup" record has no barcode, so opening its panel asks the backend for
        // one.
        QVERIFY(m_view->records().first().barcode.isEmpty());
        m_server->clearCallLog();
        m_view->openEditPanel(0);
        QVERIFY(m_view->isBarcodeBusy());
        QTRY_VERIFY(!m_view->barcodeText().isEmpty());
        const QString code = m_view->barcodeText();
        QCOMPARE(m_view->records().first().barcode, code);
        // Page 2 of the barcode box shows a code, and page 1 shows the error, as the next test
        // checks.
        QCOMPARE(m_view->findChild<QStackedWidget*>("itemBarcodeBox")->currentIndex(), 2);
        m_view->closeEditPanel();
        // The code was written into the record itself, so reopening the panel finds it there and
        // sends no second request.
        m_view->openEditPanel(0);
        QVERIFY(!m_view->isBarcodeBusy());
        QCOMPARE(m_view->barcodeText(), code);
        QTest::qWait(50); // a request sent would have reached the in-process backend: none came
        QCOMPARE(rpcCalls("ensure_item_barcode"), 1);
    }

    void anEmptyBarcodeAnswerFails()
    {
        // Replaces the barcode handler with one that answers only blanks. A blank code counts as a
        // failure.
        m_server->registerRpc("ensure_item_barcode", [](localbackend::CallContext&, const QJsonObject&) {
            return QJsonValue(QJsonObject { { "barcode", "  " } });
        });
        openView();
        m_view->findChild<QLineEdit*>("itemSearchInput")->setText("napasyrup");
        QTRY_VERIFY(!m_view->isLoading());
        m_view->openEditPanel(0);
        QTRY_VERIFY(!m_view->isBarcodeBusy());
        QCOMPARE(m_view->barcodeError().value_or(QString()), QString("Failed to create barcode"));
        QCOMPARE(m_view->findChild<QStackedWidget*>("itemBarcodeBox")->currentIndex(), 1);
    }

    void aLateBarcodeLeavesAnotherCardsPanelAlone()
    {
        openView();
        m_view->findChild<QLineEdit*>("itemSearchInput")->setText("napa");
        QTRY_VERIFY(!m_view->isLoading());
        const QStringList ids = idsOf(m_view->records());
        const int syrup = int(ids.indexOf(QRegularExpression("^napasyrup.*")));
        const int tablet = int(ids.indexOf(QRegularExpression("^napa500.*")));
        QVERIFY(syrup >= 0 && tablet >= 0);
        // The syrup's barcode request takes 300 ms. The tablet's panel is opened before it
        // answers, and already shows a code with no wait.
        m_server->injectDelay("ensure_item_barcode", 300);
        QSignalSpy settled(m_view.get(), &AllItemsView::barcodeSettled);
        m_view->openEditPanel(syrup);
        m_view->openEditPanel(tablet);
        const QString tabletCode = m_view->barcodeText();
        QVERIFY(!tabletCode.isEmpty());
        // When the syrup's answer lands, the panel still belongs to the tablet and keeps its code.
        // The code is stored only on the syrup's record.
        QTRY_COMPARE(settled.size(), 1);
        QCOMPARE(m_view->selectedRecord()->id, ids.at(tablet));
        QCOMPARE(m_view->barcodeText(), tabletCode);
        QVERIFY(!m_view->records().at(syrup).barcode.isEmpty());
    }

    // --- cards ---

    void cardsReadAMonthExpiryAgainstTheClock()
    {
        // The clock must be set before openView, which hands it to the view as it is built.
        m_clock = std::make_unique<MockClock>(QDateTime(QDate(2024, 6, 15), QTime(10, 0)));
        // A month-only expiry of May 2024 counts as expired against 15 June 2024. A stock of 5
        // with an alert quantity of "5" already reads as low.
        addItem("zexp", "zexp", {}, QJsonObject { { "ans", "Zexp" }, { "cdt", "2024-05" }, { "hal", "5" } }, 5);
        openView();
        m_view->findChild<QLineEdit*>("itemSearchInput")->setText("zexp");
        QTRY_VERIFY(!m_view->isLoading());
        auto* card = m_view->findChild<ItemCard*>("itemListCard");
        QVERIFY(card);
        QVERIFY(card->isExpired());
        QVERIFY(card->findChild<QLabel*>("cardExpBadge"));
        QCOMPARE(card->findChild<QLabel*>("cardStock")->text(), QString("Low Stock"));
    }

private:
    void openView()
    {
        // Uses the test's mock clock if one was set, or the real clock otherwise.
        m_view
            = std::make_unique<AllItemsView>(m_client, m_clock ? static_cast<const Clock&>(*m_clock) : Clock::real());
        // A fixed 1000×800 size sets how many cards fit. The paging tests depend on that.
        m_view->resize(1000, 800);
        m_view->show();
        QTRY_VERIFY(!m_view->isLoading());
    }

    // findChild returns nullptr for an unknown name. Callers use the result directly.
    QLineEdit* field(const QString& name) const { return m_view->findChild<QLineEdit*>(name); }

    void openRecord(const QString& id)
    {
        // If the id is not on the current page, searches for it first.
        if (!idsOf(m_view->records()).contains(id)) {
            m_view->findChild<QLineEdit*>("itemSearchInput")->setText(id);
            QTRY_VERIFY(!m_view->isLoading());
        }
        const int at = int(idsOf(m_view->records()).indexOf(id));
        // A failed check marks the test failed but returns only from this helper.
        QVERIFY(at >= 0);
        m_view->openEditPanel(at);
        QVERIFY(m_view->isPanelOpen());
    }

    void addItem(const QString& id, const QString& isr, const QString& updatedAt = {}, QJsonObject data = {},
                 const QJsonValue& stock = 10)
    {
        // isr becomes the record's searchKey, which search matches against. ans defaults to the
        // id.
        data.insert("isr", isr);
        if (!data.contains("ans"))
            data.insert("ans", id);
        // An empty barcode by default means opening such a record's panel starts a barcode
        // request.
        if (!data.contains("barcode"))
            data.insert("barcode", "");
        // owner_uid ties the row to the demo shop. Stock goes into htl beside data, not inside it.
        QJsonObject row { { "owner_uid", m_shop.uid }, { "item_id", id }, { "htl", stock }, { "data", data } };
        // updated_at is written only when given. Otherwise the row has none of its own.
        if (!updatedAt.isEmpty())
            row.insert("updated_at", updatedAt);
        m_server->insertRow("all_client_data", row);
    }

    // Counts every REST call in the log, whatever table it read.
    int restCalls() const
    {
        int n = 0;
        for (const auto& call : m_server->callLog())
            n += call.kind == "rest" ? 1 : 0;
        return n;
    }

    // Counts REST calls that named the given table.
    int restCalls(const QString& table) const
    {
        int n = 0;
        for (const auto& call : m_server->callLog())
            n += (call.kind == "rest" && call.name == table) ? 1 : 0;
        return n;
    }

    // Counts RPC calls with the given name.
    int rpcCalls(const QString& name) const
    {
        int n = 0;
        for (const auto& call : m_server->callLog())
            n += (call.kind == "rpc" && call.name == name) ? 1 : 0;
        return n;
    }

    std::unique_ptr<ClientBackendFixture> m_fx;
    // Both pointers are filled in by startDemoShop in init.
    LocalBackend* m_server = nullptr;
    SupabaseClient* m_client = nullptr;
    // Supplies the uid that addItem writes as each row's owner.
    localbackend::DemoShop m_shop;
    // Stays empty unless a test fixes the time before calling openView.
    std::unique_ptr<MockClock> m_clock;
    std::unique_ptr<AllItemsView> m_view;
};

#include "test_main.h"
CORVANTA_TEST_MAIN(TstAllItemsView)
#include "tst_all_items_view.moc"
