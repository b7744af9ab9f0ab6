// The largest call the local backend takes, and what it makes others wait: a memo save and its totals of 1,000 lines
// (the most lines a call may carry, each of an item of its own), each beside a one-line call; a cash booking sent
// while each is being served, beside the same booking alone; and a call of 60,000 lines, refused, with a booking
// sent behind it. The server is its executable in a process of its own, as a shop runs it. Stops at the first call
// answered otherwise than expected.
//
//   bench_largest_call [--runs N]

#include "bench_support.h"

#include "local_backend/local_store.h"
#include "test_env.h"

#include <QCommandLineParser>
#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kLines = 1000;
constexpr int kRefusedLines = 60000;

QString itemOf(int i)
{
    return QStringLiteral("bench%1").arg(i, 4, 10, QLatin1Char('0'));
}

/// One call on a connection of its own: what it answered and how long from sending it to its answer.
struct Call
{
    QNetworkAccessManager net;
    QNetworkReply* reply = nullptr;
    QElapsedTimer sent;
    double ms = 0;
    int status = 0;
    QByteArray answer;

    void send(const QString& url, const QByteArray& anonKey, const QByteArray& token, const QString& procedure,
              const QByteArray& body)
    {
        QNetworkRequest request(QUrl(url + QStringLiteral("/rest/v1/rpc/") + procedure));
        request.setRawHeader("apikey", anonKey);
        request.setRawHeader("Authorization", "Bearer " + token);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
        sent.start();
        reply = net.post(request, body);
        QObject::connect(reply, &QNetworkReply::finished, reply, [this] {
            ms = sent.nsecsElapsed() / 1e6;
            status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            answer = reply->readAll();
        });
    }

    void wait()
    {
        if (reply->isFinished())
            return;
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
    }

    /// Stops the program when the call was not answered `expected`.
    void expect(int expected, const char* what) const
    {
        if (status == expected)
            return;
        std::fprintf(stderr, "%s: expected %d, answered %d %s\n", what, expected, status, answer.left(400).constData());
        std::exit(1);
    }
};

class Shop
{
public:
    Shop(QString url, QByteArray anonKey, QByteArray token)
        : m_url(std::move(url))
        , m_anonKey(std::move(anonKey))
        , m_token(std::move(token))
    {
    }

    /// One call alone, answered 200: its milliseconds.
    double alone(const QString& procedure, const QJsonObject& args)
    {
        Call call;
        call.send(m_url, m_anonKey, m_token, procedure, QJsonDocument(args).toJson(QJsonDocument::Compact));
        call.wait();
        call.expect(200, qPrintable(procedure));
        return call.ms;
    }

    /// `procedure` answered `status`, with a cash booking sent once its body is on its way (so the booking comes in
    /// behind it): the call's milliseconds and the booking's.
    std::pair<double, double> withBookingBehind(const QString& procedure, const QJsonObject& args, int status)
    {
        Call big;
        Call booking;
        big.send(m_url, m_anonKey, m_token, procedure, QJsonDocument(args).toJson(QJsonDocument::Compact));
        bool bookingSent = false;
        const auto sendBooking = [&] {
            if (bookingSent)
                return;
            bookingSent = true;
            booking.send(m_url, m_anonKey, m_token, QStringLiteral("increment_client_payment_method"),
                         QJsonDocument(cashBooking()).toJson(QJsonDocument::Compact));
        };
        // Sent a moment after the call's body is all on its way; the timer goes with this call.
        QTimer behind;
        behind.setSingleShot(true);
        QObject::connect(&behind, &QTimer::timeout, sendBooking);
        QObject::connect(big.reply, &QNetworkReply::uploadProgress, big.reply, [&](qint64 done, qint64 total) {
            if (total > 0 && done == total && !behind.isActive())
                behind.start(5);
        });
        big.wait();
        behind.stop();
        sendBooking();
        booking.wait();
        big.expect(status, qPrintable(procedure));
        booking.expect(200, "the cash booking behind it");
        return { big.ms, booking.ms };
    }

