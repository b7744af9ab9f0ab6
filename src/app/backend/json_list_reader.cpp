#include "backend/json_list_reader.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace {

bool isJsonBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

/// Where the element starting at `from` ends (one past its last byte): a record or list at its closing bracket, a
/// text at its closing quote, any other value at the next blank, comma or bracket. Only the brackets and quotes
/// are followed here; the element's own decode refuses anything else that is wrong. -1 when the text ends first.
qsizetype elementEnd(QByteArrayView text, qsizetype from)
{
    const qsizetype n = text.size();
    const char first = text[from];
    if (first != '{' && first != '[' && first != '"') {
        qsizetype i = from;
        while (i < n && !isJsonBlank(text[i]) && text[i] != ',' && text[i] != ']' && text[i] != '}')
            ++i;
        return i;
    }
    int depth = 0;
    bool inText = false;
    for (qsizetype i = from; i < n; ++i) {
        const char c = text[i];
        if (inText) {
            if (c == '\\')
                ++i;
            else if (c == '"') {
                inText = false;
                if (depth == 0)
                    return i + 1;
            }
            continue;
        }
        if (c == '"')
            inText = true;
        else if (c == '{' || c == '[')
            ++depth;
        else if ((c == '}' || c == ']') && --depth == 0)
            return i + 1;
    }
    return -1;
}

/// One element decoded alone; nothing when it is not valid JSON.
std::optional<QJsonValue> decodeElement(QByteArrayView element)
{
    QJsonParseError error {};
    if (element.front() == '{' || element.front() == '[') {
        // Decoded in place: the element is not copied out of the list's text.
        const QJsonDocument doc
            = QJsonDocument::fromJson(QByteArray::fromRawData(element.data(), element.size()), &error);
        if (error.error != QJsonParseError::NoError)
            return std::nullopt;
        return doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
    }
    // A text, number or literal is a document only inside a list.
    const QJsonDocument doc = QJsonDocument::fromJson("[" + element.toByteArray() + "]", &error);
    if (error.error != QJsonParseError::NoError || doc.array().size() != 1)
        return std::nullopt;
    return doc.array().at(0);
}

} // namespace

bool JsonListReader::forEach(QByteArrayView text, const std::function<void(const QJsonValue&)>& each)
{
    text = text.trimmed();
    const qsizetype n = text.size();
    if (n < 2 || text.front() != '[')
        return false;
    qsizetype i = 1;
    const auto skipBlanks = [&] {
        while (i < n && isJsonBlank(text[i]))
            ++i;
    };
    skipBlanks();
    if (i < n && text[i] == ']')
        return i + 1 == n;
    for (;;) {
        skipBlanks();
        if (i >= n)
            return false;
        const qsizetype end = elementEnd(text, i);
        if (end <= i)
            return false;
        const std::optional<QJsonValue> element = decodeElement(text.sliced(i, end - i));
        if (!element)
            return false;
        each(*element);
        i = end;
        skipBlanks();
        if (i >= n)
            return false;
        if (text[i] == ']')
            return i + 1 == n;
        if (text[i] != ',')
            return false;
        ++i;
    }
}
