/*
 * Implements the end-to-end fixture over ClientBackendFixture and the e2e helpers that drive the
 * counter's home view. A test builds the fixture and calls signIn for the demo-shop client. It
 * then reads payment methods and stock from the server, or through the payment-method page over
 * that client. With Stores::Counter the counter's local stores are closed when the fixture starts
 * and again when it ends.
 */
#include "end_to_end_fixture.h"

#include "common/sqlite_db.h"
#include "counter_test_services.h"
#include "db/all_item_db.h"
#include "db/final_memo_db.h"
#include "db/memo_db.h"
#include "platform/preferences.h"
#include "shared/operation_step_log.h"
#include "shop_rows.h"
#include "utils/local_session.h"
#include "views/counter/home_view.h"
#include "views/settings/payment_method_view.h"
#include "views/widgets/item_card.h"
#include "views/widgets/sale_dialog_panel.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

EndToEndFixture::EndToEndFixture(bool demoPastSales, Stores stores)
    : ClientBackendFixture(demoPastSales ? Start::LivedInDemoShop : Start::DemoShop)
    , m_stores(stores)
{
    // Closing at the start also clears stores that were left open before this fixture existed.
    if (m_stores == Stores::Counter)
        closeCounterStores();
}

EndToEndFixture::~EndToEndFixture()
{
    if (m_stores == Stores::Counter)
        closeCounterStores();
}

SupabaseClient* EndToEndFixture::signIn(const QString& userName)
{
    if (!started)
        return nullptr;
    // Each call seeds the shop and makes a new client that replaces m_client, which prefs() and
    // methodTotals() then use.
    m_client = signInDemoShop();
    if (!userName.isEmpty())
        prefs().setString("username", userName);
    return m_client;
}

Preferences& EndToEndFixture::prefs() const
{
    // Only valid after a successful signIn(); until then m_client is null.
    Q_ASSERT(m_client);
    return *m_client->preferences();
}

bool EndToEndFixture::saveOwnerSession() const
{
    return LocalSession::saveNow(prefs(), demoShop.uid, "key", "OWNER", demoShop.email, "session");
}

void EndToEndFixture::ensureBankMethod()
{
    shoprows::ensureBankMethod(*server, demoShop.uid);
}

double EndToEndFixture::methodAmount(const QString& key) const
{
    return shoprows::methodAmount(*server, demoShop.uid, key);
}

double EndToEndFixture::stockOf(const QString& itemId) const
{
    return shoprows::stockOf(*server, demoShop.uid, itemId);
}

QMap<QString, double> EndToEndFixture::methodTotals() const
{
    PaymentMethodView page(m_client, prefs());
    page.show();
    // QTRY_VERIFY returns from its function on failure, which only a void function allows, so it
    // runs in a lambda; after 10 seconds of loading the failure is recorded and the page's current
    // list is read anyway.
    [&] { QTRY_VERIFY_WITH_TIMEOUT(!page.isLoading(), 10000); }();
    QMap<QString, double> out;
    for (const QJsonObject& m : page.methods())
        out.insert(m.value("method_key").toString(), m.value("amount").toDouble());
    return out;
}

void EndToEndFixture::closeCounterStores()
{
    MemoDB::close();
    AllItemDB::close();
    FinalMemoDB::close();
    OperationStepLog::close();
}

namespace e2e {

bool startCounter(std::unique_ptr<EndToEndFixture>& fx, std::unique_ptr<CounterTestServices>& counter)
{
    fx = std::make_unique<EndToEndFixture>(false, EndToEndFixture::Stores::Counter);
    SupabaseClient* client = fx->signIn("owner");
    if (!client)
        return false;
    counter = std::make_unique<CounterTestServices>(client);
    // The counter's own store gets the user name as well as the client's store.
    counter->preferences().setString("username", "owner");
    return true;
}

namespace {

bool firstCardShows(HomeView& view, const QString& text)
{
    const auto cards = view.findChildren<ItemCard*>();
    // False while no card is shown or the first card is already on the memo.
    if (cards.isEmpty() || cards.first()->isOnMemo())
        return false;
    for (auto* label : cards.first()->findChildren<QLabel*>())
        if (label->text().contains(text))
            return true;
    return false;
}

} // namespace

bool shown(QWidget& window, int width)
{
    window.resize(width, 800);
    window.show();
    return QTest::qWaitForWindowExposed(&window);
}

void sell(HomeView& view, const QString& search, Qt::Key quantity)
{
    auto* box = view.findChild<QLineEdit*>("searchBox");
    box->clear();
    QTest::keyClicks(box, search);
    // The cards of the last search stay until the new answer is in.
    QTRY_VERIFY_WITH_TIMEOUT(firstCardShows(view, search), 5000);
    QTest::mouseClick(view.findChildren<ItemCard*>().first(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(view.saleDialog(), 5000);
    auto* qty = view.saleDialog()->findChild<QLineEdit*>("qtyInput");
    // One key with the keypad modifier, so only quantities typed as a single key can be sold.
    QTest::keyClick(qty, quantity, Qt::KeypadModifier);
    // Draft rows are counted first so that the wait below looks for exactly one more.
    const int before = MemoDB::database().scalar("SELECT COUNT(*) FROM memo_draft").toInt();
    QTest::mouseClick(view.saleDialog()->findChild<QPushButton*>("saleButton"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(MemoDB::database().scalar("SELECT COUNT(*) FROM memo_draft").toInt(), before + 1, 5000);
    QTRY_VERIFY(!view.saleDialog());
}

Screenshots::Screenshots(const char* variable, const QString& prefix, int settleMs)
    : m_variable(variable)
    , m_prefix(prefix)
    , m_settleMs(settleMs)
{
}

void Screenshots::save(QWidget& widget, const QString& stage) const
{
    // An unset or empty variable skips the shot and its settle wait.
    const QString folder = qEnvironmentVariable(m_variable);
    if (folder.isEmpty())
        return;
    if (m_settleMs > 0)
        QTest::qWait(m_settleMs);
    QVERIFY(widget.grab().save(folder + "/" + m_prefix + stage + ".png"));
}

void Screenshots::saveBothSizes(QWidget& window, const QString& stage) const
{
    window.resize(1000, 800);
    save(window, stage);
    // The narrow shot is taken at 420 wide, then the window returns to 1000 wide.
    window.resize(420, 800);
    save(window, stage + "-narrow");
    window.resize(1000, 800);
}

} // namespace e2e
