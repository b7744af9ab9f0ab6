/*
 * Holds the add form's fixed suggestion lists (units, dosage forms, generic names, categories,
 * companies) and filters one of them by the typed text. Each list is a function-local static built
 * on the first call and then returned by reference, so all callers share one copy for the life of
 * the program. match copies out the items it keeps, in list order. Categories are stored flattened
 * as "Group, Sub" strings, which is why match has a mode that tests each comma-separated part.
 */
#include "items/add_item_suggestions.h"

namespace {

// Converts each UTF-8 literal to a QString, keeping the given order; an empty initializer list
// gives an empty list.
QStringList fromList(std::initializer_list<const char*> items)
{
    QStringList out;
    for (const char* item : items)
        out << QString::fromUtf8(item);
    return out;
}

} // namespace

const QStringList& AddItemSuggestions::units()
{
    // Static local: initialised once, on the first call, and C++ makes concurrent first calls wait
    // for that single initialisation. The returned reference stays valid until the program exits.
    static const QStringList list
        = fromList({ "pcs",     "pair",    "set",    "pack",  "box",   "carton", "dozen",  "mg",     "gm",    "kg",
                     "ton",     "ml",      "liter",  "inch",  "feet",  "meter",  "yard",   "sqft",   "sqm",   "tablet",
                     "capsule", "ampoule", "vial",   "strip", "tube",  "bottle", "sachet", "packet", "bag",   "jar",
                     "can",     "roll",    "bundle", "coil",  "sheet", "piece",  "unit",   "chair",  "table", "bed" });
    return list;
}

const QStringList& AddItemSuggestions::forms()
{
    // Spelled as normalizeForm's results are, so "CAP." normalised to "Capsule" matches this entry
    // exactly.
    static const QStringList list
        = fromList({ "Tablet", "Capsule", "Syrup", "Suspension", "Injection", "Drops", "Cream", "Ointment", "Gel",
                     "Lotion", "Powder", "Spray", "Inhaler", "Suppository" });
    return list;
}

const QStringList& AddItemSuggestions::genericNames()
{
    // match keeps this order, so "ce" offers Cefixime, Cefuroxime, Ceftriaxone and Cetirizine, in
    // that order.
    static const QStringList list = fromList(
        { "Paracetamol", "Esomeprazole",      "Omeprazole",   "Pantoprazole", "Rabeprazole",  "Cefixime",
          "Cefuroxime",  "Ceftriaxone",       "Azithromycin", "Amoxicillin",  "Metformin",    "Gliclazide",
          "Glimepiride", "Amlodipine",        "Losartan",     "Telmisartan",  "Atorvastatin", "Rosuvastatin",
          "Montelukast", "Cetirizine",        "Fexofenadine", "Domperidone",  "Ondansetron",  "Calcium Carbonate",
          "Vitamin D3",  "Vitamin B Complex", "Iron",         "Zinc",         "Salbutamol",   "Budesonide",
          "Diclofenac",  "Aceclofenac",       "Ketorolac",    "Fluconazole",  "Ketoconazole" });
    return list;
}