    static QJsonObject cashBooking()
    {
        return { { QStringLiteral("p_method_key"), QStringLiteral("cash") }, { QStringLiteral("p_amount"), 10 } };
    }

private:
    QString m_url;
    QByteArray m_anonKey;
    QByteArray m_token;
};

QString today()
{
    return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
}

/// A memo of `lines` lines, one unit of an item each (MRP 2, bought at 1), no discount, paid in full.
QJsonObject memoOf(const QString& memoId, int lines)
{
    QJsonArray items;
    for (int i = 0; i < lines; ++i)
        items.append(QJsonObject { { "item_id", itemOf(i) },
                                   { "history_id", memoId + QStringLiteral("-h%1").arg(i) },
                                   { "sell_date", today() },
                                   { "name", itemOf(i) },
                                   { "qty", 1 },
                                   { "bby", 1 },
                                   { "bmp", 2 },
                                   { "csp", 2 } });
    return { { "p_items", items },
             { "p_memo_id", memoId },
             { "p_sub_total", 2 * lines },
             { "p_disc", 0 },
             { "p_prev_due", 0 },
             { "p_payable", 2 * lines },
             { "p_paid", 2 * lines },
             { "p_due", 0 },
             { "p_date_time", QDateTime::currentDateTime().toString(QStringLiteral("dd-MM-yyyy hh:mm AP")) } };
}

/// The totals of `memoOf(…, lines)`.
QJsonObject totalsOf(int lines)
{
    QJsonArray items;
    for (int i = 0; i < lines; ++i)
        items.append(QJsonObject { { "item_id", itemOf(i) },
                                   { "name", itemOf(i) },
                                   { "qty", 1 },
                                   { "bby", 1 },
                                   { "bmp", 2 },
                                   { "csp", 2 },
                                   { "sell_date", today() },
                                   { "company_name", "" },
                                   { "tp", 2 },
                                   { "sfx", 1 } });
    return {
        { "p_items", items }, { "p_byp", lines }, { "p_mrp", 2 * lines }, { "p_csp", 2 * lines }, { "p_today", today() }
    };
}

} // namespace

