/*
 * Checks that the focus-widget key injector, once set on the keyboard service, types text into
 * whichever widget holds the focus as one key press per character. It also checks that sending
 * fails with an error when no window has the focus, that an injector already set is left in place,
 * and that a paired phone's barcode reaches the focused search box. Counter builds a window with a
 * focused line edit and a spy that sees every key press in the application. init clears the
 * injector and then installs this one, and cleanup clears it again.
 */
#include "platform/preferences.h"
#include "recording_key_injector.h"
#include "scanner_phone_client.h"
#include "services/mobile_scanner_service.h"
#include "services/windows_keyboard_service.h"
#include "test_env.h"
#include "ui/focus_widget_key_injector.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QtTest>

#include <qcorotask.h>

namespace {

// Sees every key press before any widget, as the sales page's key handler does.
class KeySpy : public QObject
{
public:
    QStringList pressed;
    // Only the text of each press is recorded; returning the base filter's answer lets every event
    // go on to its widget.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress)
            pressed << static_cast<QKeyEvent*>(event)->text();
        return QObject::eventFilter(watched, event);
    }
};

struct Counter
{
    QWidget window;
    QLineEdit* search = new QLineEdit(&window);
    KeySpy spy;

    Counter()
    {
        search->setObjectName("itemSearch");
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(search);
        window.show();
        window.activateWindow();
        search->setFocus();
        // Installed on the application so it sees presses sent to any widget; the destructor
        // removes it because the spy dies with Counter while the application lives on.
        qApp->installEventFilter(&spy);
    }
    ~Counter() { qApp->removeEventFilter(&spy); }
};

} // namespace

class TstFocusWidgetKeyInjector : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        // Clearing first lets installIfNeeded set this injector even when an earlier test left
        // another one in place.
        WindowsKeyboardService::instance().setInjector(nullptr);
        FocusWidgetKeyInjector::installIfNeeded();
    }
    void cleanup() { WindowsKeyboardService::instance().setInjector(nullptr); }

    void typesIntoTheFocusedWidget()
    {
        TestEnv env;
        Counter counter;
        QTRY_VERIFY(counter.search->hasFocus());
        QVERIFY(WindowsKeyboardService::instance().sendText(QString::fromUtf8("AB-12ü😀")));
        QCOMPARE(counter.search->text(), QString::fromUtf8("AB-12ü😀"));
        // One key per character: the surrogate pair is a single press.
        const QStringList expected = { "A", "B", "-", "1", "2", QString::fromUtf8("ü"), QString::fromUtf8("😀") };
        QCOMPARE(counter.spy.pressed, expected);
    }

    void failsWithoutAFocusedWindow()
    {
        TestEnv env;
        QString error;
        // With no Counter built, no window holds the focus, so sending a character fails and fills
        // in an error text.
        QVERIFY(!WindowsKeyboardService::instance().sendText("1", &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(WindowsKeyboardService::instance().sendText("")); // nothing to type is no failure
    }

    void doesNotReplaceAnInstalledInjector()
    {
        RecordingKeyInjector recorder;
        FocusWidgetKeyInjector::installIfNeeded();
        // The test expects the recorder to be the service's injector once constructed, so
        // installIfNeeded must leave it as it is.
        QCOMPARE(WindowsKeyboardService::instance().injector(), &recorder);
    }

    // A barcode sent by a paired phone lands in the counter's search box, through the key handler.
    void phoneBarcodeReachesTheFocusedSearchBox()
    {
        TestEnv env;
        qputenv("CORVANTA_SCANNER_ADDRESS", "127.0.0.1");
        Preferences prefs(env.path() + "/p.json");
        MobileScannerService bridge(prefs, 0);
        // waitFor blocks until the start task ends; an empty string is the answer expected when
        // the service started.
        QCOMPARE(QCoro::waitFor(bridge.start()), QString());
        Counter counter;
        QTRY_VERIFY(counter.search->hasFocus());

        ScannerPhoneClient phone;
        QVERIFY(phone.open(QUrl(bridge.pairingUrl())));
        phone.sendBarcode(" 8901234567890 ");
        QVERIFY(phone.waitForAnswers(1));
        // The spaces around the sent barcode are dropped: neither the field nor the joined key
        // texts contain them.
        QCOMPARE(counter.search->text(), QStringLiteral("8901234567890"));
        QCOMPARE(counter.spy.pressed.join(QString()), QStringLiteral("8901234567890"));
    }
};

#include "test_main.h"
CORVANTA_TEST_MAIN(TstFocusWidgetKeyInjector)
#include "tst_focus_widget_key_injector.moc"
