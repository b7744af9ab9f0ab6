#include "platform/preferences.h"
#include "scanner_phone_client.h"
#include "services/mobile_scanner_service.h"
#include "test_env.h"
#include "views/settings/mobile_scanner_settings_view.h"
#include "views/widgets/qr_code_label.h"

#include <QLabel>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <qcorotask.h>

namespace {

QString badgeText(QWidget& view)
{
    return view.findChild<QLabel*>("scannerStatusText")->text();
}

QString badgeColor(QWidget& view)
{
    // The colour comes from the badge's statusColor dynamic property and is compared as a string.
    return view.findChild<QWidget*>("scannerStatusBadge")->property("statusColor").toString();
}

QString description(QWidget& view)
{
    return view.findChild<QLabel*>("scannerCardDescription")->text();
}

// What a phone's camera would read from the page: the grabbed QR widget decoded by zbar.
QString decodeQr(QWidget* qr, const QString& folder)
{
    const QString png = folder + "/qr.png";
    // Each failure returns a marker text that cannot equal a pairing URL, so the later comparison
    // fails and shows a readable value.
    if (!qr->grab().save(png))
        return "<not saved>";
    QProcess zbar;
    // --raw prints only the decoded data and -q suppresses the summary, so the trimmed output is
    // the URL alone.
    zbar.start("zbarimg", { "--raw", "-q", png });
    // Gives the tool up to 20 s before giving up.
    if (!zbar.waitForFinished(20000))
        return "<zbarimg hung>";
    return QString::fromUtf8(zbar.readAllStandardOutput()).trimmed();
}

} // namespace

class TstMobileScannerSettingsView : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { qputenv("CORVANTA_SCANNER_ADDRESS", "127.0.0.1"); }

    void stoppedBridgeShowsStartingWithoutQr()
    {
        TestEnv env;
        Preferences prefs(env.path() + "/p.json");
        // The service is never started, so the page shows the starting state with no QR and no
        // address.
        MobileScannerService service(prefs, 0);
        MobileScannerSettingsView view(service);
        QCOMPARE(badgeText(view), QStringLiteral("Starting..."));
        QCOMPARE(badgeColor(view), QStringLiteral("#9e9e9e"));
        QCOMPARE(description(view),
                 QStringLiteral("Scan this QR code with Corvanta Scanner to connect this mobile with this PC."));
        QVERIFY(!view.findChild<QWidget*>("scannerQrCode"));
        QVERIFY(!view.findChild<QWidget*>("scannerAddress"));
        QVERIFY(view.findChild<QLabel*>("scannerHintText")->text().startsWith("The mobile scanner will send"));
        QCOMPARE(view.findChild<QLabel*>("scannerHeading")->text(), QStringLiteral("Mobile Scanner"));
    }

    void runningBridgeShowsReadyAndAQrOfThePairingUrl()
    {
        if (QStandardPaths::findExecutable("zbarimg").isEmpty())
            QFAIL("zbarimg (zbar-tools) is needed to read the QR code back");
        TestEnv env;
        Preferences prefs(env.path() + "/p.json");
        MobileScannerService service(prefs, 0);
        // start yields an empty string on success, so any error text fails this comparison.
        QCOMPARE(QCoro::waitFor(service.start()), QString());

        MobileScannerSettingsView view(service);
        // The page is resized and shown so the QR label is laid out at its fixed 230x230 size
        // before it is grabbed.
        view.resize(900, 900);
        view.show();
        QCOMPARE(badgeText(view), QStringLiteral("Ready"));
        QCOMPARE(badgeColor(view), QStringLiteral("#2196f3"));
        // With port 0 the system picks the port, so the expected address is built from
        // service.port().
        QCOMPARE(view.findChild<QLabel*>("scannerAddress")->text(), QStringLiteral("127.0.0.1:%1").arg(service.port()));
        QVERIFY(view.findChild<QLabel*>("scannerNetworkHint"));
        auto* qr = view.findChild<QrCodeLabel*>("scannerQrCode");
        QVERIFY(qr);
        QCOMPARE(qr->size(), QSize(230, 230));
        QVERIFY(service.pairingUrl().startsWith("ws://127.0.0.1:"));
        QCOMPARE(decodeQr(qr, env.path()), service.pairingUrl());
    }

    void connectedPhoneShowsConnected()
    {
        TestEnv env;
        Preferences prefs(env.path() + "/p.json");
        MobileScannerService service(prefs, 0);
        QCOMPARE(QCoro::waitFor(service.start()), QString());
        ScannerPhoneClient phone;
        QVERIFY(phone.open(QUrl(service.pairingUrl())));
        // The test waits until the service sees the phone before it builds the page, because the
        // page reads the state when it is built.
        QTRY_VERIFY(service.isMobileConnected());

        MobileScannerSettingsView view(service);
        QCOMPARE(badgeText(view), QStringLiteral("Connected"));
        QCOMPARE(badgeColor(view), QStringLiteral("#4caf50"));
        QCOMPARE(description(view), QStringLiteral("Mobile scanner is connected with this PC."));
        QVERIFY(view.findChild<QWidget*>("scannerQrCode"));
    }

    // The page reads the state when built and once after its first frame, and then no more.
    void rereadsOnceAfterTheFirstFrame()
    {
        TestEnv env;
        Preferences prefs(env.path() + "/p.json");
        MobileScannerService service(prefs, 0);
        MobileScannerSettingsView view(service);
        QCOMPARE(badgeText(view), QStringLiteral("Starting..."));

        QCOMPARE(QCoro::waitFor(service.start()), QString());
        view.show();
        QTRY_COMPARE(badgeText(view), QStringLiteral("Ready"));
        QVERIFY(view.findChild<QWidget*>("scannerQrCode"));

        // After stop the page still reads Ready, because it no longer rereads the state.
        service.stop();
        QTest::qWait(50);
        QCOMPARE(badgeText(view), QStringLiteral("Ready"));

        QVERIFY(service.pairingUrl().isEmpty());
        // A page built after stop reads the stopped state again.
        MobileScannerSettingsView fresh(service);
        QCOMPARE(badgeText(fresh), QStringLiteral("Starting..."));
        QVERIFY(!fresh.findChild<QWidget*>("scannerQrCode"));
    }

    void qrRenderingFitsTheBox()
    {
        // render draws into a square of the given side, so a side of 230 yields a 230x230 image.
        const QImage image = QrCodeLabel::render("ws://192.168.100.200:45678/?token=" + QString(32, 'A'), 230);
        QCOMPARE(image.size(), QSize(230, 230));
        QCOMPARE(image.pixelColor(0, 0), QColor(Qt::white)); // quiet zone
        // 5000 characters are more than one QR code holds, so render returns a null image.
        QVERIFY(QrCodeLabel::render(QString(5000, 'x'), 230).isNull());
    }
};

#include "test_main.h"
CORVANTA_TEST_MAIN(TstMobileScannerSettingsView)
#include "tst_mobile_scanner_settings_view.moc"