int main(int argc, char** argv)
{
    bench::Application app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({ QStringLiteral("runs"), QStringLiteral("Runs of each figure (median printed)."),
                       QStringLiteral("N"), QStringLiteral("5") });
    parser.process(app);
    const int runs = std::max(1, parser.value(QStringLiteral("runs")).toInt());

    TestEnv env;
    const QString dataDir = env.path() + "/backend";
    // Each item stocked, and sold at the counter once for every memo that lists it (a run's memos alone and with a
    // booking behind it, and for the first item the one-line baseline's).
    const int sales = 3 * runs;
    bench::ServerProcess server;
    const localbackend::DemoShop shop
        = bench::serveShop(server, dataDir, [sales](localbackend::LocalStore& store, const QString& owner) {
              for (int i = 0; i < kLines; ++i) {
                  store.insertRow("all_client_data",
                                  { { "owner_uid", owner },
                                    { "item_id", itemOf(i) },
                                    { "htl", 100 },
                                    { "data", QJsonObject { { "ans", itemOf(i) }, { "dpr", 2 }, { "sfx", 1 } } } });
                  store.insertRow("open_sale_qty",
                                  { { "owner_uid", owner },
                                    { "item_id", itemOf(i) },
                                    { "qty", sales },
                                    { "up_min", 2 },
                                    { "up_max", 2 },
                                    { "sfx_min", 1 },
                                    { "sfx_max", 1 } });
              }
          });
    if (shop.uid.isEmpty())
        return 1;

    // The owner's own session, as the counter sends its calls.
    QByteArray token;
    {
        QNetworkAccessManager net;
        QNetworkRequest signIn(QUrl(server.url() + "/auth/v1/token?grant_type=password"));
        signIn.setRawHeader("apikey", server.anonKey().toLatin1());
        signIn.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
        QNetworkReply* reply
            = net.post(signIn,
                       QJsonDocument(QJsonObject { { "email", shop.email }, { "password", shop.password } })
                           .toJson(QJsonDocument::Compact));
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        token = QJsonDocument::fromJson(reply->readAll()).object().value("access_token").toString().toLatin1();
        reply->deleteLater();
        if (token.isEmpty()) {
            std::fprintf(stderr, "the sign-in was refused\n");
            return 1;
        }
    }
    Shop calls(server.url(), server.anonKey().toLatin1(), token);

    QList<double> bookingAlone;
    QList<double> oneLineSave;
    QList<double> oneLineTotals;
    QList<double> saveAlone;
    QList<double> totalsAlone;
    QList<double> saveWithBooking;
    QList<double> bookingBehindSave;
    QList<double> totalsWithBooking;
    QList<double> bookingBehindTotals;
    QList<double> refused;
    QList<double> bookingBehindRefused;
    for (int i = 0; i < 5 * runs; ++i)
        bookingAlone << calls.alone(QStringLiteral("increment_client_payment_method"), Shop::cashBooking());
    const QString save = QStringLiteral("save_sell_history_and_memo");
    const QString totals = QStringLiteral("apply_company_itemdaymonthlfst_amount_updates");
    for (int r = 0; r < runs; ++r) {
        std::fprintf(stderr, "run %d of %d\n", r + 1, runs);
        oneLineSave << calls.alone(save, memoOf(QStringLiteral("BENCH1-%1").arg(r), 1));
        oneLineTotals << calls.alone(totals, totalsOf(1));
        saveAlone << calls.alone(save, memoOf(QStringLiteral("BENCHA-%1").arg(r), kLines));
        totalsAlone << calls.alone(totals, totalsOf(kLines));
        const auto [s, b] = calls.withBookingBehind(save, memoOf(QStringLiteral("BENCHB-%1").arg(r), kLines), 200);
        saveWithBooking << s;
        bookingBehindSave << b;
        const auto [t, c] = calls.withBookingBehind(totals, totalsOf(kLines), 200);
        totalsWithBooking << t;
        bookingBehindTotals << c;
        const auto [x, y]
            = calls.withBookingBehind(save, memoOf(QStringLiteral("BENCHX-%1").arg(r), kRefusedLines), 400);
        refused << x;
        bookingBehindRefused << y;
    }

    using bench::median;
    using bench::worst;
    std::printf("largest call the local backend takes (%d lines), median of %d runs (worst in brackets)\n", kLines,
                runs);
    std::printf("  memo save of %d lines:              %8.1f ms (%.1f)   baseline, 1 line: %6.1f ms\n", kLines,
                median(saveAlone), worst(saveAlone), median(oneLineSave));
    std::printf("  totals of %d lines:                 %8.1f ms (%.1f)   baseline, 1 line: %6.1f ms\n", kLines,
                median(totalsAlone), worst(totalsAlone), median(oneLineTotals));
    std::printf("  cash booking behind the memo save:   %8.1f ms (%.1f)   baseline, alone:  %6.1f ms\n",
                median(bookingBehindSave), worst(bookingBehindSave), median(bookingAlone));
    std::printf("  cash booking behind the totals:      %8.1f ms (%.1f)   baseline, alone:  %6.1f ms\n",
                median(bookingBehindTotals), worst(bookingBehindTotals), median(bookingAlone));
    std::printf("  memo save of %d lines, refused:    %8.1f ms (%.1f)   baseline, 1 line: %6.1f ms\n", kRefusedLines,
                median(refused), worst(refused), median(oneLineSave));
    std::printf("  cash booking behind the refused one: %8.1f ms (%.1f)   baseline, alone:  %6.1f ms\n",
                median(bookingBehindRefused), worst(bookingBehindRefused), median(bookingAlone));
    return 0;
}
