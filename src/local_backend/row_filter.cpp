/*
 * Turns PostgREST query parameters into a tree of filter nodes and evaluates that tree against
 * JSON rows. fromQuery makes each non-reserved parameter one top-level node: a plain
 * "column=op.value" goes through parseCondition, and or/and (optionally with not.) goes through
 * parseLogic, which recurses into nested groups up to kMaxNesting. While parsing, checkOperand
 * checks each operand against its column's type, so evaluation can assume the operand converts.
 * matches requires every top-level node to hold under three-valued logic, where a null value makes
 * most conditions unknown and an unknown result excludes the row.
 */
#include "local_backend/row_filter.h"

#include "local_backend/local_backend.h"
#include "local_backend/value_compare.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace localbackend {

namespace {

// Every syntax error is the same 400 with PGRST100, quoting the offending text.
Fault parseFault(const QString& what)
{
    return Fault(400, QStringLiteral("\"failed to parse filter (%1)\" (line 1, column 1)").arg(what),
                 QStringLiteral("PGRST100"));
}

// Query parameters that steer the request rather than filter it; fromQuery skips them.
const QStringList& reservedNames()
{
    static const QStringList names { QStringLiteral("select"), QStringLiteral("order"),       QStringLiteral("limit"),
                                     QStringLiteral("offset"), QStringLiteral("on_conflict"), QStringLiteral("columns"),
                                     QStringLiteral("apikey") };
    return names;
}

// Only these operator names are known; parseCondition refuses any other.
std::optional<RowFilter::Op> opFromName(const QString& name)
{
    static const QList<QPair<QString, RowFilter::Op>> ops {
        { QStringLiteral("eq"), RowFilter::Op::Eq },     { QStringLiteral("neq"), RowFilter::Op::Neq },
        { QStringLiteral("gt"), RowFilter::Op::Gt },     { QStringLiteral("gte"), RowFilter::Op::Gte },
        { QStringLiteral("lt"), RowFilter::Op::Lt },     { QStringLiteral("lte"), RowFilter::Op::Lte },
        { QStringLiteral("like"), RowFilter::Op::Like }, { QStringLiteral("ilike"), RowFilter::Op::Ilike },
        { QStringLiteral("in"), RowFilter::Op::In },     { QStringLiteral("is"), RowFilter::Op::Is },
        { QStringLiteral("cs"), RowFilter::Op::Cs }
    };
    for (const auto& [n, op] : ops) {
        if (n == name)
            return op;
    }
    return std::nullopt;
}

Fault nestingFault()
{
    return Fault(400,
                 QStringLiteral("\"failed to parse logic tree (nested deeper than %1 levels)\" (line 1, column 1)")
                     .arg(RowFilter::kMaxNesting),
                 QStringLiteral("PGRST100"));
}

// The deepest parenthesis nesting outside quotes, found in one pass before any parsing.
int parenthesisDepth(const QString& text)
{
    int depth = 0;
    int deepest = 0;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            // A backslash inside quotes skips the next character, so an escaped quote does not end
            // the quoted run; a stray ")" can drive depth below zero, which only lowers later
            // counts.
            if (c == QLatin1Char('\\'))
                ++i;
            else if (c == QLatin1Char('"'))
                quoted = false;
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char('(')) {
            deepest = qMax(deepest, ++depth);
        } else if (c == QLatin1Char(')')) {
            --depth;
        }
    }
    return deepest;
}

} // namespace

