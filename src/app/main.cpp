// Start-up of the application module.
#include "app_export.h"

#include <QApplication>
#include <QMainWindow>

int corvanta_app_main(int argc, char** argv, const char* dataDir)
{
    Q_UNUSED(dataDir);
    QApplication::setApplicationName(QStringLiteral("Corvanta Tavo"));
    QApplication::setOrganizationName(QStringLiteral("Corvanta"));
    QApplication app(argc, argv);
    QMainWindow window;
    window.setObjectName(QStringLiteral("mainWindow"));
    window.setWindowTitle(QStringLiteral("Corvanta Tavo"));
    window.resize(1000, 800);
    window.show();
    return app.exec();
}
