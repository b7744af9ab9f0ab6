/*
 * Checks how FailureText turns failures into text for the screen. The helper throws one kind of
 * exception and returns it as an exception_ptr, so the same failure can be described from the
 * pointer, with or without a fallback for unknown types, and from a caught std::exception. A
 * second test covers removing the "Exception: " prefix.
 */
#include "backend/failure_text.h"
#include "backend/supabase_client.h"
#include "printing/print_error.h"
#include "utils/screen_error.h"

#include <QtTest>

#include <stdexcept>

namespace {

// Throwing and catching yields an exception_ptr that holds the exact thrown type.
std::exception_ptr failure(const QString& kind)
{
    try {
        if (kind == "backend")
            throw backend::BackendError(QStringLiteral("Invalid login credentials"), 400, "invalid_grant");
        if (kind == "print")
            throw PrintError(QStringLiteral("Printer not found: Küchen-Drucker"));
        if (kind == "screen")
            throw ScreenError(QStringLiteral("No session"));
        if (kind == "standard")
            throw std::runtime_error("Sign-in answered no user");
        // An int is neither a std::exception nor one of the app's error types, so it tests the
        // fallback text.
        throw 7;
    } catch (...) {
        // Captured inside the catch block, where current_exception refers to the thrown object.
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
        // The fallback passed in replaces only the text for unknown types; known errors read the
        // same.
        QTest::addColumn<QString>("lowerCaseUnknown");
        QTest::newRow("backend error") << "backend"
                                       << "Invalid login credentials"
                                       << "Invalid login credentials";
        QTest::newRow("print error") << "print"
                                     << "Printer not found: Küchen-Drucker"
                                     << "Printer not found: Küchen-Drucker";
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
        // With a fallback given, only the "anything else" row changes, to "unknown error".
        QCOMPARE(FailureText::of(failure(kind), QStringLiteral("unknown error")), lowerCaseUnknown);
        // A catch block that holds the exception itself reads the same text.
        try {
            std::rethrow_exception(failure(kind));
        } catch (const std::exception& e) {
            // The int row lands in catch (...), where there is nothing to compare.
            QCOMPARE(FailureText::of(e), text);
        } catch (...) {
        }
    }

    // The cashier sees a screen's own error without the "Exception: " in front; other texts are untouched.
    void shownWithoutExceptionPrefix()
    {
        // The screen error loses its prefix; the backend error has none, so it is unchanged.
        QCOMPARE(FailureText::shown(failure("screen")), QString("No session"));
        QCOMPARE(FailureText::shown(failure("backend")), QString("Invalid login credentials"));
        // The prefix is removed even when other text comes before it.
        QCOMPARE(FailureText::withoutExceptionPrefix("Stock Error: Exception: short by 2"),
                 QString("Stock Error: short by 2"));
    }
};

#include "test_main.h"
CORVANTA_TEST_MAIN(TstFailureText)
#include "tst_failure_text.moc"