// Matches SQL LIKE over the whole text: "%" stands for any run of characters, "_" for exactly one,
// and a backslash makes the next character literal (a trailing backslash is itself literal). The
// pattern is first cut into tokens so that escaped characters compare as plain ones.
bool RowFilter::likeMatch(const QString& text, const QString& pattern)
{
    struct Tok
    {
        enum { Char, One, Any } kind;
        QChar c;
    };
    QList<Tok> toks;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c == QLatin1Char('\\') && i + 1 < pattern.size())
            toks.append({ Tok::Char, pattern.at(++i) });
        else if (c == QLatin1Char('%'))
            toks.append({ Tok::Any, c });
        else if (c == QLatin1Char('_'))
            toks.append({ Tok::One, c });
        else
            toks.append({ Tok::Char, c });
    }
    // Only the latest "%" is retried: on a mismatch the pattern restarts after it and that "%"
    // absorbs one more text character. For "a%c" against "abc", "a" matches, "%" records text
    // position 1, "b" fails against "c", so "%" takes "b" and then "c" matches.
    qsizetype t = 0, p = 0, starP = -1, starT = 0;
    while (t < text.size()) {
        if (p < toks.size() && toks[p].kind == Tok::Any) {
            starP = p++;
            starT = t;
        } else if (p < toks.size() && (toks[p].kind == Tok::One || toks[p].c == text.at(t))) {
            ++p;
            ++t;
        } else if (starP >= 0) {
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    // Trailing "%" tokens match the empty rest, so "ab%" matches "ab".
    while (p < toks.size() && toks[p].kind == Tok::Any)
        ++p;
    return p == toks.size();
}

// Splits on the separator only outside quotes and parentheses, keeping quotes and escapes in the
// pieces, so "a.eq.1,or(b.eq.2,c.eq.3)" gives "a.eq.1" and "or(b.eq.2,c.eq.3)". An unclosed quote
// or unbalanced parentheses is a parse fault; empty text gives one empty piece.
QStringList RowFilter::splitTopLevel(const QString& text, QChar separator)
{
    QStringList parts;
    QString current;
    int depth = 0;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            current += c;
            if (c == QLatin1Char('\\') && i + 1 < text.size())
                current += text.at(++i);
            else if (c == QLatin1Char('"'))
                quoted = false;
            continue;
        }
        if (c == QLatin1Char('"'))
            quoted = true;
        else if (c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(')'))
            --depth;
        if (c == separator && depth == 0) {
            parts.append(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (quoted || depth != 0)
        throw parseFault(text);
    parts.append(current);
    return parts;
}

// Strips one pair of surrounding double quotes and resolves backslash escapes inside them, so the
// quoted text "a\"b" becomes a"b; text that is not wholly quoted comes back unchanged, escapes
// included.
QString RowFilter::unquote(const QString& text)
{
    if (text.size() < 2 || !text.startsWith(QLatin1Char('"')) || !text.endsWith(QLatin1Char('"')))
        return text;
    QString out;
    for (qsizetype i = 1; i < text.size() - 1; ++i) {
        QChar c = text.at(i);
        if (c == QLatin1Char('\\') && i + 1 < text.size() - 1)
            c = text.at(++i);
        out += c;
    }
    return out;
}

// Reads an in.(...) list: the parentheses are required, "()" is an empty list, and each
// comma-separated item is unquoted but not trimmed.
QStringList RowFilter::parseList(const QString& text)
{
    if (!text.startsWith(QLatin1Char('(')) || !text.endsWith(QLatin1Char(')')))
        throw parseFault(text);
    const QString inner = text.mid(1, text.size() - 2);
    if (inner.isEmpty())
        return {};
    QStringList values;
    for (const QString& part : splitTopLevel(inner))
        values.append(unquote(part));
    return values;
}

RowFilter RowFilter::fromQuery(const QList<QPair<QString, QString>>& params, const TableDecl& table)
{
    RowFilter filter;
    for (const auto& [name, value] : params) {
        if (reservedNames().contains(name))
            continue;
        const bool logic = name == QLatin1String("or") || name == QLatin1String("and");
        const bool notLogic = name == QLatin1String("not.or") || name == QLatin1String("not.and");
        // One level of parentheses more than the logic depth may come from an in.(...) list.
        if ((logic || notLogic) && parenthesisDepth(value) > kMaxNesting + 1)
            throw nestingFault();
        // Each parameter adds one top-level node, so several parameters must all hold; "not.or"
        // and "not.and" pass on "or" or "and" with negation set.
        if (logic)
            filter.add(parseLogic(name, value, false, table));
        else if (notLogic)
            filter.add(parseLogic(name.mid(4), value, true, table));
        else
            filter.add(parseCondition(name, value, table));
    }
    return filter;
}

// Parses "(item,item,...)" for one or/and group; depth counts the enclosing groups, and going past
// kMaxNesting is refused here even when the depth pre-check in fromQuery passed.
RowFilter::Node RowFilter::parseLogic(const QString& op, const QString& body, bool negate, const TableDecl& table,
                                      int depth)
{
    if (depth > kMaxNesting)
        throw nestingFault();
    if (!body.startsWith(QLatin1Char('(')) || !body.endsWith(QLatin1Char(')')))
        throw parseFault(op + body);
    Node node;
    node.kind = op == QLatin1String("or") ? Node::Kind::Or : Node::Kind::And;
    node.negate = negate;
    for (const QString& rawItem : splitTopLevel(body.mid(1, body.size() - 2))) {
        const QString item = rawItem.trimmed();
        bool itemNegate = false;
        QString rest = item;
        // A not. before a nested group negates that group.
        if (rest.startsWith(QLatin1String("not."))) {
            itemNegate = true;
            rest = rest.mid(4);
        }
        bool nested = false;
        for (const char* word : { "or(", "and(" }) {
            const QString w = QString::fromLatin1(word);
            if (rest.startsWith(w)) {
                // The group name is the word without its "(", and the body passed down keeps its
                // opening parenthesis, as the recursive call requires.
                node.children.append(parseLogic(w.chopped(1), rest.mid(w.size() - 1), itemNegate, table, depth + 1));
                nested = true;
                break;
            }
        }
        if (nested)
            continue;
        // Any other item is "column.op.value", split at its first dot and parsed with quotes
        // delimiting values.
        const qsizetype dot = item.indexOf(QLatin1Char('.'));
        if (dot <= 0)
            throw parseFault(item);
        node.children.append(parseCondition(item.left(dot), item.mid(dot + 1), table, true));
    }
    return node;
}

// Parses "op.value" or "not.op.value" for one column path; the operator is the text before the
// first dot and the value everything after it, so "eq.a.b" compares with "a.b".
RowFilter::Node RowFilter::parseCondition(const QString& column, const QString& opAndValue, const TableDecl& table,
                                          bool inLogicTree)
{
    Node node;
    node.path = ColumnPath::parse(column, table);
    QString rest = opAndValue;
    if (rest.startsWith(QLatin1String("not."))) {
        node.negate = true;
        rest = rest.mid(4);
    }
    const qsizetype dot = rest.indexOf(QLatin1Char('.'));
    if (dot <= 0)
        throw parseFault(opAndValue);
    const auto op = opFromName(rest.left(dot));
    if (!op)
        throw parseFault(opAndValue);
    node.op = *op;
    QString value = rest.mid(dot + 1);
    // in. keeps its list, and cs. keeps both its text and the parsed JSON that containment is
    // tested against.
    if (node.op == Op::In) {
        node.values = parseList(value);
    } else if (node.op == Op::Cs) {
        if (inLogicTree)
            value = unquote(value);
        node.value = value;
        node.json = containedValue(value);
    } else {
        // Quotes delimit a value only inside or=(...) and in.(...); elsewhere they are literal.
        if (inLogicTree)
            value = unquote(value);
        // "*" is accepted as the wildcard in place of "%", so "like.ab*" matches what "ab%" would.
        if (node.op == Op::Like || node.op == Op::Ilike)
            value.replace(QLatin1Char('*'), QLatin1Char('%'));
        if (node.op == Op::Is) {
            static const QStringList allowed { QStringLiteral("null"), QStringLiteral("not_null"),
                                               QStringLiteral("true"), QStringLiteral("false"),
                                               QStringLiteral("unknown") };
            // is. values are case-insensitive and limited to these five words; anything else is a
            // parse fault.
            value = value.toLower();
            if (!allowed.contains(value))
                throw parseFault(opAndValue);
        }
        node.value = value;
    }
    // Operand types are checked at parse time, so evaluation never sees an operand its column
    // cannot take.
    checkOperand(node);
    return node;
}

// Tries the text as JSON first by wrapping it in brackets, so 3, "x", [1,2] or {"a":1} each parse
// as one value.
QJsonValue RowFilter::containedValue(const QString& text)
{
    const QJsonDocument doc = QJsonDocument::fromJson(("[" + text + "]").toUtf8());
    if (doc.isArray() && doc.array().size() == 1)
        return doc.array().at(0);
    // An array literal as the hosted client writes one: {a,"b c",3}.
    if (text.startsWith(QLatin1Char('{')) && text.endsWith(QLatin1Char('}'))) {
        QJsonArray items;
        const QString inner = text.mid(1, text.size() - 2);
        if (!inner.isEmpty()) {
            for (const QString& part : splitTopLevel(inner)) {
                const QString item = unquote(part.trimmed());
                // An unquoted item that reads as a number becomes a number, while a quoted one
                // stays text: {1,"2",b} yields [1,"2","b"].
                if (const auto n = ValueCompare::number(item); n && part.trimmed() == item)
                    items.append(*n);
                else
                    items.append(item);
            }
        }
        return items;
    }
    throw Fault(400, QStringLiteral("invalid input syntax for type json"), QStringLiteral("22P02"),
                QStringLiteral("Token \"%1\" is invalid.").arg(text));
}

// Tests containment: an object contains another when each inner key is present with a contained
// value; an array contains an inner array, or a lone scalar, when each wanted element is found
// among its elements; other values must be equal. For example [1,[2,3]] contains [[2]] and 1, but
// {"a":[1,2]} does not contain {"a":3}.
bool RowFilter::contains(const QJsonValue& outer, const QJsonValue& inner)
{
    if (outer.isObject() && inner.isObject()) {
        const QJsonObject o = outer.toObject();
        const QJsonObject i = inner.toObject();
        for (auto it = i.begin(); it != i.end(); ++it) {
            if (!o.contains(it.key()) || !contains(o.value(it.key()), it.value()))
                return false;
        }
        return true;
    }
    if (outer.isArray()) {
        const QJsonArray o = outer.toArray();
        const QJsonArray i = inner.isArray() ? inner.toArray() : QJsonArray { inner };
        if (!inner.isArray() && inner.isObject())
            return false;
        for (const QJsonValue& want : i) {
            bool found = false;
            for (const QJsonValue& have : o) {
                // A wanted element that is an array matches only an outer element that is itself
                // an array.
                if (want.isArray() ? have.isArray() && contains(have, want) : contains(have, want)) {
                    found = true;
                    break;
                }
            }
            if (!found)
                return false;
        }
        return true;
    }
    // Numbers compare as doubles, so 1 and 1.0 are equal; any other pair falls back to QJsonValue
    // equality.
    if (outer.isDouble() && inner.isDouble())
        return outer.toDouble() == inner.toDouble();
    return outer == inner;
}

// cs. is allowed only on a json column or a column path; for other operators each operand must
// read as the column's declared type, with the PostgreSQL error code for that type.
void RowFilter::checkOperand(const Node& node)
{
    if (node.op == Op::Cs) {
        if (node.path->hasPath() || node.path->decl().type == ColumnType::Json)
            return;
        throw Fault(
            400,
            QStringLiteral("operator does not exist: %1 @> unknown").arg(TableSchema::typeName(node.path->decl().type)),
            QStringLiteral("42883"));
    }
    // is, like and ilike take text of any type, and path values carry no declared type, so these
    // skip the type checks.
    if (node.op == Op::Is || node.op == Op::Like || node.op == Op::Ilike || node.path->hasPath())
        return;
    const ColumnType type = node.path->decl().type;
    const QStringList operands = node.op == Op::In ? node.values : QStringList { node.value };
    for (const QString& v : operands) {
        switch (type) {
        case ColumnType::Int:
        case ColumnType::Numeric:
            if (!ValueCompare::number(v)) {
                throw Fault(400,
                            QStringLiteral("invalid input syntax for type %1: \"%2\"")
                                .arg(type == ColumnType::Int ? QStringLiteral("bigint") : QStringLiteral("numeric"), v),
                            QStringLiteral("22P02"));
            }
            break;
        case ColumnType::Bool:
            if (!ValueCompare::boolean(v))
                throw Fault(400, QStringLiteral("invalid input syntax for type boolean: \"%1\"").arg(v),
                            QStringLiteral("22P02"));
            break;
        case ColumnType::Timestamptz:
            if (!ValueCompare::timestamp(v))
                throw Fault(400,
                            QStringLiteral("invalid input syntax for type timestamp with time zone: \"%1\"").arg(v),
                            QStringLiteral("22007"));
            break;
        default:
            break;
        }
    }
}

// Every top-level node must be True; Unknown counts as not matching, as in an SQL WHERE, and a
// filter with no nodes matches every row.
bool RowFilter::matches(const QJsonObject& row) const
{
    for (const Node& n : m_nodes) {
        if (eval(n, row) != Tri::True)
            return false;
    }
    return true;
}

bool RowFilter::matches(const Node& node, const QJsonObject& row)
{
    return eval(node, row) == Tri::True;
}

// Three-valued: and stops at the first False and or at the first True; if no child decided and one
// was Unknown, the group is Unknown. For example and(a.eq.1,b.eq.2) with a=1 and b null is
// Unknown, negating it keeps it Unknown, and the row is excluded either way.
RowFilter::Tri RowFilter::eval(const Node& node, const QJsonObject& row)
{
    Tri result = Tri::Unknown;
    if (node.kind == Node::Kind::Condition) {
        result = evalCondition(node, row);
    } else {
        const bool isAnd = node.kind == Node::Kind::And;
        bool sawUnknown = false;
        result = isAnd ? Tri::True : Tri::False;
        for (const Node& child : node.children) {
            const Tri t = eval(child, row);
            if (isAnd && t == Tri::False) {
                result = Tri::False;
                break;
            }
            if (!isAnd && t == Tri::True) {
                result = Tri::True;
                break;
            }
            if (t == Tri::Unknown)
                sawUnknown = true;
        }
        if (sawUnknown && result == (isAnd ? Tri::True : Tri::False))
            result = Tri::Unknown;
    }
    if (node.negate && result != Tri::Unknown)
        result = result == Tri::True ? Tri::False : Tri::True;
    return result;
}

RowFilter::Tri RowFilter::evalCondition(const Node& node, const QJsonObject& row)
{
    const ColumnPath& path = *node.path;
    const QJsonValue raw = path.evalRaw(row);
    const auto tri = [](bool b) { return b ? Tri::True : Tri::False; };
    // is. is answered before the null check because it is the one operator that looks at null;
    // "unknown" is treated like "null".
    if (node.op == Op::Is) {
        if (node.value == QLatin1String("null"))
            return tri(raw.isNull());
        if (node.value == QLatin1String("not_null"))
            return tri(!raw.isNull());
        if (node.value == QLatin1String("unknown"))
            return tri(raw.isNull());
        const bool want = node.value == QLatin1String("true");
        return tri(raw.isBool() && raw.toBool() == want);
    }
    // Any other operator on a null value gives Unknown, so neq.5 does not match rows where the
    // column is null.
    if (raw.isNull())
        return Tri::Unknown;
    if (node.op == Op::Cs)
        return tri(contains(raw, node.json));
    // like and ilike compare the value's text form; ilike case-folds both sides first.
    const QString text = ColumnPath::asText(raw).toString();
    if (node.op == Op::Like)
        return tri(likeMatch(text, node.value));
    if (node.op == Op::Ilike)
        return tri(likeMatch(text.toCaseFolded(), node.value.toCaseFolded()));

    // Converts the operand to the kind of the stored value before comparing. For a path, a number
    // is used only when the stored value is a number; for a declared column the conversion follows
    // the column type, which checkOperand already proved valid, so the dereferences below hold.
    const auto compareTo = [&](const QString& operand) -> int {
        QJsonValue other = operand;
        if (path.hasPath()) {
            if (raw.isDouble()) {
                if (const auto n = ValueCompare::number(operand))
                    other = *n;
            }
        } else {
            switch (path.decl().type) {
            case ColumnType::Int:
            case ColumnType::Numeric:
                other = *ValueCompare::number(operand);
                break;
            case ColumnType::Bool:
                other = *ValueCompare::boolean(operand);
                break;
            case ColumnType::Json: {
                // Compare as JSON, so that key order and spacing of the operand do not matter.
                const QJsonDocument doc = QJsonDocument::fromJson(operand.toUtf8());
                if (doc.isObject())
                    other = doc.object();
                else if (doc.isArray())
                    other = doc.array();
                break;
            }
            default:
                break;
            }
        }
        return ValueCompare::compare(raw, other, path);
    };

    switch (node.op) {
    case Op::Eq:
        return tri(compareTo(node.value) == 0);
    case Op::Neq:
        return tri(compareTo(node.value) != 0);
    case Op::Gt:
        return tri(compareTo(node.value) > 0);
    case Op::Gte:
        return tri(compareTo(node.value) >= 0);
    case Op::Lt:
        return tri(compareTo(node.value) < 0);
    case Op::Lte:
        return tri(compareTo(node.value) <= 0);
    case Op::In:
        for (const QString& v : node.values) {
            if (compareTo(v) == 0)
                return Tri::True;
        }
        // in. gives False when no item is equal, never Unknown, since null values returned above.
        return Tri::False;
    default:
        return Tri::Unknown;
    }
}

} // namespace localbackend
