/*
 * Generates the demo medicine catalogue from a seed, writes it to SQLite, and turns it into rows
 * for the shared catalogue. generate() builds brand names from syllable lists and pairs each brand
 * with a random generic from generics(). It then makes rows for a random subset of that generic's
 * strength and form pairs, taking form spellings from spellings(), sizes from sizesFor() and
 * prices from basePrice(). makeRow() computes each row's search key and item id with the program's
 * own normalisers. write() stores the rows in a single transaction. dictionaryRows() samples the
 * rows again and produces JSON objects with ids, units, categories and prices.
 */
#include "catalogue/medicine_catalogue.h"

#include "common/sqlite_db.h"
#include "items/add_item_search.h"
#include "items/add_item_suggestions.h"
#include "items/item_id.h"
#include "utils/sqlite_database_helper.h"

#include <QFile>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSet>

#include <cmath>

namespace catalogue {

namespace {

// A generic with the strengths and canonical forms it is sold in; `category` becomes part of a
// dictionary row's category_name.
struct Generic
{
    const char* name;
    QList<const char*> strengths;
    QList<const char*> forms; // canonical forms; written as one of their catalogue spellings
    const char* category;
};

// Every generic name the add form suggests, with the strengths and forms it is sold in.
const QList<Generic>& generics()
{
    // Built once, on the first call. generate() and dictionaryRows() index this list, and all the
    // other lists, by random draws, so any edit to an entry or to the order changes the rows a
    // given seed produces. An empty strength, as for Vitamin B Complex, gives rows with no
    // strength text.
    static const QList<Generic> list {
        { "Paracetamol",
          { "500mg", "665mg", "120mg/5ml", "80mg/ml", "250mg" },
          { "Tablet", "Syrup", "Suspension", "Drops", "Suppository", "Infusion" },
          "Pain Killer" },
        { "Esomeprazole", { "20mg", "40mg" }, { "Capsule", "Tablet", "Injection" }, "Gastro" },
        { "Omeprazole", { "20mg", "40mg" }, { "Capsule", "Injection" }, "Gastro" },
        { "Pantoprazole", { "20mg", "40mg" }, { "Tablet", "Injection" }, "Gastro" },
        { "Rabeprazole", { "10mg", "20mg" }, { "Tablet" }, "Gastro" },
        { "Cefixime", { "200mg", "400mg", "100mg/5ml" }, { "Capsule", "Tablet", "Suspension" }, "Antibiotic" },
        { "Cefuroxime", { "250mg", "500mg", "750mg" }, { "Tablet", "Injection", "Suspension" }, "Antibiotic" },
        { "Ceftriaxone", { "250mg", "500mg", "1gm", "2gm" }, { "Injection" }, "Antibiotic" },
        { "Azithromycin", { "250mg", "500mg", "200mg/5ml" }, { "Tablet", "Capsule", "Suspension" }, "Antibiotic" },
        { "Amoxicillin", { "250mg", "500mg", "125mg/5ml" }, { "Capsule", "Suspension", "Syrup" }, "Antibiotic" },
        { "Metformin", { "500mg", "850mg", "1000mg" }, { "Tablet" }, "Diabetes" },
        { "Gliclazide", { "30mg", "60mg", "80mg" }, { "Tablet" }, "Diabetes" },
        { "Glimepiride", { "1mg", "2mg", "3mg", "4mg" }, { "Tablet" }, "Diabetes" },
        { "Amlodipine", { "5mg", "10mg" }, { "Tablet" }, "Cardiology" },
        { "Losartan", { "25mg", "50mg", "100mg" }, { "Tablet" }, "Cardiology" },
        { "Telmisartan", { "20mg", "40mg", "80mg" }, { "Tablet" }, "Cardiology" },
        { "Atorvastatin", { "10mg", "20mg", "40mg" }, { "Tablet" }, "Cardiology" },
        { "Rosuvastatin", { "5mg", "10mg", "20mg" }, { "Tablet" }, "Cardiology" },
        { "Montelukast", { "4mg", "5mg", "10mg" }, { "Tablet", "Sachet" }, "Respiratory" },
        { "Cetirizine", { "10mg", "5mg/5ml" }, { "Tablet", "Syrup" }, "Allergy" },
        { "Fexofenadine", { "60mg", "120mg", "180mg", "30mg/5ml" }, { "Tablet", "Suspension" }, "Allergy" },
        { "Domperidone", { "10mg", "5mg/5ml" }, { "Tablet", "Suspension", "Suppository" }, "Gastro" },
        { "Ondansetron", { "4mg", "8mg", "4mg/5ml" }, { "Tablet", "Syrup", "Injection" }, "Gastro" },
        { "Calcium Carbonate", { "500mg", "600mg" }, { "Tablet", "Chewable Tablet" }, "Vitamin" },
        { "Vitamin D3", { "1000IU", "2000IU", "20000IU" }, { "Capsule", "Tablet" }, "Vitamin" },
        { "Vitamin B Complex", { "" }, { "Tablet", "Syrup", "Injection" }, "Vitamin" },
        { "Iron", { "150mg", "50mg/5ml" }, { "Capsule", "Syrup" }, "Vitamin" },
        { "Zinc", { "20mg", "10mg/5ml" }, { "Tablet", "Syrup" }, "Vitamin" },
        { "Salbutamol", { "2mg", "4mg", "2mg/5ml", "100mcg" }, { "Tablet", "Syrup", "Inhaler" }, "Respiratory" },
        { "Budesonide", { "100mcg", "200mcg", "0.5mg/2ml" }, { "Inhaler", "Respirator Solution" }, "Respiratory" },
        { "Diclofenac",
          { "50mg", "75mg", "100mg", "1%" },
          { "Tablet", "Suppository", "Gel", "Injection" },
          "Pain Killer" },
        { "Aceclofenac", { "100mg", "200mg" }, { "Tablet" }, "Pain Killer" },
        { "Ketorolac", { "10mg", "30mg", "0.5%" }, { "Tablet", "Injection", "Drops" }, "Pain Killer" },
        { "Fluconazole", { "50mg", "150mg", "200mg" }, { "Capsule", "Tablet" }, "Antifungal" },
        { "Ketoconazole", { "200mg", "2%" }, { "Tablet", "Cream", "Ointment", "Shampoo" }, "Antifungal" },
    };
    return list;
}

// How catalogues write each form: abbreviations in any case, with or without a dot, and full words. A
// suppository is written "Supp" or spelled out; forms such as "Inhaler" have no abbreviation at all.
QStringList spellings(const QString& form)
{
    static const QHash<QString, QStringList> table {
        { QStringLiteral("Tablet"), { "Tab.", "TAB", "Tab", "Tablet", " tab" } },
        { QStringLiteral("Capsule"), { "CAP", "Cap.", "Capsule" } },
        { QStringLiteral("Syrup"), { "Syr", "Syrup", "SYR." } },
        { QStringLiteral("Suspension"), { "Susp", "Suspension", "Sus." } },
        { QStringLiteral("Injection"), { "Inj", "Injection", "INJ." } },
        { QStringLiteral("Infusion"), { "Inf", "Infusion" } },
        { QStringLiteral("Cream"), { "Crm", "Cream" } },
        { QStringLiteral("Ointment"), { "Oint", "Ointment" } },
        { QStringLiteral("Drops"), { "Drop", "Drops" } },
        { QStringLiteral("Suppository"), { "Supp", "suppository" } },
    };
    // Forms missing from the table, such as Inhaler, Gel, Sachet, Shampoo or Chewable Tablet, are
    // written only as their canonical name.
    return table.value(form, { form });
}

QStringList sizesFor(const QString& form)
{
    // An empty entry means the row has no size. Repeating an entry weights the uniform pick, so a
    // tablet gets no size one time in five.
    if (form == QLatin1String("Tablet") || form == QLatin1String("Capsule") || form == QLatin1String("Chewable Tablet"))
        return { "10's", "30's", "", "100's", "50's" };
    if (form == QLatin1String("Syrup") || form == QLatin1String("Suspension") || form == QLatin1String("Shampoo"))
        return { "60ml", "100ml", "50ml", "200ml" };
    if (form == QLatin1String("Injection"))
        return { "1 vial", "1ml", "" };
    if (form == QLatin1String("Infusion"))
        return { "100ml", "500ml" };
    if (form == QLatin1String("Cream") || form == QLatin1String("Ointment") || form == QLatin1String("Gel"))
        return { "10gm", "15gm", "30gm" };
    if (form == QLatin1String("Drops"))
        return { "10ml", "15ml" };
    if (form == QLatin1String("Suppository"))
        return { "5's", "10's" };
    if (form == QLatin1String("Sachet"))
        return { "14's", "" };
    // Forms listed nowhere above, such as Inhaler and Respirator Solution, always get an empty
    // size.
    return { "" };
}

// The price before generate() multiplies it by a random factor from 0.5 to 4.49.
double basePrice(const QString& form)
{
    if (form == QLatin1String("Tablet") || form == QLatin1String("Capsule") || form == QLatin1String("Chewable Tablet"))
        return 4;
    if (form == QLatin1String("Injection") || form == QLatin1String("Infusion"))
        return 90;
    if (form == QLatin1String("Inhaler") || form == QLatin1String("Respirator Solution"))
        return 250;
    return 60;
}

const QStringList kPrefixes { "Ace", "Alg", "Amo", "Ari", "Bex",  "Cal", "Cef",  "Cip", "Dex",  "Dom",
                              "Eso", "Fex", "Flu", "Gli", "Hist", "Ino", "Keto", "Lor", "Max",  "Mon",
                              "Nap", "Neo", "Omi", "Pan", "Rab",  "Ros", "Sal",  "Tel", "Ulc",  "Vel",
                              "Xen", "Zin", "Zyl", "Orb", "Lux",  "Pyr", "Qua",  "Tor", "Vita", "Kor" };
const QStringList kSuffixes { "a",  "an", "ex", "il", "in",  "ix",  "ol",  "on",  "or",  "um",  "ac",  "id",
                              "en", "ox", "ra", "vo", "zen", "lin", "mid", "tor", "cin", "dex", "pro", "ren" };
// The empty first entry means one brand in ten carries no modifier.
const QStringList kModifiers { "", " Plus", " DS", " XR", " MUPS", " Forte", " SR", " ER", " Kids", " Max" };
// Brands the local catalogue does not carry: only the shared catalogue has them.
const QStringList kBackendPrefixes { "Kuro", "Miral", "Nexa", "Orvi", "Palo", "Quen", "Rilo", "Sava", "Tiro", "Ulva" };
// A few names written in Bengali: their search key has none of their letters, so only the shared catalogue finds
// them by name.
const QStringList kBengaliNames { QString::fromUtf8("নাপা"), QString::fromUtf8("এইস"), QString::fromUtf8("সেকলো"),
                                  QString::fromUtf8("ফেক্সো"), QString::fromUtf8("মোনাস") };

// Always two decimals: 4 × 1.5 = 6 is written "6.00".
QString priceText(double value)
{
    return QString::number(value, 'f', 2);
}

} // namespace

Row makeRow(const QString& name, const QString& strength, const QString& form, const QString& size, const QString& mrp,
            const QString& generic, const QString& company)
{
    // Each field is copied unchanged; only isr and iid are derived.
    Row r;
    // The key the program's own query is normalised by, so every typed prefix of it finds the row.
    r.isr = SQLiteDatabaseHelper::normalizeIsrQuery(name + strength + form + size);
    // The id the add form computes once this row fills it: the form as the page shows it, no unit.
    r.iid = ItemId::build(name, strength, AddItemSearch::normalizeForm(form), size, QString());
    r.ans = name;
    r.str = strength;
    r.bfs = form;
    r.siz = size;
    r.dpr = mrp;
    r.bgn = generic;
    r.bbg = company;
    return r;
}

QList<Row> generate(quint32 seed, int count)
{
    // The whole output follows from the order of these draws. Adding, removing or moving any rng
    // call changes every row that comes after it for the same seed.
    QRandomGenerator rng(seed);
    const QStringList& companies = AddItemSuggestions::companies();
    // Most medicine comes from the pharmaceutical makers at the head of the list; the rest now and then.
    const int pharmaCompanies = qMin(30, int(companies.size()));
    QList<Row> rows;
    rows.reserve(count);
    QSet<QString> usedNames;
    QSet<QString> seen;
    // Uniform pick from any list; the list must not be empty.
    const auto pick = [&rng](const auto& list) -> QString { return list.at(int(rng.bounded(quint32(list.size())))); };

    int attempts = 0;
    // The attempt cap ends the loop once new names become too rare, so fewer than `count` rows can
    // come back. For 24000 rows it allows at most 480000 names to be drawn.
    while (rows.size() < count && attempts < count * 20) {
        ++attempts;
        // Some brands take a second syllable, which leaves room for catalogues of a hundred thousand rows.
        QString name = pick(kPrefixes) + pick(kSuffixes) + (rng.bounded(3u) == 0 ? pick(kSuffixes) : QString())
            + pick(kModifiers);
        // One name in 400 is replaced by a Bengali name. There are only five, so repeats of them
        // are allowed below, while any other repeated name is skipped.
        const bool bengali = rng.bounded(400u) == 0;
        if (bengali)
            name = pick(kBengaliNames);
        if (usedNames.contains(name) && !bengali)
            continue;
        usedNames.insert(name);
        const Generic& generic = generics().at(int(rng.bounded(quint32(generics().size()))));
        // One row in ten takes any company from the list; the rest take one of the first
        // pharmaCompanies.
        const QString company = rng.bounded(10u) == 0 ? companies.at(int(rng.bounded(quint32(companies.size()))))
                                                      : companies.at(int(rng.bounded(quint32(pharmaCompanies))));
        for (const char* strengthText : generic.strengths) {
            for (const char* formText : generic.forms) {
                // This only leaves the inner loop, but it fires again on every later pair, and the
                // outer while then stops.
                if (rows.size() >= count)
                    break;
                // Not every brand comes in every strength and form.
                if (rng.bounded(3u) == 0)
                    continue;
                const QString canonical = QString::fromLatin1(formText);
                const QString form = pick(spellings(canonical));
                const QString size = pick(sizesFor(canonical));
                const QString strength = QString::fromLatin1(strengthText);
                // bounded(400) gives 0..399, so the factor runs from 0.5 to 4.49. A tablet with a
                // draw of 150 costs 4 × 2.0 = 8 and gets the MRP "8.00".
                const double price = basePrice(canonical) * (0.5 + rng.bounded(400u) / 100.0);
                // A literal "" is a non-null empty string, so write() stores empty text here, not
                // NULL.
                QString mrp = rng.bounded(20u) == 0 ? QStringLiteral("") : priceText(price);
                Row row = makeRow(name, strength, form, size, mrp, QString::fromLatin1(generic.name), company);
                // A row is dropped only when both its item id and its search key repeat those of
                // an earlier row.
                if (seen.contains(row.iid + u'|' + row.isr))
                    continue;
                seen.insert(row.iid + u'|' + row.isr);
                // A few rows with columns the catalogue left empty.
                if (rng.bounded(500u) == 0)
                    row.bgn = QString();
                if (rng.bounded(700u) == 0)
                    row.bbg = QString();
                if (rng.bounded(900u) == 0)
                    row.dpr = QString();
                rows.append(row);
            }
        }
    }
    return rows;
}

void write(const QString& path, const QList<Row>& rows)
{
    // The old file is removed first, so CREATE TABLE starts from an empty file instead of meeting
    // an existing items table.
    QFile::remove(path);
    SqliteDb db(path);
    // The key is compared without case, so the program's index serves its case-insensitive LIKE prefix search.
    db.exec(QStringLiteral("CREATE TABLE items (id INTEGER PRIMARY KEY, isr TEXT COLLATE NOCASE, iid TEXT, ans TEXT,"
                           " str TEXT, bfs TEXT, siz TEXT, dpr TEXT, bgn TEXT, bbg TEXT)"));
    // All inserts run inside this transaction, which is committed once after the last row.
    SqliteTransaction tx(db);
    SqliteStatement insert = db.prepare(QStringLiteral(
        "INSERT INTO items (isr, iid, ans, str, bfs, siz, dpr, bgn, bbg) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    // Null QString values bind as SQL NULL; empty but non-null text stays an empty string.
    const auto value = [](const QString& text) { return text.isNull() ? QVariant() : QVariant(text); };
    for (const Row& r : rows) {
        insert.bindAll({ value(r.isr), value(r.iid), value(r.ans), value(r.str), value(r.bfs), value(r.siz),
                         value(r.dpr), value(r.bgn), value(r.bbg) });
        insert.step();
        // Reset after each step so the same prepared statement can take the next row's bindings.
        insert.reset();
    }
    tx.commit();
}

QJsonArray dictionaryRows(const QList<Row>& rows, quint32 seed, int count)
{
    QJsonArray out;
    // Returned early because bounded(0) cannot pick a source row from an empty list.
    if (rows.isEmpty())
        return out;
    // Uses its own generator, so the output depends only on `rows`, `seed` and `count`, not on
    // generate()'s draws.
    QRandomGenerator rng(seed);
    QSet<QString> ids;
    for (int k = 0; k < count; ++k) {
        const Row& source = rows.at(int(rng.bounded(quint32(rows.size()))));
        // Kind cycles 0, 1, 2 with k: the catalogue's own id, the same fields under an id with
        // unit "pcs", then an invented brand.
        const int kind = k % 3;
        const QString form = AddItemSearch::normalizeForm(source.bfs);
        QString name = source.ans;
        QString id;
        if (kind == 0) {
            id = source.iid; // the same medicine under the catalogue's own id
        } else if (kind == 1) {
            id = ItemId::build(name, source.str, form, source.siz, QStringLiteral("pcs"));
        } else {
            // One of the ten prefixes plus kSuffixes[k % 24]; for k = 2 that suffix is "ex".
            name = kBackendPrefixes.at(int(rng.bounded(quint32(kBackendPrefixes.size()))))
                + kSuffixes.at(k % kSuffixes.size());
            id = ItemId::build(name, source.str, form, source.siz, QStringLiteral("pcs"));
        }
        // Empty or repeated ids are skipped and not replaced, so the output can have fewer than
        // `count` rows.
        if (id.isEmpty() || ids.contains(id))
            continue;
        ids.insert(id);
        bool ok = false;
        double mrp = source.dpr.toDouble(&ok);
        // A missing, unparsable or non-positive MRP becomes a whole number from 5 to 204.
        if (!ok || mrp <= 0)
            mrp = 5 + rng.bounded(200u);
        // Units follow the normalised form; any form not named here, inhalers included, is sold by
        // the bottle.
        const QString unit = form == QLatin1String("Tablet") || form == QLatin1String("Capsule") ? QStringLiteral("pcs")
            : form == QLatin1String("Injection")                                  ? QStringLiteral("vial")
            : form == QLatin1String("Cream") || form == QLatin1String("Ointment") ? QStringLiteral("tube")
                                                                                  : QStringLiteral("bottle");
        QString category = QStringLiteral("Medicine");
        // A null or unknown generic matches no entry, so the category stays plain "Medicine".
        for (const Generic& g : generics()) {
            if (source.bgn == QLatin1String(g.name))
                category = QStringLiteral("Medicine, ") + QLatin1String(g.category);
        }
        // Even k gives plain details and odd k gives table details, so together with the kind the
        // pattern repeats every six rows.
        const QJsonObject details = k % 2 == 0
            ? QJsonObject { { QStringLiteral("mode"), QStringLiteral("plain") },
                            { QStringLiteral("text"), (source.bgn + u' ' + source.str).trimmed() } }
            : QJsonObject {
                  { QStringLiteral("mode"), QStringLiteral("table") },
                  { QStringLiteral("rows"),
                    QJsonArray { QJsonObject { { QStringLiteral("property"), QStringLiteral("Generic") },
                                               { QStringLiteral("value"), source.bgn } },
                                 QJsonObject { { QStringLiteral("property"), QStringLiteral("Storage") },
                                               { QStringLiteral("value"), QString::fromUtf8("Store below 30°C") } } } }
              };
        out.append(QJsonObject {
            { QStringLiteral("item_id"), id },
            { QStringLiteral("item_name"), name },
            { QStringLiteral("strength"), source.str },
            { QStringLiteral("form_name"), form },
            { QStringLiteral("size_name"), source.siz },
            { QStringLiteral("generic_name"), source.bgn.isNull() ? QJsonValue() : QJsonValue(source.bgn) },
            { QStringLiteral("company_name"), source.bbg.isNull() ? QJsonValue() : QJsonValue(source.bbg) },
            { QStringLiteral("unit_type"), unit },
            { QStringLiteral("category_name"), category },
            { QStringLiteral("mrp"), std::round(mrp * 100) / 100 },
            { QStringLiteral("buy_price"), std::round(mrp * 88) / 100 },
            { QStringLiteral("details"), details },
        });
    }
    return out;
}

} // namespace catalogue
