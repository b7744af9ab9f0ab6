/*
 * Builds the fixed content of the financial terms guide: a two-line title and six coloured
 * sections of abbreviation entries. Each entry holds a code, a full name, and an English and a
 * Bengali explanation. term() only packs its four strings into a TermData, and sections() uses it
 * for every entry. Nothing is cached, so each call to sections() builds the whole list again.
 */
#include "dashboard/financial_terms.h"

// The parameter order must match TermData's field order (code, fullName, english, bengali),
// because brace initialisation fills the fields by position; swapping two parameters would
// silently swap the texts.
TermData FinancialTerms::term(const QString& code, const QString& fullName, const QString& english,
                              const QString& bengali)
{
    return TermData { code, fullName, english, bengali };
}

QString FinancialTerms::title()
{
    // The embedded newline splits the title into an English line and a Bengali line.
    // QStringLiteral builds the string at compile time, so the emoji and Bengali text depend on
    // the source file being read as UTF-8.
    return QStringLiteral("📊 Financial Terms Guide\nআর্থিক টার্ম গাইড");
}

QList<TermSection> FinancialTerms::sections()
{
    // Each section gets one colour, declared here in the same order as the sections below; QColor
    // takes red, green and blue channels from 0 to 255.
    const QColor green(0x2E, 0x7D, 0x32), teal(0x00, 0x79, 0x6B), red(0xC6, 0x28, 0x28), blue(0x15, 0x65, 0xC0),
        purple(0x6A, 0x1B, 0x9A), nearBlack(0x21, 0x21, 0x21);
    // Each brace group fills a TermSection by position: title, colour, then the list of terms. The
    // list has six sections holding 2, 6, 3, 3, 2 and 2 terms, 18 entries in all, returned in the
    // order written.
    return {
        { QStringLiteral("💰 Profit"),
          green,
          {
              term(QStringLiteral("TSP"), QStringLiteral("Total Sale Profit"),
                   QStringLiteral("Total profit from all sales before expenses"),
                   QStringLiteral("সকল বিক্রয় থেকে মোট লাভ (খরচ বাদ দেওয়ার আগে)")),
              term(QStringLiteral("NPH"), QStringLiteral("Net Profit in Hand"),
                   QStringLiteral("Final profit after deducting all department costs"),
                   QStringLiteral("সকল খরচ বাদ দেওয়ার পর হাতে থাকা প্রকৃত লাভ")),
          } },
        { QStringLiteral("🏷️ Sales & Stock"),
          teal,
          {
              term(QStringLiteral("MRP"), QStringLiteral("Market Price"),
                   QStringLiteral("Selling price shown to customer"),
                   QStringLiteral("কাস্টমারের জন্য নির্ধারিত বিক্রয় মূল্য")),
              term(QStringLiteral("BYP"), QStringLiteral("Buy Price"), QStringLiteral("Cost price of the product"),
                   QStringLiteral("পণ্য ক্রয় মূল্য")),
              term(QStringLiteral("SLP"), QStringLiteral("Sale Price"),
                   QStringLiteral("Actual selling price (may vary from MRP)"),
                   QStringLiteral("যে মূল্যে পণ্যটি বিক্রি করা হয়েছে (MRP থেকে ভিন্ন হতে পারে)")),
              term(QStringLiteral("RTP"), QStringLiteral("Return Price"), QStringLiteral("Value of sales return"),
                   QStringLiteral("ফেরত দেওয়া পণ্যের মূল্য")),
              term(QStringLiteral("PPC"), QStringLiteral("Product Purchase"),
                   QStringLiteral("Total cost for purchasing products"), QStringLiteral("পণ্য ক্রয়ের মোট খরচ")),
              term(QStringLiteral("PRT"), QStringLiteral("Purchase Return"),
                   QStringLiteral("Value of stocked purchased products returned to the supplier."),
                   QStringLiteral("স্টকে যোগ করা ক্রয়কৃত পণ্য সরবরাহকারীর কাছে ফেরত দেওয়ার মোট মূল্য।")),
          } },
        { QStringLiteral("📉 Cost & Expense"),
          red,
          {
              term(QStringLiteral("OTC"), QStringLiteral("Other Cost"),
                   QStringLiteral("Miscellaneous business expenses"), QStringLiteral("অন্যান্য ব্যবসায়িক খরচ")),
              term(QStringLiteral("SPC"), QStringLiteral("Salary Pay Cost"), QStringLiteral("Employee salary expenses"),
                   QStringLiteral("কর্মচারীর বেতন খরচ")),
              term(QStringLiteral("BPC"), QStringLiteral("Bonus Pay Cost"),
                   QStringLiteral("Bonus payments to employees"), QStringLiteral("কর্মচারীদের বোনাস খরচ")),
          } },
        { QStringLiteral("💵 Cash Flow"),
          blue,
          {
              term(QStringLiteral("CIN"), QStringLiteral("Cash In"), QStringLiteral("Cash added directly to cash box"),
                   QStringLiteral("সরাসরি ক্যাশে টাকা যোগ করা")),
              term(QStringLiteral("COUT"), QStringLiteral("Cash Out"),
                   QStringLiteral("Personal cash withdrawal (not business expense)"),
                   QStringLiteral("ব্যক্তিগত প্রয়োজনে ক্যাশ থেকে টাকা নেওয়া (ব্যবসায়িক খরচ নয়)")),
              term(QStringLiteral("RIC"), QStringLiteral("Remaining In Cash"),
                   QStringLiteral("Final cash balance after all transactions"),
                   QStringLiteral("সকল লেনদেন শেষে ক্যাশে অবশিষ্ট টাকা")),
          } },
        { QStringLiteral("📊 Due Management"),
          purple,
          {
              term(QStringLiteral("DSL"), QStringLiteral("Due Sale"), QStringLiteral("Sales made on credit"),
                   QStringLiteral("বাকিতে বিক্রয়")),
              term(QStringLiteral("DCL"), QStringLiteral("Due Collected"), QStringLiteral("Collected due payments"),
                   QStringLiteral("আদায় করা বাকি টাকা")),
          } },
        { QStringLiteral("⚠️ Loss"),
          nearBlack,
          {
              term(QStringLiteral("EXPV"), QStringLiteral("Expire Product Value"),
                   QStringLiteral("Value of expired products (buy price)"),
                   QStringLiteral("মেয়াদোত্তীর্ণ পণ্যের মূল্য (ক্রয়মূল্যে)")),
              term(QStringLiteral("DMPV"), QStringLiteral("Damage Product Value"),
                   QStringLiteral("Value of damaged products (buy price)"),
                   QStringLiteral("ক্ষতিগ্রস্ত পণ্যের মূল্য (ক্রয়মূল্যে)")),
          } },
    };
}