const QStringList& AddItemSuggestions::categories()
{
    // An immediately invoked lambda, so the flattening runs only once, inside the static's
    // one-time initialisation.
    static const QStringList list = [] {
        // Each group pairs a top-level name with its sub-categories. The same sub-name under
        // several groups (Accessories under Mobile, Computer, Electronics and Watch) gives a
        // separate entry for each group.
        const QList<QPair<const char*, std::initializer_list<const char*>>> groups {
            { "Medicine",
              { "Gastro", "Diabetes", "Cardiology", "Neurology", "Antibiotic", "Pain Killer", "Vitamin",
                "Medical Device" } },
            { "Grocery", { "Rice", "Flour", "Oil", "Salt", "Sugar", "Spice", "Biscuit", "Beverage", "Household" } },
            { "Food", { "Fruits", "Vegetables", "Fish", "Meat", "Fast Food", "Bakery", "Dairy", "Frozen Food" } },
            { "Cosmetics", { "Skin Care", "Hair Care", "Makeup", "Perfume", "Baby Care" } },
            { "Mobile",
              { "Smartphone", "Feature Phone", "Charger", "Earphone", "Power Bank", "Cover", "Accessories" } },
            { "Computer", { "Desktop", "Laptop", "Monitor", "Printer", "Keyboard", "Mouse", "Accessories" } },
            { "Electronics", { "Television", "Sound System", "Camera", "Calculator", "Accessories" } },
            { "Fridge", { "Refrigerator", "Deep Freezer", "Spare Parts" } },
            { "Air Conditioning", { "Split AC", "Inverter AC", "AC Parts" } },
            { "Fan", { "Ceiling Fan", "Table Fan", "Stand Fan", "Exhaust Fan" } },
            { "Watch", { "Analog", "Digital", "Smart Watch", "Accessories" } },
            { "Furniture", { "Chair", "Table", "Bed", "Sofa", "Cabinet", "Office Furniture" } },
            { "Hardware", { "Electrical", "Plumbing", "Paint", "Tools", "Fastener" } },
            { "Stationery", { "Pen", "Pencil", "Notebook", "Office Supply", "School Supply" } },
        };
        // A bare "Medicine" entry leads the list, ahead of its own "Medicine, ..." entries; no
        // other group gets a bare entry.
        QStringList out { QStringLiteral("Medicine") };
        for (const auto& [group, subs] : groups) {
            for (const char* sub : subs)
                out << QStringLiteral("%1, %2").arg(QString::fromUtf8(group), QString::fromUtf8(sub));
        }
        return out;
    }();
    return list;
}

const QStringList& AddItemSuggestions::companies()
{
    // Shown in this order as display text, with spaces and symbols kept; ItemId::supplierKey is
    // what turns the chosen name into a key.
    static const QStringList list = fromList({ "Square",
                                               "Beximco",
                                               "ACI",
                                               "Incepta",
                                               "Renata",
                                               "Opsonin",
                                               "Eskayef (SK+F)",
                                               "Healthcare",
                                               "Aristopharma",
                                               "Drug International",
                                               "General Pharmaceuticals",
                                               "Popular",
                                               "Acme",
                                               "Beacon",
                                               "Ziska",
                                               "Orion",
                                               "Novo Healthcare",
                                               "Bio Pharma",
                                               "Radiant",
                                               "Unimed Unihealth",
                                               "IBN Sina",
                                               "Globe",
                                               "White Horse",
                                               "Navana",
                                               "Delta Pharma",
                                               "Nipro JMI",
                                               "Jayson",
                                               "Ambee",
                                               "Albion",
                                               "Bengal",
                                               "Unilever",
                                               "Marico",
                                               "P&G",
                                               "Dove",
                                               "Sunsilk",
                                               "Lux",
                                               "Ponds",
                                               "Pran",
                                               "RFL",
                                               "Aarong Dairy",
                                               "Akij",
                                               "Cocola",
                                               "Bombay Sweets",
                                               "Olympic",
                                               "Fresh",
                                               "Teer",
                                               "Bashundhara",
                                               "Walton",
                                               "Singer",
                                               "Vision",
                                               "Jamuna",
                                               "Samsung",
                                               "LG",
                                               "Sony",
                                               "Samsung",
                                               "Xiaomi",
                                               "Realme",
                                               "Oppo",
                                               "Vivo",
                                               "Apple",
                                               "Tecno",
                                               "Infinix",
                                               "Itel" });
    return list;
}

QStringList AddItemSuggestions::match(const QStringList& list, const QString& typed, bool categoryMode)
{
    // The query is trimmed and lower-cased once and each item is lower-cased, which makes the
    // prefix test ignore case.
    const QString q = typed.trimmed().toLower();
    // An empty or all-blank query returns the whole list, so the field offers every suggestion
    // before anything is typed.
    if (q.isEmpty())
        return list;
    QStringList out;
    for (const QString& item : list) {
        bool hit = false;
        if (categoryMode) {
            // Each part is trimmed before the test, so the blank after the comma has no effect.
            // "pain" matches "Medicine, Pain Killer", but "kil" does not, because "Pain Killer" is
            // one part and only its start is tested. The bare "Medicine" entry has a single part.
            for (const QString& part : item.split(u','))
                hit = hit || part.trimmed().toLower().startsWith(q);
        } else {
            // Plain mode tests only the start of the whole item: over units, "p" offers pcs, pair,
            // pack, packet and piece, in list order.
            hit = item.toLower().startsWith(q);
        }
        if (hit)
            out << item;
    }
    // An item appears at most once in the result, at its list position, even when several of its
    // parts match.
    return out;
}
