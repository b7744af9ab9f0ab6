// The payment method dialog under the maximum-paid policy of the purchase, return and transfer pages; the memo's
// own policy is covered by the memo panel's tests.
#include "ui/common/dialog_frame.h"
#include "ui/common/wrap_label.h"
#include "views/widgets/payment_method_dialog.h"

#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {

// The list holds four methods: cash and bank, both named; card, with a key and no name; and one
// with an empty key. The empty-key method gets no field, which leaves three inputs.
const QList<QVariantMap> kMethods { { { "method_key", "cash" }, { "method_name", "Cash" } },
                                    { { "method_key", "bank" }, { "method_name", "Bank" } },
                                    { { "method_key", "card" } },
                                    { { "method_key", "" }, { "method_name", "No key" } } };

} // namespace

class TstPaymentMethodDialog : public QObject
{
    Q_OBJECT
private slots:
    void emptySplitStartsWithThePaidAmountAsCash()
    {
        // The paid amount is 500 and the maximum is 950. An empty split puts the whole 500 into
        // cash. The mismatch only shows a warning under maxPaid, so the dialog can still accept.
        PaymentMethodDialog d(kMethods, {}, 500, 950, PaymentMethodDialog::Policy::maxPaid());
        QCOMPARE(field(d, "cash")->text(), QString("500.0"));
        QCOMPARE(field(d, "bank")->text(), QString());
        QCOMPARE(d.findChildren<QLineEdit*>().size(), 3); // no field for a method without a key
        QCOMPARE(d.findChild<QLabel*>("dialogPaymentTotal")->text(), QString("500.000"));
        QCOMPARE(d.findChild<QLabel*>("dialogMaxPaid")->text(), QString("950.000"));
        QVERIFY(!d.findChild<QLabel*>("dialogError")->isHidden());
        QCOMPARE(d.findChild<QLabel*>("dialogError")->text(), QString("Payment total must match Paid Amount."));
        QVERIFY(d.canAccept());
        QCOMPARE(d.total(), 500.0);
        QCOMPARE(d.split(), (PaymentSplit { { "cash", 500 } }));
    }

    // The columns are: typed cash, typed bank, shown total, whether the warning shows, and the
    // bank text after any capping.
    void typedAmounts_data()
    {
        QTest::addColumn<QString>("cash");
        QTest::addColumn<QString>("bank");
        QTest::addColumn<QString>("total");
        QTest::addColumn<bool>("warned");
        QTest::addColumn<QString>("bankShown");
        QTest::newRow("exact match") << "500"
                                     << "450"
                                     << "950.000" << false << "450";
        QTest::newRow("below the maximum only warns") << "500"
                                                      << "400"
                                                      << "900.000" << true << "400";
        // Cash 300 leaves 950 − 300 = 650. The 2000 typed into bank is rewritten to 650.0, making
        // the total exactly 950, so no warning shows.
        QTest::newRow("a field is capped at the rest") << "300"
                                                       << "2000"
                                                       << "950.000" << false << "650.0";
        // Cash 950 leaves nothing to pay, so the 20 typed into bank becomes 0.
        QTest::newRow("nothing left to pay") << "950"
                                             << "20"
                                             << "950.000" << false << "0";
        // "abc" counts as 0, giving a total of 100, but it stays in the field as typed.
        QTest::newRow("not a number is 0") << "100"
                                           << "abc"
                                           << "100.000" << true << "abc";
    }
    void typedAmounts()
    {
        QFETCH(QString, cash);
        QFETCH(QString, bank);
        QFETCH(QString, total);
        QFETCH(bool, warned);
        QFETCH(QString, bankShown);
        PaymentMethodDialog d(kMethods, {}, 0, 950, PaymentMethodDialog::Policy::maxPaid());
        QCOMPARE(field(d, "cash")->text(), QString()); // nothing paid: cash at 0, shown empty
        // Cash is set before bank, so bank's cap is whatever remains after cash.
        field(d, "cash")->setText(cash);
        field(d, "bank")->setText(bank);
        QCOMPARE(field(d, "bank")->text(), bankShown);
        QCOMPARE(d.findChild<QLabel*>("dialogPaymentTotal")->text(), total);
        QCOMPARE(!d.findChild<QLabel*>("dialogError")->isHidden(), warned);
        // Every row accepts, because none of them ends above the 950 maximum.
        QVERIFY(d.canAccept());
    }

