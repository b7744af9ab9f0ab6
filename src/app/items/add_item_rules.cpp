/*
 * Checks and converts the add-item form's texts without widgets: validate and checkAmounts answer
 * the first failing message or empty text, the helpers derive the alert level, buy price and use
 * percent, and parameters and supplierRow build the JSON sent on save. Every number is read
 * through Amounts, so what counts as a number is decided there. successMessage turns the server's
 * answer back into display text.
 */
#include "items/add_item_rules.h"

#include "items/item_id.h"
#include "shared/amounts.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace {

bool readNumber(const QString& text, double* out)
{
    return Amounts::parse(text, out);
}

QString answerText(const QJsonObject& answer, const QString& key)
{
    const QJsonValue v = answer.value(key);
    // A missing key and a JSON null both print as the word "null", so the success bar always shows
    // three values.
    if (v.isUndefined() || v.isNull())
        return QStringLiteral("null");
    if (v.isString())
        return v.toString();
    if (v.isDouble()) {
        const double d = v.toDouble();
        // Whole numbers below 1e15 print as integers, so 12.0 shows as "12"; others print in the
        // shortest form that reads back the same, such as "12.5".
        if (d == std::floor(d) && std::fabs(d) < 1e15)
            return QString::number(qint64(d));
        return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // Arrays and objects are wrapped in a one-element array, written compactly and stripped of the
    // outer brackets, so [1,2] prints as "[1,2]".
    return QString::fromUtf8(QJsonDocument(QJsonArray { v }).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
}

} // namespace

QString AddItemRules::validate(const AddItemForm& form)
{
    if (form.name.trimmed().isEmpty() || form.mrp.trimmed().isEmpty() || form.byp.trimmed().isEmpty()
        || form.stock.trimmed().isEmpty() || form.unit.trimmed().isEmpty())
        return QStringLiteral("Name, MRP, Buy, Stock and Unit Type cannot be empty.");
    double v = 0;
    if (!readNumber(form.mrp, &v) || v <= 0)
        return QStringLiteral("MRP must be greater than 0.");
    if (!readNumber(form.byp, &v) || v <= 0)
        return QStringLiteral("BYP must be greater than 0.");
    // Here any number passes, zero and negatives included; only checkAmounts insists on a stock
    // above 0.
    if (!readNumber(form.stock, &v))
        return QStringLiteral("Stock must be a valid number.");
    if (!isValidExpireDate(form.expiry))
        return QStringLiteral("Expire Date must be in format yyyy-MM-dd (Example: 2026-08-20)");
    return {};
}

QString AddItemRules::checkAmounts(const AddItemForm& form)
{
    double v = 0;
    if (!readNumber(form.mrp, &v) || v <= 0)
        return QStringLiteral("MRP must be greater than 0.");
    if (!readNumber(form.byp, &v) || v <= 0)
        return QStringLiteral("BYP must be greater than 0.");
    if (!readNumber(form.stock, &v) || v <= 0)
        return QStringLiteral("Stock must be greater than 0.");
    return {};
}

bool AddItemRules::isValidExpireDate(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^\\d{4}-(0[1-9]|1[0-2])-(0[1-9]|[12]\\d|3[01])$"));
    const QString t = text.trimmed();
    // Only the shape is checked, so 2026-02-31 passes.
    return t.isEmpty() || pattern.match(t).hasMatch();
}

std::optional<QString> AddItemRules::alertFromStock(const QString& stockText)
{
    double stock = 0;
    if (!readNumber(stockText, &stock))
        return std::nullopt;
    // A stock typed as plain digits is divided on its digits, so that any length gives the exact quarter: a
    // double would lose digits from 2^53 on and a whole-number cast would wrap.
    static const QRegularExpression plain(QStringLiteral("^(\\d*)(\\.\\d*)?$"));
    const QRegularExpressionMatch m = plain.match(stockText.trimmed());
    // Only digit-and-point texts from 40 up take the digit path; below 40 the quarter is under 10
    // and the floor of 10 wins anyway.
    if (m.hasMatch() && stock >= 40) {
        QString quarter;
        int carry = 0;
        // Long division by 4 on the integer digits, dropping leading zeros; the fractional part is
        // ignored, which matches the floor. For "100": 1 gives no digit, carry 1; 10 gives "2",
        // carry 2; 20 gives "25", carry 0.
        for (const QChar c : m.captured(1)) {
            const int d = carry * 10 + c.digitValue();
            if (!quarter.isEmpty() || d / 4 > 0)
                quarter += QChar(u'0' + d / 4);
            carry = d % 4;
        }
        return quarter;
    }
    // Other texts use the double: "-8" gives max(-2, 10) = 10, and "1e3" gives 250.
    const double level = std::max(std::floor(stock / 4), 10.0);
    if (level >= 9007199254740992.0) // beyond exact whole numbers (only an exponent text gets here)
        return std::nullopt;
    return Amounts::wholeFigure(level);
}

std::optional<QString> AddItemRules::buyFromMrpUse(const QString& mrpText, const QString& useText)
{
    double mrp = 0;
    double use = 0;
    if (!readNumber(mrpText, &mrp) || !readNumber(useText, &use))
        return std::nullopt;
    // For MRP 200 and Use 10 this is 200 - 20 = 180; a Use above 100 makes it negative and gives
    // nothing.
    const double byp = mrp - use * mrp / 100;
    if (byp < 0)
        return std::nullopt;
    return Amounts::shortEcho(byp);
}

std::optional<QString> AddItemRules::usePercent(const QString& totalMrpText, const QString& totalBypText)
{
    const double mrp = Amounts::parseOr(totalMrpText, 0);
    const double byp = Amounts::parseOr(totalBypText, 0);
    // Empty or unreadable totals read as 0 and give nothing; totals 200 and 150 give (50 / 200) x
    // 100 = 25.
    if (mrp <= 0 || byp <= 0)
        return std::nullopt;
    return Amounts::percentFigure((mrp - byp) / mrp * 100);
}

QJsonObject AddItemRules::parameters(const AddItemForm& form, const QString& itemId, const QString& businessCategory,
                                     const ItemDetails& details)
{
    // Text that Amounts::parse refuses, not only empty text, sends 0.
    double minSell = 0;
    if (!readNumber(form.minSell, &minSell))
        minSell = 0;
    // MRP, BYP and stock go as numbers (0 when unreadable); every other field, the alert level
    // included, goes as trimmed text.
    return {
        { QStringLiteral("p_item_id"), itemId },
        { QStringLiteral("p_ans"), form.name.trimmed() },
        { QStringLiteral("p_bbg"), form.company.trimmed() },
        { QStringLiteral("p_bfs"), form.form.trimmed() },
        { QStringLiteral("p_bgn"), form.generic.trimmed() },
        { QStringLiteral("p_cdt"), form.expiry.trimmed() },
        { QStringLiteral("p_dpr"), Amounts::parseOr(form.mrp, 0) },
        { QStringLiteral("p_hal"), form.alert.trimmed() },
        { QStringLiteral("p_sfx"), Amounts::parseOr(form.byp, 0) },
        { QStringLiteral("p_siz"), form.size.trimmed() },
        { QStringLiteral("p_str"), form.strength.trimmed() },
        { QStringLiteral("p_htl"), Amounts::parseOr(form.stock, 0) },
        { QStringLiteral("p_min_sell"), minSell },
        { QStringLiteral("p_bis_cat"), businessCategory },
        { QStringLiteral("p_unt"), form.unit.trimmed() },
        { QStringLiteral("p_cat"), form.category.trimmed() },
        { QStringLiteral("p_locat"), form.location.trimmed() },
        { QStringLiteral("p_details"), details.toJson() },
    };
}

QStringList AddItemRules::parameterNames()
{
    // Must hold the same eighteen keys as parameters(), in the order the procedure takes them.
    return { QStringLiteral("p_item_id"),  QStringLiteral("p_ans"),     QStringLiteral("p_bbg"),
             QStringLiteral("p_bfs"),      QStringLiteral("p_bgn"),     QStringLiteral("p_cdt"),
             QStringLiteral("p_dpr"),      QStringLiteral("p_hal"),     QStringLiteral("p_sfx"),
             QStringLiteral("p_siz"),      QStringLiteral("p_str"),     QStringLiteral("p_htl"),
             QStringLiteral("p_min_sell"), QStringLiteral("p_bis_cat"), QStringLiteral("p_unt"),
             QStringLiteral("p_cat"),      QStringLiteral("p_locat"),   QStringLiteral("p_details") };
}

QJsonObject AddItemRules::supplierRow(const QString& accountId, const QString& company, const QString& useText,
                                      const QDateTime& now)
{
    const QString name = company.trimmed();
    // The supplier key is derived from the trimmed name, so names that differ only in outer spaces
    // share one key.
    return {
        { QStringLiteral("won_uid"), accountId },
        { QStringLiteral("comid"), ItemId::supplierKey(name) },
        { QStringLiteral("cname"), name },
        { QStringLiteral("percents"), Amounts::parseOr(useText, 0) },
        { QStringLiteral("updated_at"), now.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) },
    };
}

bool AddItemRules::isDuplicateFailure(const QString& message)
{
    // Matched on lowercased text, so "Duplicate" and "UNIQUE" count too.
    const QString m = message.toLower();
    return m.contains(QLatin1String("duplicate")) || m.contains(QLatin1String("already exists"))
        || m.contains(QLatin1String("unique")) || m.contains(QLatin1String("23505"));
}

QString AddItemRules::successMessage(const QJsonValue& answer)
{
    const QJsonObject a = answer.toObject();
    return QStringLiteral("Item Added Successfully\nItem ID: %1\nImages: 0\nTMRP: %2 | TBYP: %3")
        .arg(answerText(a, QStringLiteral("item_id")), answerText(a, QStringLiteral("tmrp")),
             answerText(a, QStringLiteral("tbyp")));
}
