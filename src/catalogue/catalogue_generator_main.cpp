// Writes the medicine catalogue the program ships: corvanta-catalogue-generator PATH [SEED] [ROWS].
#include "catalogue/medicine_catalogue.h"
#include "common/sqlite_db.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PATH [SEED] [ROWS]\n", argv[0]);
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    const quint32 seed = argc > 2 ? quint32(QByteArray(argv[2]).toULong()) : catalogue::kShippedSeed;
    const int count = argc > 3 ? QByteArray(argv[3]).toInt() : catalogue::kShippedRows;
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Written beside the target and renamed, so a build cut short never leaves half a catalogue.
    const QString partial = path + QStringLiteral(".partial");
    try {
        catalogue::write(partial, catalogue::generate(seed, count));
    } catch (const SqliteError& e) {
        std::fprintf(stderr, "catalogue: %s\n", e.what());
        return 1;
    }
    QFile::remove(path);
    if (!QFile::rename(partial, path)) {
        std::fprintf(stderr, "catalogue: cannot rename %s\n", qPrintable(partial));
        return 1;
    }
    return 0;
}
