#include "demo_shop_template.h"

#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>

#include <memory>

namespace demoshoptemplate {

namespace {

/// The seeded folders of this process, by what seeded them; removed when the process ends.
struct Templates
{
    QTemporaryDir root;
    QHash<QString, QString> folders;
};

Templates& templates()
{
    static Templates t;
    return t;
}

/// Everything of the options that goes into the seeded rows, and the day they were seeded on.
QString seedingOf(const localbackend::LocalBackend::Options& options)
{
    return QStringList { QDate::currentDate().toString(Qt::ISODate),
                         options.demoEmail,
                         options.demoPassword,
                         QString::number(options.passwordIterations),
                         options.demoPastSales ? "past sales" : "",
                         options.demoLongNames ? "long names" : "" }
        .join(u'\n');
}

bool fail(QString* error, const QString& message)
{
    if (error)
        *error = message;
    return false;
}

/// Seeds the demo shop into `folder` with a server of the test's own options; the server closes its store before
/// the folder is copied, so the store's log is checkpointed into the database file.
bool seed(const localbackend::LocalBackend::Options& options, const QString& folder, QString* error)
{
    // What a seeding cut short left behind is not a template.
    QDir(folder).removeRecursively();
    localbackend::LocalBackend::Options seeding = options;
    seeding.dataDir = folder;
    seeding.port = 0;
    seeding.keepCallLog = false;
    localbackend::LocalBackend server(seeding);
    if (!server.start(error))
        return false;
    server.seedDemo();
    server.stop();
    return true;
}

} // namespace

bool copyTo(const localbackend::LocalBackend::Options& options, QString* error)
{
    Templates& all = templates();
    if (!all.root.isValid())
        return fail(error, QStringLiteral("no temporary folder for the demo shop: %1").arg(all.root.errorString()));
    const QString key = seedingOf(options);
    QString source = all.folders.value(key);
    if (source.isEmpty()) {
        source = all.root.filePath(QString::number(all.folders.size()));
        if (!seed(options, source, error))
            return false;
        all.folders.insert(key, source);
    }

    const QDir from(source);
    const QDir to(options.dataDir);
    QStringList files;
    for (QDirIterator it(source, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();)
        files << from.relativeFilePath(it.next());
    // A folder a server has kept its data in already is started again as it is, as a restarted server would be.
    for (const QString& file : files)
        if (QFileInfo::exists(to.filePath(file)))
            return true;
    for (const QString& name : files) {
        const QString file = from.filePath(name);
        const QString target = to.filePath(name);
        if (!QDir().mkpath(QFileInfo(target).path()) || !QFile::copy(file, target))
            return fail(error, QStringLiteral("cannot copy %1 to %2").arg(file, target));
        // The keys and the store are the owner's alone, as the server wrote them.
        if (!QFile::setPermissions(target, QFile::permissions(file)))
            return fail(error, QStringLiteral("cannot set the permissions of %1").arg(target));
    }
    return true;
}

} // namespace demoshoptemplate
