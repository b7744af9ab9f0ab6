// A catalogue hit is read once from its row: columns as texts, the prices as the catalogue wrote them, and the
// details only in one of the record's two modes.
#include "items/add_item_hit.h"
#include "models/sqlite_item_model.h"

#include <QJsonArray>
#include <QtTest>

namespace {

// Builds one shared-catalogue row whose identity columns are fixed and whose size is null. Only
// the two prices and the details value change from one data row to the next.
QJsonObject hitSharedRow(const QJsonValue& mrp, const QJsonValue& buyPrice, const QJsonValue& details)
{
    return { { "item_id", "napa500mgtabletbox" },
             { "item_name", "Napa" },
             { "strength", "500mg" },
             { "form_name", "tab" },
             { "size_name", QJsonValue::Null },
             { "generic_name", "Paracetamol" },
             { "company_name", "Beximco" },
             { "unit_type", "box" },
             { "category_name", "Medicine, Pain Killer" },
             { "mrp", mrp },
             { "buy_price", buyPrice },
             { "details", details } };
}

using HitDetails = std::optional<ItemDetails>;

ItemDetails hitTable(QList<ItemDetails::Row> rows)
{
    ItemDetails d;
    d.mode = ItemDetails::Mode::Table;
    d.rows = std::move(rows);
    return d;
}

// The mode is never set here. The plain rows therefore match only if a default-constructed
// ItemDetails has the same mode that reading a plain-mode object produces, so plainText alone
// tells these expectations apart.
ItemDetails hitPlain(const QString& text)
{
    ItemDetails d;
    d.plainText = text;
    return d;
}

} // namespace

// Registers the optional details type with the meta-type system. Without it QTest could not hold
// it as a data column, and QFETCH could not read it back.
Q_DECLARE_METATYPE(HitDetails)

class TstAddItemHit : public QObject
{
    Q_OBJECT
private slots:
    // Prices are kept as the catalogue wrote them, not reformatted. A JSON number becomes its
    // shortest text (12, 10.5). A JSON string keeps its padding and trailing zero (" 9.0",
    // "12.50"). Null becomes an empty text.
    void readsSharedCatalogueRow_data()
    {
        QTest::addColumn<QJsonValue>("mrp");
        QTest::addColumn<QJsonValue>("buyPrice");
        QTest::addColumn<QString>("mrpText");
        QTest::addColumn<QString>("buyText");
        QTest::newRow("numbers") << QJsonValue(12) << QJsonValue(10.5) << "12"
                                 << "10.5";
        QTest::newRow("texts as written") << QJsonValue("12.50") << QJsonValue(" 9.0") << "12.50"
                                          << " 9.0";
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << QJsonValue(QJsonValue::Null) << ""
                              << "";
    }
    void readsSharedCatalogueRow()
    {
        QFETCH(QJsonValue, mrp);
        QFETCH(QJsonValue, buyPrice);
        QFETCH(QString, mrpText);
        QFETCH(QString, buyText);
        // The details column is null here, so besides the columns checked below, the hit must come
        // back with no details at all.
        const AddItemHit hit = AddItemHit::fromGlobalRow(hitSharedRow(mrp, buyPrice, QJsonValue::Null));
        QCOMPARE(hit.item.id, QStringLiteral("napa500mgtabletbox"));
        QCOMPARE(hit.item.name, QStringLiteral("Napa"));
        QCOMPARE(hit.item.strength, QStringLiteral("500mg"));
        QCOMPARE(hit.item.form, QStringLiteral("tab")); // the shared catalogue's form as stored
        // A null size column reads as an empty QString, not as some text spelling out null.
        QCOMPARE(hit.item.size, QString());
        QCOMPARE(hit.item.genericName, QStringLiteral("Paracetamol"));
        QCOMPARE(hit.item.company, QStringLiteral("Beximco"));
        QCOMPARE(hit.item.unit, QStringLiteral("box"));
        QCOMPARE(hit.category, QStringLiteral("Medicine, Pain Killer"));
        QCOMPARE(hit.item.salePriceText, mrpText);
        QCOMPARE(hit.item.buyPriceText, buyText);
        QVERIFY(!hit.details);
    }

    // Only an object whose mode is plain or table gives details. An unknown mode, a JSON string
    // that merely looks like a plain object, and null all give none.
    void readsDetailsInTheirTwoModes_data()
    {
        QTest::addColumn<QJsonValue>("details");
        QTest::addColumn<HitDetails>("read");
        QTest::newRow("plain") << QJsonValue(QJsonObject { { "mode", "plain" }, { "text", " Take after meals " } })
                               << HitDetails(hitPlain(" Take after meals "));
        QTest::newRow("plain without text")
            << QJsonValue(QJsonObject { { "mode", "plain" } }) << HitDetails(hitPlain(""));
        // Every rows entry keeps its place. A null value reads as empty text, a non-object entry
        // becomes an empty row, and the number 10 becomes the text "10", so three entries give
        // three rows.
        QTest::newRow("table") << QJsonValue(
            QJsonObject { { "mode", "table" },
                          { "rows",
                            QJsonArray { QJsonObject { { "property", "Pack" }, { "value", QJsonValue::Null } }, "stray",
                                         QJsonObject { { "property", "Count" }, { "value", 10 } } } } })
                               << HitDetails(hitTable({ { "Pack", "" }, {}, { "Count", "10" } }));
        // A rows value that is not an array still yields table mode, only with no rows.
        QTest::newRow("table without a list")
            << QJsonValue(QJsonObject { { "mode", "table" }, { "rows", "none" } }) << HitDetails(hitTable({}));
        QTest::newRow("unknown mode") << QJsonValue(QJsonObject { { "mode", "list" }, { "text", "x" } })
                                      << HitDetails();
        // A string in the details column is not parsed as JSON, even when its text would read as a
        // plain-mode object.
        QTest::newRow("text") << QJsonValue("{\"mode\":\"plain\"}") << HitDetails();
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << HitDetails();
    }
    void readsDetailsInTheirTwoModes()
    {
        QFETCH(QJsonValue, details);
        QFETCH(HitDetails, read);
        // Compares the whole optionals. Presence and every ItemDetails field must both match.
        QVERIFY(AddItemHit::fromGlobalRow(hitSharedRow(12, 10, details)).details == read);
    }

    void readsMedicineCatalogueRow()
    {
        const SQLiteItemModel row { "napa500mgtab", "Napa", "500mg", "TAB.", "10's", "12.00", "Paracetamol", "" };
        const AddItemHit hit = AddItemHit::fromLocalRow(row);
        QCOMPARE(hit.item.id, row.iid);
        QCOMPARE(hit.item.name, row.ans);
        // The local row's abbreviated form TAB. is expanded to Tablet. The shared row's form, by
        // contrast, is kept exactly as stored.
        QCOMPARE(hit.item.form, QStringLiteral("Tablet"));
        QCOMPARE(hit.item.size, QStringLiteral("10's"));
        QCOMPARE(hit.item.salePriceText, QStringLiteral("12.00"));
        QCOMPARE(hit.item.genericName, QStringLiteral("Paracetamol"));
        // What only the shared catalogue knows is empty, so that picking the hit empties those fields.
        QCOMPARE(hit.item.unit, QString());
        QCOMPARE(hit.item.buyPriceText, QString());
        QCOMPARE(hit.category, QString());
        QVERIFY(!hit.details);
    }
};

#include "test_main.h"
CORVANTA_TEST_MAIN(TstAddItemHit)
#include "tst_add_item_hit.moc"
