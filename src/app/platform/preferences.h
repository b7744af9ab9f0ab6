#pragma once

#include "core_export.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

/// The program's key-value preference store. Values keep their type (string, int, double, bool,
/// string list) across restarts. The file lives in the application-data folder, is readable by the
/// user only, and every change is written at once and atomically.
class CORVANTA_CORE_EXPORT Preferences : public QObject
{
    Q_OBJECT
public:
    /// Where the program keeps its store: preferences.json in the application-data folder.
    static QString programFile();

    /// A store over a given file: the program's own (programFile()), or a test's or a tool's.
    explicit Preferences(const QString& filePath, QObject* parent = nullptr);

    QString filePath() const { return m_path; }

    bool contains(const QString& key) const;
    QStringList keys() const;

    std::optional<QString> getString(const QString& key) const;
    std::optional<qint64> getInt(const QString& key) const;
    std::optional<double> getDouble(const QString& key) const;
    std::optional<bool> getBool(const QString& key) const;
    std::optional<QStringList> getStringList(const QString& key) const;

    QString stringOr(const QString& key, const QString& fallback = {}) const;
    qint64 intOr(const QString& key, qint64 fallback = 0) const;
    double doubleOr(const QString& key, double fallback = 0) const;
    bool boolOr(const QString& key, bool fallback = false) const;

    bool setString(const QString& key, const QString& value);
    bool setInt(const QString& key, qint64 value);
    bool setDouble(const QString& key, double value);
    bool setBool(const QString& key, bool value);
    bool setStringList(const QString& key, const QStringList& value);
    /// Several keys in one write of the file (each value a QString, qint64, double, bool or QStringList).
    bool setValues(const QList<QPair<QString, QVariant>>& values);
    bool remove(const QString& key);
    bool removeAll(const QStringList& keys);
    bool clear();

    /// Re-reads the file (another process or a test may have changed it).
    void reload();

signals:
    void changed(const QString& key);

private:
    bool store(const QString& key, const QVariant& value);
    bool save();

    QString m_path;
    QHash<QString, QVariant> m_values;
    bool m_unsaved = false;
};