    void okIsRefusedAboveTheMaximum()
    {
        // A split confirmed earlier, before Adjust Amount lowered the maximum.
        PaymentMethodDialog d(kMethods, { { "cash", 600 }, { "bank", 400 } }, 1000, 950,
                              PaymentMethodDialog::Policy::maxPaid());
        QCOMPARE(field(d, "cash")->text(), QString("600.0"));
        QCOMPARE(d.total(), 1000.0);
        QVERIFY(!d.canAccept());
        d.show();
        // Clicking OK with a total above the maximum leaves the dialog open, and its result stays
        // Rejected.
        d.findChild<QPushButton*>("dialogOk")->click();
        QVERIFY(d.isVisible());
        QCOMPARE(d.result(), int(QDialog::Rejected));
        // 600 + 350.0004 = 950.0004. The stored split keeps 350, as checked at 309.
        field(d, "bank")->setText("350.0004");
        QVERIFY(d.canAccept()); // within the rounding
        d.findChild<QPushButton*>("dialogOk")->click();
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QCOMPARE(d.split(), (PaymentSplit { { "cash", 600 }, { "bank", 350 } }));
    }

    void moneyReceivedWarnsOnlyAboveTheMaximum()
    {
        // Part of the money received leaves a due: no warning. Above the maximum OK refuses, and says why.
        PaymentMethodDialog d(kMethods, { { "cash", 600 }, { "bank", 400 } }, 1000, 950,
                              PaymentMethodDialog::Policy::moneyReceived());
        auto* warning = d.findChild<QLabel*>("dialogError");
        QCOMPARE(warning->text(), QString("Payment total exceeds Max Paid Amount."));
        QVERIFY(!d.canAccept());
        QVERIFY(!warning->isHidden());
        field(d, "cash")->setText("500");
        QVERIFY(d.canAccept());
        QVERIFY(warning->isHidden());
        // With 500 + 400 = 900 paid against 950, the due is 50.00.
        QCOMPARE(d.findChild<QLabel*>("dialogDue")->text(), QString("50.00"));
    }

    /// Each method's whole name reads beside its field, or above it when it takes more than a line: never cut,
    /// never overlapping its field, never widening the dialog past the window it opens over.
    void everyNameReadsWholeBesideOrAboveItsField()
    {
        QWidget window;
        // The window is 420 wide. The dialog has to fit inside it with DialogFrame::kWindowMargin
        // on both sides.
        window.resize(420, 800);
        window.show();
        // The spaced name is six repeats joined by blanks. The unbroken name is 300 characters
        // with no blank, so it can only wrap inside a word.
        const QString spaced = QString("Mobile Banking Wallet Merchant Account Settlement ").repeated(6).trimmed();
        const QString unbroken = QString("MobileBankingWalletMerchantAccountSettlement").repeated(7).left(300);
        const QList<QVariantMap> methods { { { "method_key", "cash" }, { "method_name", "Cash" } },
                                           { { "method_key", "long_1" }, { "method_name", spaced } },
                                           { { "method_key", "long_2" }, { "method_name", unbroken } } };
        PaymentMethodDialog d(methods, {}, 0, 100, PaymentMethodDialog::Policy::memo(), &window);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QVERIFY(d.width() <= window.width() - 2 * DialogFrame::kWindowMargin);
        // As tall as the names' lines at its width.
        QTRY_VERIFY(d.height() >= d.layout()->totalHeightForWidth(d.width()));
        // Each child's rect is mapped into the dialog's coordinates so that names and fields can
        // be compared in one frame.
        const auto onDialog = [&d](QWidget* w) { return QRect(w->mapTo(&d, QPoint(0, 0)), w->size()); };
        for (const QVariantMap& m : methods) {
            const QString key = m.value("method_key").toString();
            auto* name = d.findChild<WrapLabel*>("methodAmountLabel_" + key);
            QLineEdit* input = field(d, key);
            QVERIFY(name && input);
            QCOMPARE(name->text(), m.value("method_name").toString());
            QVERIFY2(!name->isCut(), qPrintable(key));
            QVERIFY2(name->height() >= name->heightForWidth(name->width()), qPrintable(key));
            const QRect n = onDialog(name);
            const QRect f = onDialog(input);
            QVERIFY2(!n.intersects(f), qPrintable(key));
            QVERIFY2(d.rect().contains(n) && d.rect().contains(f), qPrintable(key));
            // Only the short cash name sits beside its field. The two long names are placed above
            // theirs.
            if (key == "cash")
                QVERIFY(n.right() < f.left() && f.top() <= n.bottom()); // beside
            else
                QVERIFY(f.top() > n.bottom()); // under it
        }
    }

private:
    // qFatal stops the run and names the missing key, so no test goes on to use a null field.
    static QLineEdit* field(PaymentMethodDialog& d, const QString& key)
    {
        auto* f = d.findChild<QLineEdit*>("methodInput_" + key);
        if (!f)
            qFatal("no field for %s", qPrintable(key));
        return f;
    }
};

#include "test_main.h"
CORVANTA_TEST_MAIN(TstPaymentMethodDialog)
#include "tst_payment_method_dialog.moc"
