#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace localbackend {

/// The parameters of a raw query string, each name and value percent-decoded exactly once.
/// A "+" stays a plus sign: clients encode a space as %20.
class QueryString
{
public:
    explicit QueryString(const QByteArray& raw = {});

    const QList<QPair<QString, QString>>& items() const { return m_items; }
    bool contains(const QString& name) const;
    QString value(const QString& name) const;

    static QString decode(const QByteArray& part);

private:
    QList<QPair<QString, QString>> m_items;
};

} // namespace localbackend
