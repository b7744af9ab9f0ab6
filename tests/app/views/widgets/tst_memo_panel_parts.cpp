// The memo panel's parts over an open memo, and the panel opened again on an empty memo.
#include "counter/open_memo.h"
#include "counter_test_services.h"
#include "db/memo_db.h"
#include "demo_shop_session.h"
#include "platform/preferences.h"
#include "test_env.h"
#include "views/widgets/memo_blank_panel.h"
#include "views/widgets/memo_line_list.h"
#include "views/widgets/memo_price_section.h"
#include "views/widgets/memo_shop_text.h"
#include "views/widgets/mobile_tooltip_bubble.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {
// Each money field is derived from qty and up. For qty 2 and up 10 this gives tp 20, bby 10, bmp
// 20, csp 20 and sfx 5. history_id and item_id both take the id.
MemoLine row(const QString& id, const QString& name, double qty, double up)
{
    return MemoLine::fromRow({
        { "history_id", id },
        { "item_id", id },
        { "name", name },
        { "qty", qty },
        { "up", up },
        { "sfx", up / 2 },
        { "tp", qty * up },
        { "bby", qty * up / 2 },
        { "bmp", qty * up },
        { "csp", qty * up },
    });
}
} // namespace

class TstMemoPanelParts : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        // The database is closed before a new TestEnv is made, so no connection from an earlier
        // test carries into this one.
        MemoDB::close();
        m_env = std::make_unique<TestEnv>();
        m_counter = std::make_unique<CounterTestServices>();
    }
    void cleanup()
    {
        // Teardown runs in reverse: the database is closed first, then the services, then the
        // environment they were created after.
        MemoDB::close();
        m_counter.reset();
        m_env.reset();
    }

    // The section is redrawn only through OpenMemo::changed, so the connect has to come before
    // setLines. The sub total 25.00 is 2 × 10 + 1 × 5. The BYP figure 12.50 is the sum of row()'s
    // bby values, 10 + 2.5.
    void priceSectionShowsAndEditsTheMemo()
    {
        QWidget host;
        OpenMemo memo(nullptr, m_counter->preferences());
        auto* section = new MemoPriceSection(memo, &host, nullptr, &host);
        connect(&memo, &OpenMemo::changed, section, &MemoPriceSection::showMemo);
        host.resize(320, 300);
        host.show();
        memo.setLines({ row("a", "Napa", 2, 10), row("b", "Ace", 1, 5) });
        auto* paid = host.findChild<QLineEdit*>("paidInput");
        QCOMPARE(host.findChild<QLabel*>("subTotalValue")->text(), QString("25.00"));
        QCOMPARE(paid->text(), QString("25.0"));
        QCOMPARE(host.findChild<QLabel*>("profitLabel")->text(), QString("BYP / Profit: 12.50 / 12.50"));

        // Typed input reaches the memo; the memo's answer comes back into the input.
        paid->selectAll();
        // Typing 99, which is above the 25.00 sub total, is not taken. The memo keeps 25.0, and
        // the input is set back to what the memo holds.
        QTest::keyClicks(paid, "99");
        QCOMPARE(memo.paidText(), QString("25.0"));
        QCOMPARE(paid->text(), QString("25.0"));
        paid->selectAll();
        // 20 is taken, which leaves a due of 25 − 20 = 5.00.
        QTest::keyClicks(paid, "20");
        QCOMPARE(memo.paidAmount(), 20.0);
        QCOMPARE(host.findChild<QLabel*>("dueValue")->text(), QString("5.00"));

        // The spy is attached before typing so that the notice raised by the discount is caught.
        QSignalSpy notices(section, &MemoPriceSection::notice);
        auto* discount = host.findChild<QLineEdit*>("discountInput");
        discount->selectAll();
        // The keys arrive one at a time. "3" gives a discount of 3. "30" is above the 25.00 sub
        // total, so exactly one notice is sent and the field falls back to 3. The payable becomes
        // 25 − 3 = 22.00.
        QTest::keyClicks(discount, "30");
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.first().first().toString(), QString("Discount cannot be more than the sub total (25.00)."));
        QCOMPARE(discount->text(), QString("3"));
        QCOMPARE(memo.discountAmount(), 3.0);
        QCOMPARE(host.findChild<QLabel*>("payableValue")->text(), QString("22.00"));

        // setText, without any key events, is enough to reach the memo's customer name.
        host.findChild<QLineEdit*>("customerNameInput")->setText("Rahim");
        QCOMPARE(memo.customerName(), QString("Rahim"));
        // clearForSave empties the customer name and resets paid and discount to "0", and the
        // section shows all three.
        memo.clearForSave();
        QCOMPARE(host.findChild<QLineEdit*>("customerNameInput")->text(), QString());
        QCOMPARE(paid->text(), QString("0"));
        QCOMPARE(discount->text(), QString("0"));
    }

    // The list is only built on rebuild(), so rebuild is called again after each setLines.
    void lineListAndShopTextsFollowTheMemo()
    {
        OpenMemo memo(nullptr, m_counter->preferences());
        memo.setUserName("owner");
        // The user name and counter show up in the memo id at 145: "owner" with counter 4 comes
        // out as OWNER-00005.
        memo.setCounter(4);
        MemoLineList lines(memo);
        MemoShopText shop(MemoShopText::ShopInfo, memo);
        lines.resize(320, 400);
        lines.show();
        shop.show();
        lines.rebuild();
        // Rebuilding an empty memo shows the noMemoItems label in place of any lines.
        QVERIFY(lines.findChild<QLabel*>("noMemoItems")->isVisible());
        memo.setLines({ row("a", "Napa", 2, 10), row("b", "Ace", 1, 5) });
        lines.rebuild();
        QCOMPARE(lines.findChildren<QFrame*>("memoLine").size(), 2);
        QVERIFY(!lines.findChild<QLabel*>("noMemoItems")->isVisible());

        // A tapped line opens its editor; a quantity of 0 is refused with the reason.
        QSignalSpy refused(&lines, &MemoLineList::refused);
        QSignalSpy update(&lines, &MemoLineList::updateRequested);
        // The first row is clicked before each attempt so that its editor is open for that
        // attempt.
        QTest::mouseClick(lines.findChildren<QWidget*>("memoLineRow").at(0), Qt::LeftButton);
        auto* qty = lines.findChild<QLineEdit*>("lineQtyInput");
        QVERIFY(qty);
        qty->setText("0");
        QTest::mouseClick(lines.findChild<QPushButton*>("lineUpdateButton"), Qt::LeftButton);
        QCOMPARE(refused.size(), 1);
        QCOMPARE(refused.last().at(0).toString(), QString("Enter a quantity above 0."));
        QVERIFY(update.isEmpty());
        // A quantity typed above 0 that the memo's three decimals round to 0 is refused as such.
        QTest::mouseClick(lines.findChildren<QWidget*>("memoLineRow").at(0), Qt::LeftButton);
        lines.findChild<QLineEdit*>("lineQtyInput")->setText("0.0001");
        QTest::mouseClick(lines.findChild<QPushButton*>("lineUpdateButton"), Qt::LeftButton);
        QCOMPARE(refused.size(), 2);
        QCOMPARE(refused.last().at(0).toString(), QString("Qty rounds to 0 at 3 decimals."));
        QVERIFY(update.isEmpty());
        QTest::mouseClick(lines.findChildren<QWidget*>("memoLineRow").at(0), Qt::LeftButton);
        lines.findChild<QLineEdit*>("lineQtyInput")->setText("3");
        // A quantity of 3 is accepted. updateRequested carries the line, the new quantity 3 and
        // the new total 3 × 10 = 30.
        QTest::mouseClick(lines.findChild<QPushButton*>("lineUpdateButton"), Qt::LeftButton);
        QCOMPARE(update.size(), 1);
        QCOMPARE(update.first().at(0).value<MemoLine>(), memo.lines().at(0));
        QCOMPARE(update.first().at(1).toDouble(), 3.0);
        QCOMPARE(update.first().at(2).toDouble(), 30.0);

        // Clicking the toggle label unfolds the shop section, which makes the memo id visible.
        QTest::mouseClick(shop.findChild<QLabel*>("shopInfoToggle"), Qt::LeftButton);
        QVERIFY(shop.isUnfolded());
        QCOMPARE(shop.findChild<QLabel*>("memoIdLabel")->text(), QString("Cash Memo ID: OWNER-00005"));
        // The new shop text is not shown until refresh() is called.
        memo.setShopTexts(QString("My Shop"), std::nullopt);
        shop.refresh();
        QCOMPARE(shop.findChild<QLabel*>("shopInfoText")->text(), QString("My Shop"));
        QSignalSpy edit(&shop, &MemoShopText::editRequested);
        // Clicking the shown text emits editRequested once.
        QTest::mouseClick(shop.findChild<QLabel*>("shopInfoText"), Qt::LeftButton);
        QCOMPARE(edit.size(), 1);
    }

    /// Control characters in a name or a shop text are shown as the receipt prints them: left out, a line break
    /// inside a name or line turned into a blank, the shop text's own lines kept.
    void controlCharactersShowAsPrinted()
    {
        OpenMemo memo(nullptr, m_counter->preferences());
        memo.setUserName("owner");
        // The name holds an escape character inside a word, a tab, a zero-width space and a
        // newline. The expected tooltip has the escape and zero-width space dropped, and the tab
        // and newline turned into single blanks.
        memo.setLines({ row("a", QString::fromUtf8("Na\x1bpa\tExtra\u200b\nSyrup"), 1, 10) });
        // In the shop text, \r\n stays as a single line break and the other control characters are
        // dropped. In the condition, \x7f is dropped and the form feed becomes a blank.
        memo.setShopTexts(QString::fromUtf8("My\x07 Shop\r\nRoad\x1b 5\u202e"), QString("No\x7f return\x0cnow"));
        MemoLineList lines(memo);
        MemoShopText shop(MemoShopText::ShopInfo, memo);
        MemoShopText condition(MemoShopText::Condition, memo);
        lines.resize(320, 400);
        lines.show();
        lines.rebuild();
        shop.refresh();
        condition.refresh();
        QCOMPARE(lines.findChild<QWidget*>("lineName")->toolTip(), QString("Napa Extra Syrup"));
        QCOMPARE(shop.findChild<QLabel*>("shopInfoText")->text(), QString("My Shop\nRoad 5"));
        QCOMPARE(condition.findChild<QLabel*>("conditionText")->text(), QString("No return now"));
    }

    /// A customer looked up on an empty memo is not kept: a counter page opened again does not add their due.
    void reopenedEmptyMemoHasNoPreviousDue()
    {
        // The username preference is set before the session is created from the environment's
        // path.
        m_counter->preferences().setString("username", "owner");
        DemoShopSession session(m_env->path());
        QVERIFY2(session.isReady(), qPrintable(session.error()));
        m_counter->setClient(&session.client());
        // A due of 250.5 is seeded under the session shop's uid so that the mobile lookup finds
        // it.
        session.backend().insertRow("customer_due",
                                    { { "uid", session.shop().uid },
                                      { "customer", "person" },
                                      { "mobile", "01711000000" },
                                      { "name", "Rahim" },
                                      { "amount", 250.5 } });
        auto panel = std::make_unique<MemoBlankPanel>(m_counter->services());
        panel->show();
        // Typing the mobile number starts the lookup. It answers asynchronously, so the test waits
        // up to 8 s for "Found".
        QTest::keyClicks(panel->findChild<QLineEdit*>("customerMobileInput"), "01711000000");
        QTRY_COMPARE_WITH_TIMEOUT(panel->customerStatus(), QString("Found"), 8000);
        QCOMPARE(panel->previousDue(), 250.5);
        // The first panel is destroyed here, so the second one can only pick up the customer if
        // something outside the panel kept it.
        panel.reset();

        panel = std::make_unique<MemoBlankPanel>(m_counter->services());
        panel->show();
        // More than one get_client_payment_methods call means the second panel has made its own
        // request before its values are read.
        QTRY_VERIFY_WITH_TIMEOUT(session.rpcCalls("get_client_payment_methods").size() > 1, 5000);
        QCOMPARE(panel->customerMobile(), QString());
        QCOMPARE(panel->previousDue(), 0.0);
        QCOMPARE(panel->payable(), 0.0);
        QCOMPARE(panel->findChild<QLabel*>("payableValue")->text(), QString("0.00"));
    }

private:
    // Both are recreated in init and released in cleanup, so every test starts with a new
    // environment.
    std::unique_ptr<TestEnv> m_env;
    std::unique_ptr<CounterTestServices> m_counter;
};

#include "test_main.h"
CORVANTA_TEST_MAIN(TstMemoPanelParts)
#include "tst_memo_panel_parts.moc"
