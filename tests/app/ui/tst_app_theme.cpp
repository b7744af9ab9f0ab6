// A role named on a widget gives it the theme's look, before and after the widget is shown.
#include "ui/app_theme.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

namespace {

// The colour of the widget's pixel at `at`, as the user sees it.
QColor seen(QWidget* widget, const QPoint& at)
{
    return widget->grab(QRect(at, QSize(1, 1))).toImage().pixelColor(0, 0);
}

} // namespace

class TstAppTheme : public QObject
{
    Q_OBJECT
    std::unique_ptr<QWidget> m_window;
    QLabel* m_label = nullptr;
    QLineEdit* m_edit = nullptr;

private slots:
    void initTestCase() { AppTheme::apply(*qApp); }

    void init()
    {
        m_window = std::make_unique<QWidget>();
        auto* v = new QVBoxLayout(m_window.get());
        m_label = new QLabel(QStringLiteral("Total"));
        m_edit = new QLineEdit;
        v->addWidget(m_label);
        v->addWidget(m_edit);
        m_window->resize(300, 200);
    }
    void cleanup() { m_window.reset(); }

    void roleGivesItsLook_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QColor>("colour"); // invalid: the page's own text colour
        QTest::addColumn<int>("pixelSize"); // -1: the page's own size
        QTest::addColumn<int>("weight");
        const QColor page;
        const int normal = QFont::Normal;
        QTest::newRow("strong") << "strong" << page << -1 << int(QFont::Bold);
        QTest::newRow("semiStrong") << "semiStrong" << page << -1 << int(QFont::DemiBold);
        QTest::newRow("sectionTitle") << "sectionTitle" << page << 16 << int(QFont::Bold);
        QTest::newRow("pageHeading") << "pageHeading" << page << 18 << int(QFont::Bold);
        QTest::newRow("dialogHeading") << "dialogHeading" << page << 18 << int(QFont::DemiBold);
        QTest::newRow("secondaryText") << "secondaryText" << QColor(0x5f6b70) << -1 << normal;
        QTest::newRow("mutedText") << "mutedText" << AppTheme::mutedText() << -1 << normal;
        QTest::newRow("errorText") << "errorText" << QColor(0xc62828) << -1 << normal;
        QTest::newRow("strongErrorText") << "strongErrorText" << QColor(0xc62828) << -1 << int(QFont::Bold);
        QTest::newRow("gainText") << "gainText" << QColor(0x2e7d32) << -1 << normal;
        QTest::newRow("alertText") << "alertText" << QColor(0xff0000) << -1 << normal;
        QTest::newRow("fineText") << "fineText" << QColor(0x008000) << -1 << normal;
    }

    void roleGivesItsLook()
    {
        QFETCH(QString, role);
        QFETCH(QColor, colour);
        QFETCH(int, pixelSize);
        QFETCH(int, weight);
        const QColor pageText = AppTheme::titleText();
        const QFont pageFont = m_label->font();

        // Named before the widget is shown, and again on a shown widget that had no role; a page title's own
        // look gives way to its role.
        for (bool shownFirst : { false, true }) {
            for (const QString& name : { QString(), QStringLiteral("pageTitle") }) {
                if (!name.isEmpty() && pixelSize < 0)
                    continue; // a page title's size stays its own
                auto* label = new QLabel(QStringLiteral("Total"), m_window.get());
                label->setObjectName(name);
                if (shownFirst) {
                    m_window->show();
                    label->show();
                    label->ensurePolished();
                    QCOMPARE(label->palette().color(QPalette::WindowText), pageText);
                    QCOMPARE(label->font().pixelSize(), name.isEmpty() ? -1 : 20);
                }
                AppTheme::setRole(label, role.toLatin1().constData());
                m_window->show();
                label->show();
                label->ensurePolished();
                QCOMPARE(label->palette().color(QPalette::WindowText), colour.isValid() ? colour : pageText);
                QCOMPARE(label->font().weight(), weight);
                if (pixelSize > 0)
                    QCOMPARE(label->font().pixelSize(), pixelSize);
                else
                    QCOMPARE(label->font().pointSizeF(), pageFont.pointSizeF());
                // Taking the role away gives the page's look back.
                AppTheme::setRole(label, nullptr);
                QCOMPARE(label->palette().color(QPalette::WindowText), pageText);
                QCOMPARE(label->font().weight(), name.isEmpty() ? int(QFont::Normal) : int(QFont::DemiBold));
            }
        }
    }

    void dividerLineIsDrawnInItsGrey()
    {
        auto* line = new QFrame(m_window.get());
        line->setFrameShape(QFrame::HLine);
        m_window->layout()->addWidget(line);
        AppTheme::setRole(line, AppTheme::Role::divider);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QCOMPARE(seen(line, QPoint(line->width() / 2, line->height() / 2)), QColor(0xcfd8dc));
    }

    /// A refused input and a mismatched split show a red frame the user sees; clearing the mark takes it away.
    void inputMarksDrawARedFrame_data()
    {
        QTest::addColumn<int>("mark");
        QTest::addColumn<int>("thickness");
        QTest::newRow("field error") << 0 << 1;
        QTest::newRow("split mismatch") << 1 << 2;
    }

    void inputMarksDrawARedFrame()
    {
        QFETCH(int, mark);
        QFETCH(int, thickness);
        const auto setMark = [&](bool on) {
            if (mark == 0)
                AppTheme::setFieldError(m_edit, on);
            else
                AppTheme::setSplitMismatch(m_edit, on);
        };
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        const QPoint edge(0, m_edit->height() / 2);
        const QColor red(0xd32f2f);
        QVERIFY(seen(m_edit, edge) != red);
        setMark(true);
        QTRY_COMPARE(seen(m_edit, edge), red);
        QCOMPARE(seen(m_edit, edge + QPoint(thickness - 1, 0)), red);
        QVERIFY(seen(m_edit, edge + QPoint(thickness, 0)) != red);
        setMark(false);
        QTRY_VERIFY(seen(m_edit, edge) != red);
    }
};

QTEST_MAIN(TstAppTheme)
#include "tst_app_theme.moc"
