// Signs the program in on this machine without typing, for scripts/screenshots.sh: the same sign-in as the sign-in
// page's (password, then the staff user name, taking it over from any other device), kept where the program keeps
// it, so the next start of the program opens the main frame. Arguments: e-mail, password, user name. The backend
// is the one the program would use (CORVANTA_BACKEND_URL, CORVANTA_ANON_KEY); HOME and XDG_DATA_HOME pick the
// store, as they do for the program.

#include "backend/failure_text.h"
#include "backend/supabase_client.h"
#include "platform/preferences.h"
#include "services/sign_in_service.h"

#include <QCoreApplication>
#include <QTextStream>

#include <qcorotask.h>

#include <memory>

namespace {

QCoro::Task<bool> takeOver()
{
    co_return true;
}

QCoro::Task<int> signIn(backend::SupabaseClient* client, Preferences* prefs, QString email, QString password,
                        QString user)
{
    QTextStream err(stderr);
    co_await client->auth().restoreSession();
    const SignInService::Result result = co_await SignInService::signIn(client, email, password, user, &takeOver);
    if (!result.ok()) {
        err << "Sign-in failed: "
            << (result.error ? FailureText::of(result.error) : result.status() + QStringLiteral(" ") + result.message())
            << Qt::endl;
        co_return 1;
    }
    const SignInService::Kept kept
        = co_await SignInService::keepSession(client, prefs, result, email, []() -> QCoro::Task<> { co_return; });
    if (kept.error) {
        err << "The session could not be kept: " << FailureText::of(kept.error) << Qt::endl;
        co_return 1;
    }
    co_return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // The program's own names: they choose the folder its preferences are kept in.
    QCoreApplication::setApplicationName(QStringLiteral("Corvanta Tavo"));
    QCoreApplication::setOrganizationName(QStringLiteral("Corvanta"));
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4) {
        QTextStream(stderr) << "usage: screenshot_sign_in E-MAIL PASSWORD USER-NAME" << Qt::endl;
        return 2;
    }
    // The store and the backend the program itself uses.
    Preferences prefs(Preferences::programFile());
    const std::unique_ptr<backend::SupabaseClient> client(backend::createConfiguredClient(&prefs));
    return QCoro::waitFor(signIn(client.get(), &prefs, args[1], args[2], args[3]));
}
