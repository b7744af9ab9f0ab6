/*
 * Keeps a typed key-value map in memory, loaded from a JSON file at construction and on reload,
 * and writes the whole map back through QSaveFile after each change. Each value is stored as an
 * object with a type tag and a value, so the matching typed getter finds the same type again.
 * Every setter goes through setValues, which skips the write when nothing differs and the last
 * save succeeded. Removals and clear save and then emit changed for the affected keys.
 */
#include "platform/preferences.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

// Each value is stored with its type so that 12 stays an int and 12.0 a double across restarts.
QJsonObject encode(const QVariant& v)
{
    QJsonObject o;
    // A variant of any unlisted type, such as a plain int passed to setValues, is written as its
    // text and reads back as a QString after a reload.
    switch (v.typeId()) {
    case QMetaType::Bool:
        o["t"] = "bool";
        o["v"] = v.toBool();
        break;
    case QMetaType::LongLong:
        o["t"] = "int";
        o["v"] = QString::number(v.toLongLong()); // text keeps all 64 bits
        break;
    case QMetaType::Double:
        o["t"] = "double";
        o["v"] = v.toDouble();
        break;
    case QMetaType::QStringList:
        o["t"] = "list";
        o["v"] = QJsonArray::fromStringList(v.toStringList());
        break;
    default:
        o["t"] = "string";
        o["v"] = v.toString();
        break;
    }
    return o;
}

QVariant decode(const QJsonObject& o)
{
    // A missing or unknown tag reads as a string; an "int" whose text does not parse becomes 0.
    const QString t = o.value("t").toString();
    const QJsonValue v = o.value("v");
    if (t == "bool")
        return v.toBool();
    if (t == "int")
        return v.toString().toLongLong();
    if (t == "double")
        return v.toDouble();
    if (t == "list") {
        QStringList list;
        for (const auto& e : v.toArray())
            list << e.toString();
        return list;
    }
    return v.toString();
}

} // namespace

QString Preferences::programFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/preferences.json");
}

Preferences::Preferences(const QString& filePath, QObject* parent)
    : QObject(parent)
    , m_path(filePath)
{
    reload();
}

void Preferences::reload()
{
    m_values.clear();
    QFile f(m_path);
    // A missing or unreadable file leaves the store empty, and so does text that is not a JSON
    // object, since object() then answers an empty one.
    if (!f.open(QIODevice::ReadOnly))
        return;
    const QJsonObject root = QJsonDocument::fromJson(f.readAll()).object();
    for (auto it = root.begin(); it != root.end(); ++it)
        m_values.insert(it.key(), decode(it.value().toObject()));
}

bool Preferences::contains(const QString& key) const
{
    return m_values.contains(key);
}

QStringList Preferences::keys() const
{
    return m_values.keys();
}

std::optional<QString> Preferences::getString(const QString& key) const
{
    auto it = m_values.constFind(key);
    // Each getter checks the stored type exactly: a key set with setInt answers nullopt from
    // getDouble rather than a converted value.
    if (it == m_values.cend() || it->typeId() != QMetaType::QString)
        return std::nullopt;
    return it->toString();
}

std::optional<qint64> Preferences::getInt(const QString& key) const
{
    auto it = m_values.constFind(key);
    if (it == m_values.cend() || it->typeId() != QMetaType::LongLong)
        return std::nullopt;
    return it->toLongLong();
}

std::optional<double> Preferences::getDouble(const QString& key) const
{
    auto it = m_values.constFind(key);
    if (it == m_values.cend() || it->typeId() != QMetaType::Double)
        return std::nullopt;
    return it->toDouble();
}

std::optional<bool> Preferences::getBool(const QString& key) const
{
    auto it = m_values.constFind(key);
    if (it == m_values.cend() || it->typeId() != QMetaType::Bool)
        return std::nullopt;
    return it->toBool();
}

std::optional<QStringList> Preferences::getStringList(const QString& key) const
{
    auto it = m_values.constFind(key);
    if (it == m_values.cend() || it->typeId() != QMetaType::QStringList)
        return std::nullopt;
    return it->toStringList();
}

QString Preferences::stringOr(const QString& key, const QString& fallback) const
{
    return getString(key).value_or(fallback);
}
qint64 Preferences::intOr(const QString& key, qint64 fallback) const
{
    return getInt(key).value_or(fallback);
}
double Preferences::doubleOr(const QString& key, double fallback) const
{
    return getDouble(key).value_or(fallback);
}
bool Preferences::boolOr(const QString& key, bool fallback) const
{
    return getBool(key).value_or(fallback);
}

bool Preferences::setString(const QString& key, const QString& value)
{
    return store(key, value);
}
bool Preferences::setInt(const QString& key, qint64 value)
{
    // Wrapped as qlonglong so the variant type is LongLong, the one encode and getInt recognise.
    return store(key, QVariant::fromValue<qlonglong>(value));
}
bool Preferences::setDouble(const QString& key, double value)
{
    return store(key, value);
}
bool Preferences::setBool(const QString& key, bool value)
{
    return store(key, value);
}
bool Preferences::setStringList(const QString& key, const QStringList& value)
{
    return store(key, value);
}

bool Preferences::remove(const QString& key)
{
    // Removing an absent key succeeds without a write or a signal.
    if (!m_values.remove(key))
        return true;
    const bool ok = save();
    emit changed(key);
    return ok;
}

bool Preferences::removeAll(const QStringList& keys)
{
    bool any = false;
    for (const auto& k : keys)
        any = m_values.remove(k) || any;
    if (!any)
        return true;
    const bool ok = save();
    // Once any key was removed, every listed key is signalled, absent ones included.
    for (const auto& k : keys)
        emit changed(k);
    return ok;
}

bool Preferences::clear()
{
    // clear writes and signals even when the store was already empty.
    const QStringList all = m_values.keys();
    m_values.clear();
    const bool ok = save();
    for (const auto& k : all)
        emit changed(k);
    return ok;
}

bool Preferences::store(const QString& key, const QVariant& value)
{
    return setValues({ { key, value } });
}

bool Preferences::setValues(const QList<QPair<QString, QVariant>>& values)
{
    // A value that is already there costs no write: the file is synced to disk on every save. Listeners hear
    // of every key set, as before.
    bool differs = false;
    for (const auto& [key, value] : values) {
        const auto it = m_values.constFind(key);
        // The type is compared too: 12 as an int replacing 12.0 as a double still counts as a
        // change.
        if (it != m_values.cend() && it->typeId() == value.typeId() && *it == value)
            continue;
        m_values.insert(key, value);
        differs = true;
    }
    // After a failed write the file is behind the values: the next set writes whatever it holds.
    const bool ok = (!differs && !m_unsaved) || save();
    for (const auto& entry : values)
        emit changed(entry.first);
    return ok;
}

bool Preferences::save()
{
    // The folder is created first, since QSaveFile does not create it.
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QJsonObject root;
    for (auto it = m_values.cbegin(); it != m_values.cend(); ++it)
        root.insert(it.key(), encode(it.value()));
    QSaveFile f(m_path);
    // Set before the open, so a failed open leaves m_unsaved true and the next set retries the
    // write.
    m_unsaved = true;
    if (!f.open(QIODevice::WriteOnly))
        return false;
    // The file holds the auth session: only its owner may read it.
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    f.write(QJsonDocument(root).toJson(QJsonDocument::Compact));
    // commit replaces the file in one step; on failure the old file stays whole and m_unsaved
    // stays true.
    m_unsaved = !f.commit();
    return !m_unsaved;
}
