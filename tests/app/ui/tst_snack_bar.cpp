// Passing messages never hide or block what the user has to press next: they sit where no control is, and a click
// under one reaches what lies there.
#include "ui/common/snack_bar.h"
#include "ui/snack_message.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

using ShowMessage = std::function<QWidget*(QWidget* page)>;

// A page of `fields` inputs over a row of buttons at the bottom, like a dialog's or a form's last row.
std::unique_ptr<QWidget> formPage(const QSize& size, int fields)
{
    auto page = std::make_unique<QWidget>();
    auto* v = new QVBoxLayout(page.get());
    for (int i = 0; i < fields; ++i) {
        auto* field = new QLineEdit;
        field->setObjectName(QStringLiteral("field%1").arg(i));
        field->setMinimumHeight(40);
        v->addWidget(field);
    }
    v->addStretch();
    auto* row = new QHBoxLayout;
    for (const QString& name : { QStringLiteral("cancel"), QStringLiteral("save") }) {
        auto* button = new QPushButton(name);
        button->setObjectName(name);
        button->setMinimumHeight(44);
        row->addWidget(button);
    }
    v->addLayout(row);
    page->resize(size);
    return page;
}

QRect onPage(QWidget* w, QWidget* page)
{
    return QRect(w->mapTo(page, QPoint(0, 0)), w->size());
}

} // namespace

class TstSnackBar : public QObject
{
    Q_OBJECT
private slots:
    void coversNoControl_data()
    {
        QTest::addColumn<ShowMessage>("show");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("fields");
        const ShowMessage bar = [](QWidget* page) -> QWidget* {
            return SnackBar::show(page, QStringLiteral("Entry failed: Quantity exceeds stock"), SnackBar::Kind::Error);
        };
        const ShowMessage message
            = [](QWidget* page) -> QWidget* { return SnackMessage::show(page, QStringLiteral("Saved")); };
        // A dialog with one field over its buttons, a page with room in the middle, a narrow window.
        QTest::newRow("bar, small dialog") << bar << QSize(360, 220) << 1;
        QTest::newRow("bar, page") << bar << QSize(1000, 800) << 4;
        QTest::newRow("bar, narrow page") << bar << QSize(420, 800) << 6;
        QTest::newRow("message, small dialog") << message << QSize(360, 220) << 1;
        QTest::newRow("message, page") << message << QSize(1000, 800) << 4;
    }

    void coversNoControl()
    {
        QFETCH(ShowMessage, show);
        QFETCH(QSize, size);
        QFETCH(int, fields);
        std::unique_ptr<QWidget> page = formPage(size, fields);
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
        QWidget* snack = show(page.get());
        QVERIFY(snack && snack->isVisible());
        const QRect placed = onPage(snack, page.get());
        QVERIFY2(page->rect().contains(placed), "the message is cut off by the window");
        QList<QWidget*> pressable;
        for (QWidget* w : page->findChildren<QWidget*>())
            if (qobject_cast<QPushButton*>(w) || qobject_cast<QLineEdit*>(w))
                pressable << w;
        for (QWidget* w : pressable)
            QVERIFY2(!placed.intersects(onPage(w, page.get())), qPrintable(w->objectName() + " is covered"));

        // Made smaller, the window places it again.
        page->resize(size.width(), size.height() - 40);
        QTRY_VERIFY(page->rect().contains(onPage(snack, page.get())));
        for (QWidget* w : pressable)
            QVERIFY2(!onPage(snack, page.get()).intersects(onPage(w, page.get())),
                     qPrintable(w->objectName() + " is covered after a resize"));
    }

    /// On a dialog the message covers none of its texts or controls, however little room the dialog has: the dialog
    /// grows by a band for it and gives the room back when the message goes.
    void aDialogMakesRoomForTheMessage_data()
    {
        QTest::addColumn<bool>("fixedSize");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("short message") << false << QStringList { "Enter account name." };
        QTest::newRow("fixed size") << true << QStringList { "Please enter payment method name." };
        QTest::newRow("a longer message replaces a short one")
            << false
            << QStringList { "Enter valid Qty",
                             "Entry failed: the earlier record of this item is still being finished, try again "
                             "after it has been saved" };
    }

