#pragma once

#include "local_backend/column_path.h"
#include "local_backend/table_schema.h"

#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

namespace localbackend {

/// The filters of a table request (`col=op.value`, `or=(...)`, `and=(...)`, `not.` forms), parsed
/// against the table's declaration and evaluated on rows with SQL's three-valued logic.
class RowFilter
{
public:
    enum class Op { Eq, Neq, Gt, Gte, Lt, Lte, Like, Ilike, In, Is, Cs };

    /// The deepest or/and nesting a request may use.
    static constexpr int kMaxNesting = 32;

    struct Node
    {
        enum class Kind { Condition, And, Or };
        Kind kind = Kind::Condition;
        bool negate = false;
        std::optional<ColumnPath> path;
        Op op = Op::Eq;
        QString value;
        QStringList values; // in
        QJsonValue json; // cs: the contained value
        QList<Node> children;
    };

    /// Reads every filter parameter; names the grammar reserves (select, order, ...) are skipped.
    static RowFilter fromQuery(const QList<QPair<QString, QString>>& params, const TableDecl& table);
    /// One `column=op.value` condition, as a realtime binding writes it.
    static Node parseCondition(const QString& column, const QString& opAndValue, const TableDecl& table,
                               bool inLogicTree = false);

    void add(const Node& node) { m_nodes.append(node); }
    bool isEmpty() const { return m_nodes.isEmpty(); }
    const QList<Node>& nodes() const { return m_nodes; }
    /// The contained value of `cs.`: JSON, or a `{a,b}` array literal.
    static QJsonValue containedValue(const QString& text);
    /// jsonb's `@>`: every part of `inner` is found in `outer`.
    static bool contains(const QJsonValue& outer, const QJsonValue& inner);
    /// SQL LIKE: % any run, _ one character, backslash escapes the next one.
    static bool likeMatch(const QString& text, const QString& pattern);
    bool matches(const QJsonObject& row) const;
    static bool matches(const Node& node, const QJsonObject& row);

    /// Splits on separators outside double quotes and parentheses.
    static QStringList splitTopLevel(const QString& text, QChar separator = QLatin1Char(','));
    static QString unquote(const QString& text);
    /// The values of `(a,"b,c")`.
    static QStringList parseList(const QString& text);

private:
    enum class Tri { False, True, Unknown };
    static Tri eval(const Node& node, const QJsonObject& row);
    static Tri evalCondition(const Node& node, const QJsonObject& row);
    static Node parseLogic(const QString& op, const QString& body, bool negate, const TableDecl& table, int depth = 1);
    static void checkOperand(const Node& node);

    QList<Node> m_nodes;
};

} // namespace localbackend
