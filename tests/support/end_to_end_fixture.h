#pragma once

// Shared set-up of the end-to-end tests: the in-process local backend with its demo shop and the program's client
// signed in (a ClientBackendFixture), the shop's payment methods as the server and the payment-method page see them,
// windows shown at a size, screenshots kept where a run asks for them, and a sale at the counter.

#include "client_backend_fixture.h"

#include <QMap>
#include <QString>

#include <memory>

class CounterTestServices;
class HomeView;
class QWidget;

class EndToEndFixture : public ClientBackendFixture
{
public:
    enum class Stores { Kept, Counter };
    /// `demoPastSales`: the lived-in demo shop, with its two months of past sales (and its "Bank" method).
    /// `Stores::Counter`: the local stores the counter writes are closed as the fixture starts and ends, so that
    /// each test opens them anew in its own folders.
    explicit EndToEndFixture(bool demoPastSales = false, Stores stores = Stores::Kept);
    ~EndToEndFixture();
    EndToEndFixture(const EndToEndFixture&) = delete;
    EndToEndFixture& operator=(const EndToEndFixture&) = delete;

    /// The program's client signed in to the demo shop, its store fresh (the counter's user name then set in it when
    /// given); nullptr when the server did not start.
    SupabaseClient* signIn(const QString& userName = QString());
    /// The owner's session kept on this computer, as after signing in on the start screen.
    bool saveOwnerSession() const;
    /// The signed-in client's store, where `saveOwnerSession` keeps the session, for the pages the test builds.
    /// Only after signIn().
    Preferences& prefs() const;
    /// The shop's "Bank" payment method, added at 0 unless the shop has it.
    void ensureBankMethod();
    /// A payment method's amount on the server; 0 when the shop has no such method.
    double methodAmount(const QString& key) const;
    /// An item's stock on the server.
    double stockOf(const QString& itemId) const;

    /// The payment-method page's amount of each method, as the page lists them over the signed-in client.
    QMap<QString, double> methodTotals() const;

private:
    /// The local stores the counter writes, closed so that the next test opens them anew.
    static void closeCounterStores();

    Stores m_stores;
    SupabaseClient* m_client = nullptr;
};

namespace e2e {

/// A fresh fixture whose counter stores are closed, signed in with the counter's user name "owner", and the
/// counter's services over its client; false when the server did not start or the sign-in failed.
bool startCounter(std::unique_ptr<EndToEndFixture>& fx, std::unique_ptr<CounterTestServices>& counter);

/// Resizes `window` to `width` x 800 and shows it; false when it was not exposed.
bool shown(QWidget& window, int width = 1000);

/// Sells `search`'s first item at the counter, its quantity typed as one key on the keypad, and waits until the
/// line is on the memo.
void sell(HomeView& view, const QString& search, Qt::Key quantity);

/// The screenshots of one end-to-end test, kept as "<folder>/<prefix><stage>.png" when the environment variable
/// names a folder; with `settleMs`, after that much of the event loop (rows built by the last change are drawn on
/// its next passes).
class Screenshots
{
public:
    Screenshots(const char* variable, const QString& prefix, int settleMs = 0);

    void save(QWidget& widget, const QString& stage) const;
    /// Both sizes of a page: 1000 x 800 and the narrowest it allows (420 x 800, "<stage>-narrow"), ending at the
    /// first.
    void saveBothSizes(QWidget& window, const QString& stage) const;

private:
    const char* m_variable;
    QString m_prefix;
    int m_settleMs;
};

} // namespace e2e
