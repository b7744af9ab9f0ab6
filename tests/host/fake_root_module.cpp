// An application module for the engine's tests: its root view shows what the module was given.
#include <QLabel>
#include <QStringList>

extern "C" Q_DECL_EXPORT QWidget* corvanta_app_root_view(int argc, char** argv, const char* dataDir)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromUtf8(argv[i]));
    auto* view = new QLabel(arguments.join(QLatin1Char('|')));
    view->setObjectName(QStringLiteral("rootView"));
    view->setProperty("dataDir", QString::fromUtf8(dataDir));
    return view;
}

extern "C" Q_DECL_EXPORT QWidget* other_entry(int, char**, const char*)
{
    auto* view = new QLabel(QStringLiteral("other"));
    view->setObjectName(QStringLiteral("otherView"));
    return view;
}
