#pragma once

#include "items/item_details.h"

#include <QWidget>

class QVBoxLayout;

/// The Item Details editor: a "Plain" box or a table of property and value rows. It keeps no details of its
/// own: the page hands it the details with show() and answers its requests.
class ItemDetailsEditor : public QWidget
{
    Q_OBJECT
public:
    explicit ItemDetailsEditor(QWidget* parent = nullptr);
    /// Lays the details out again (after a mode change, an added or deleted row, or a reset).
    void show(const ItemDetails& details);

signals:
    void modeChosen(ItemDetails::Mode mode);
    void addRowRequested();
    void deleteRowRequested(int index);
    void plainTextEdited(const QString& text);
    void rowEdited(int index, const QString& property, const QString& value);

private:
    QVBoxLayout* m_body;
    QWidget* m_content = nullptr;
    class QComboBox* m_mode;
};