    void aDialogMakesRoomForTheMessage()
    {
        QFETCH(bool, fixedSize);
        QFETCH(QStringList, messages);
        QWidget window;
        window.resize(420, 800);
        window.show();
        auto* dialog = new QDialog(&window);
        auto* v = new QVBoxLayout(dialog);
        v->addWidget(new QLabel(QStringLiteral("Add Account")));
        v->addWidget(new QLabel(QStringLiteral("Account name")));
        v->addWidget(new QLineEdit);
        auto* row = new QHBoxLayout;
        row->addWidget(new QPushButton(QStringLiteral("Cancel")));
        row->addWidget(new QPushButton(QStringLiteral("Add")));
        v->addLayout(row);
        if (fixedSize)
            dialog->setFixedSize(dialog->sizeHint());
        dialog->open();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        const int before = dialog->height();
        SnackBar* bar = nullptr;
        for (const QString& text : messages)
            bar = SnackBar::show(dialog, text, SnackBar::Kind::Error, 300);
        QVERIFY(bar && bar->isVisible());
        QTRY_VERIFY(dialog->height() > before);
        const QRect placed = onPage(bar, dialog);
        QVERIFY2(dialog->rect().contains(placed), "the message is cut off by the dialog");
        for (QWidget* w : dialog->findChildren<QWidget*>()) {
            if (w == bar || !(qobject_cast<QLabel*>(w) || qobject_cast<QPushButton*>(w) || qobject_cast<QLineEdit*>(w)))
                continue;
            QVERIFY2(!placed.intersects(onPage(w, dialog)),
                     qPrintable(QStringLiteral("\"%1\" is covered").arg(w->property("text").toString())));
            // The dialog's own content keeps the room it had.
            QVERIFY2(w->height() >= w->minimumSizeHint().height(), "the dialog's content was squeezed");
        }
        QTRY_VERIFY(!bar->isVisible());
        QTRY_COMPARE(dialog->height(), before);
        if (fixedSize) {
            QCOMPARE(dialog->minimumHeight(), before);
            QCOMPARE(dialog->maximumHeight(), before);
        }
    }

    /// Where no room is free, the message lies over the bottom row, but what is under it still takes the click and
    /// the keys: a text typed there is kept.
    void clicksGoThrough_data()
    {
        QTest::addColumn<bool>("message");
        QTest::newRow("bar") << false;
        QTest::newRow("message") << true;
    }

    void clicksGoThrough()
    {
        QFETCH(bool, message);
        // Inputs from top to bottom: no free room anywhere.
        std::unique_ptr<QWidget> page = formPage(QSize(420, 300), 0);
        auto* v = static_cast<QVBoxLayout*>(page->layout());
        v->setSpacing(0);
        v->setContentsMargins(0, 0, 0, 0);
        auto* invoice = new QLineEdit;
        invoice->setObjectName(QStringLiteral("invoiceId"));
        invoice->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        v->insertWidget(0, invoice, 1);
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
        QWidget* snack = message ? static_cast<QWidget*>(SnackMessage::show(page.get(), QStringLiteral("Saved")))
                                 : SnackBar::show(page.get(), QStringLiteral("Saved"));
        QVERIFY(snack->isVisible());

        auto* save = page->findChild<QPushButton*>(QStringLiteral("save"));
        const QRect under = onPage(snack, page.get()).intersected(onPage(save, page.get()));
        QVERIFY2(!under.isEmpty(), "the message should lie over the bottom row here");
        QCOMPARE(page->childAt(under.center()), save);
        QSignalSpy pressed(save, &QPushButton::clicked);
        QTest::mouseClick(page->windowHandle(), Qt::LeftButton, {}, under.center());
        QTRY_COMPARE(pressed.size(), 1);

        const QPoint onInvoice = onPage(snack, page.get()).intersected(onPage(invoice, page.get())).center();
        QCOMPARE(page->childAt(onInvoice), invoice);
        QTest::mouseClick(page->windowHandle(), Qt::LeftButton, {}, onInvoice);
        QTRY_VERIFY(invoice->hasFocus());
        QTest::keyClicks(invoice, QStringLiteral("INV-42"));
        QCOMPARE(invoice->text(), QStringLiteral("INV-42"));
    }
};

QTEST_MAIN(TstSnackBar)
#include "tst_snack_bar.moc"
