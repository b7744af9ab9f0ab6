#pragma once

#include <QDialog>

#include <functional>

#include <qcorotask.h>

class QLabel;
class QPlainTextEdit;
class QPushButton;

/// "Edit Shop Info" and "Edit Condition": one multi-line input; Save hands the text to the caller's store
/// operation and closes only when it succeeded, else shows "Save failed: " and the error.
class ShopTextDialog : public QDialog
{
    Q_OBJECT
public:
    using Store = std::function<QCoro::Task<>(QString text)>;

    ShopTextDialog(const QString& title, const QString& text, const QString& hint, int lines, Store store,
                   QWidget* parent = nullptr);

    QString text() const;

private:
    QCoro::Task<> save();

    Store m_store;
    QPlainTextEdit* m_input = nullptr;
    QLabel* m_snack = nullptr;
    QPushButton* m_save = nullptr;
};
