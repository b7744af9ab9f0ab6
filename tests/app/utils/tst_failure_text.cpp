/*
 * Checks that FailureText::of turns a captured exception into display text. A BackendError and a
 * std::exception each yield their own message. Any other thrown value yields a fallback, "Unknown
 * error" by default, or the text passed as the second argument. Each data row builds a real
 * exception_ptr through the helper, so both calls in the test see a genuinely thrown object.
 */
#include "backend/supabase_client.h"
#include "utils/failure_text.h"

#include <QtTest>

#include <stdexcept>

namespace {

// Throws inside try and returns std::current_exception() from catch(...), so the pointer holds a
// thrown object; any kind other than "backend" or "standard" throws an int, which is neither
// exception type.
std::exception_ptr failure(const QString& kind)
{
    try {
        if (kind == "backend")
            throw backend::BackendError(QStringLiteral("Invalid login credentials"), 400, "invalid_grant");
        if (kind == "standard")
            throw std::runtime_error("Sign-in answered no user");
        throw 7;
    } catch (...) {
        return std::current_exception();
    }
}

} // namespace

class TstFailureText : public QObject
{
    Q_OBJECT
private slots:
    void describes_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("lowerCaseUnknown");
        QTest::newRow("backend error") << "backend"
                                       << "Invalid login credentials"
                                       << "Invalid login credentials";
        QTest::newRow("standard exception") << "standard"
                                            << "Sign-in answered no user"
                                            << "Sign-in answered no user";
        QTest::newRow("anything else") << "other"
                                       << "Unknown error"
                                       << "unknown error";
    }
    void describes()
    {
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QFETCH(QString, lowerCaseUnknown);
        QCOMPARE(FailureText::of(failure(kind)), text);
        // The second call passes a lowercase fallback; only the "anything else" row shows it,
        // since the other rows take their text from the exception.
        QCOMPARE(FailureText::of(failure(kind), QStringLiteral("unknown error")), lowerCaseUnknown);
    }
};

QTEST_MAIN(TstFailureText)
#include "tst_failure_text.moc"
